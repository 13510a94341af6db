#pragma once
// The empty base of every configuration table record (songs, scenes, tile colours).
struct BaseConfigure {};
