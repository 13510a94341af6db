/*
 * Hands out one process-wide recording vibrator under the name "vibrator", and null for other
 * names or while g_available is false; calls already recorded survive that switch.
 */
#include "platform/Vibrator.h"

namespace platform {
namespace {
bool g_available = true;
}

PlayerActivity* PlayerActivity::currentActivity() {
    static PlayerActivity activity;
    return &activity;
}

Vibrator* PlayerActivity::getSystemService(const std::string& name) {
    return name == "vibrator" && g_available ? &DeviceVibrator() : nullptr;
}

void PlayerActivity::SetVibratorAvailable(bool available) { g_available = available; }

Vibrator& PlayerActivity::DeviceVibrator() {
    static Vibrator vibrator;
    return vibrator;
}

}  // namespace platform
