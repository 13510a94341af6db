#pragma once
// The start-up order of the services above the core (after the per-frame registry).
void StartUpServices();
// Whether start-up ends by opening the loading screen (the developer's --play skips it).
void SetLoadingScreenAtLaunch(bool open);
