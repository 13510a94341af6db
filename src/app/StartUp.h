#pragma once
// The start-up order of the services above the core (after the per-frame registry).
void StartUpServices();
