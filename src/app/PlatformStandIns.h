#pragma once
// The platform SDKs of the desktop build: the advertising and account stand-ins, configured from
// the settings, and stepped once a frame on unscaled time.
void InstallPlatformStandIns();
