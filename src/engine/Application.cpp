/*
 * Holds the application's configuration, platform, pause state and list of opened links in
 * file-wide variables behind static accessors. Configure() fills the configuration and starts the
 * links and pause state afresh, so it comes before the paths are asked for. NotifyPause() carries
 * a change of pause state into the scene tree, and OpenURL() records a link before deciding
 * whether to hand it to SDL.
 */
#include "engine/Application.h"

#include <SDL.h>

#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {
namespace {
AppConfig g_config;
RuntimePlatform g_platform = RuntimePlatform::LinuxPlayer;
std::vector<std::string> g_urls;
bool g_paused = false;

// Collects the enabled components of an object, then those of its children. An inactive object
// ends the walk for its whole subtree.
void SendPause(SceneObject& o, bool paused, std::vector<Handle<Component>>& out) {
    if (!o.activeInHierarchy()) return;
    for (auto& c : o.components())
        if (c->enabled()) out.emplace_back(c.get());
    for (auto& ch : o.children()) SendPause(*ch, paused, out);
}
}  // namespace

int Application::targetFrameRate = 90;
bool Application::runInBackground = false;
bool Application::multiTouchEnabled = false;
int Application::sleepTimeout = 0;

void Application::Configure(const AppConfig& config) {
    g_config = config;
    g_urls.clear();
    // Resets the state without telling components. The platform is left as SetPlatform() set it.
    g_paused = false;
}

bool Application::paused() { return g_paused; }

void Application::NotifyPause(bool paused) {
    if (paused == g_paused) return;
    // Set before the hooks run, so paused() gives them the new state and a nested call with the
    // same value returns at once.
    g_paused = paused;
    // Taken first, so a hook that changes the tree makes no component hear it twice or not at all.
    std::vector<Handle<Component>> targets;
    for (auto& root : Scene::Get().roots())
        if (!root->destroyed()) SendPause(*root, paused, targets);
    for (auto& h : targets)
        if (Component* c = h.Get()) c->OnApplicationPause(paused);
}
const AppConfig& Application::Config() { return g_config; }
// The separator is added here, so assetsDir must come without a trailing slash: "/game" gives
// "/game/StreamingAssets".
std::string Application::streamingAssetsPath() { return g_config.assetsDir + "/StreamingAssets"; }
std::string Application::persistentDataPath() { return g_config.persistentDir; }
std::string Application::resourcesPath() { return g_config.assetsDir + "/Resources"; }
const std::string& Application::version() { return g_config.version; }
const std::string& Application::identifier() { return g_config.identifier; }
RuntimePlatform Application::platform() { return g_platform; }
void Application::SetPlatform(RuntimePlatform p) { g_platform = p; }
bool Application::headless() { return g_config.headless; }

void Application::OpenURL(const std::string& url) {
    g_urls.push_back(url);
#if !defined(__ANDROID__)
    // Store links ("market:") need the phone's application store; a desktop has none.
    if (url.rfind("market:", 0) == 0) {
        Log::Info("there is no application store on this device, not opened " + url);
        return;
    }
#endif
    // SDL hands the link to the desktop or to Android's intent system; never through a shell.
    if (!g_config.headless) SDL_OpenURL(url.c_str());
}
const std::vector<std::string>& Application::OpenedURLs() { return g_urls; }

int Application::screenWidth() { return g_config.screenWidth; }
int Application::screenHeight() { return g_config.screenHeight; }
float Application::screenDpi() { return g_config.dpi; }
// Changes the stored size only, and it lasts until the next Configure() replaces the whole
// configuration.
void Application::SetScreenSize(int width, int height) {
    g_config.screenWidth = width;
    g_config.screenHeight = height;
}

}  // namespace engine
