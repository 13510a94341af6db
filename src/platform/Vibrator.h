#pragma once
// Stands in for the phone's vibrator service. On Android the real service would sit behind
// the same calls; on the desktop (and in tests) a recording vibrator keeps every call.
// The "activity" gives out system services by name, as the Android runtime does; "vibrator"
// is the only one. Tests switch the service off to play a device without one.
#include <string>
#include <vector>

namespace platform {

class Vibrator {
public:
    struct Call {
        std::string method;   // "vibrate" or "cancel"
        long long milliseconds;
    };
    void vibrate(long long milliseconds) { calls.push_back({"vibrate", milliseconds}); }
    void cancel() { calls.push_back({"cancel", 0}); }
    std::vector<Call> calls;
};

class PlayerActivity {
public:
    // The running activity (the "currentActivity" of the player class).
    static PlayerActivity* currentActivity();
    // A system service by name; null when the device has none.
    Vibrator* getSystemService(const std::string& name);

    static void SetVibratorAvailable(bool available);   // tests
    static Vibrator& DeviceVibrator();                  // the recording stand-in
};

}  // namespace platform
