#pragma once
// Application information and paths. Configured once by the host before the game starts.
#include <string>
#include <vector>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, Android };

struct AppConfig {
    std::string assetsDir;        // holds Resources/ and StreamingAssets/
    std::string persistentDir;    // writable per-user folder
    std::string version = "1.0.0";
    std::string identifier = "com.velmora.piano";
    int screenWidth = 1080;       // pixels
    int screenHeight = 1920;
    float dpi = 160;
    bool headless = true;
};

class Application {
public:
    static void Configure(const AppConfig& config);
    static const AppConfig& Config();

    // The read-only data folder (StreamingAssets of the install), without a trailing slash.
    static std::string streamingAssetsPath();
    // The writable data folder, without a trailing slash.
    static std::string persistentDataPath();
    static std::string resourcesPath();

    static const std::string& version();
    static const std::string& identifier();

    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform p);   // tests drive the touch path this way
    static bool headless();

    static int targetFrameRate;
    static bool runInBackground;
    static bool multiTouchEnabled;
    static int sleepTimeout;                       // kSleepNever keeps the screen on
    static constexpr int kSleepNever = -1;

    // Opens a link in the system's browser (or store). Headless, only records it. Off Android a
    // store link ("market:...") is recorded and logged, and nothing else happens.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& OpenedURLs();

    // The window or app went to the background (true: minimised, hidden, the phone's home
    // screen) or came back. Every active component hears it through OnApplicationPause, once
    // per change; on a phone this may be the last moment the game is sure to run.
    static void NotifyPause(bool paused);
    static bool paused();

    static int screenWidth();
    static int screenHeight();
    static float screenDpi();
    static void SetScreenSize(int width, int height);
};

}  // namespace engine
