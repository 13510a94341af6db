#pragma once
// Device vibration through the system's vibrator service. Silent when the device has none or
// when the player switched vibration off.
#include <functional>

#include "core/Singleton.h"

namespace platform {
class PlayerActivity;
class Vibrator;
}  // namespace platform

class VibrateTools : public Singleton<VibrateTools> {
public:
    void Init() override;
    void StartVibrate(long long milliseconds);
    void Cancel();
    void Dispose() override;

    platform::PlayerActivity* playerActivityClass = nullptr;
    platform::Vibrator* vibrator = nullptr;

    // The player's vibration setting (the save record's Vibrate is 1); set by the save layer.
    static std::function<bool()> vibrateSetting;
};
