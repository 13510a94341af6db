#pragma once
// The empty base of every record stored as JSON by JsonDataTool.
struct IData {};
