/*
 * Passes vibration requests to the system service that Init looks up; without that service,
 * requests do nothing.
 */
#include "core/VibrateTools.h"

#include "platform/Vibrator.h"

std::function<bool()> VibrateTools::vibrateSetting;

void VibrateTools::Init() {
    playerActivityClass = platform::PlayerActivity::currentActivity();
    vibrator = playerActivityClass ? playerActivityClass->getSystemService("vibrator") : nullptr;
}

void VibrateTools::StartVibrate(long long ms) {
    if (!vibrator) return;
    // With no vibrateSetting installed, vibration counts as switched on.
    if (vibrateSetting && !vibrateSetting()) return;
    vibrator->vibrate(ms);
}

void VibrateTools::Cancel() {
    if (vibrator) vibrator->cancel();
}

void VibrateTools::Dispose() {
    playerActivityClass = nullptr;
    vibrator = nullptr;
}
