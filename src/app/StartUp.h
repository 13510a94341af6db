#pragma once
// The start-up order of the services above the core (after the per-frame registry).
void StartUpServices();
// Whether start-up ends by opening the loading screen (the developer's --play skips it).
void SetLoadingScreenAtLaunch(bool open);
// The work done when the app goes to the background: what changed is written at once, since on
// a phone the process may be ended there without another frame.
void PauseServices(bool paused);
