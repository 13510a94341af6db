/*
 * Turns command-line options into a running game and drives it frame by frame until it ends.
 * ParseCommandLine fills HostOptions, Start builds the engine from them, and Run calls RunFrame
 * until it returns false, then FinishRun for the exit status. Benchmarks and other callers can use
 * Step or RunUntil after Start instead, which advance the engine without RunFrame's handling of
 * requested screens, fetches and imports. Start must succeed before frames are run, and Shutdown
 * takes its work back. Headless frames get computed lengths, windowed ones the measured time.
 */
#include "app/GameHost.h"

#include <SDL.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

#include "app/GameComponents.h"
#include "app/PlayFlag.h"
#include "app/PlatformStandIns.h"
#include "app/SaveTransferFlag.h"
#include "app/StartUp.h"
#include "core/AppConstant.h"
#include "core/Common.h"
#include "core/FPS.h"
#include "core/Game.h"
#include "core/GameRandom.h"
#include "core/MessageManager.h"
#include "core/MonoUpdateManager.h"
#include "core/Settings.h"
#include "core/Singleton.h"
#include "data/JsonDataTool.h"
#include "data/UserData.h"
#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "engine/AsyncWork.h"
#include "engine/Engine.h"
#include "engine/FileUtil.h"
#include "engine/GlobalResets.h"
#include "engine/Input.h"
#include "engine/InputScript.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Template.h"
#include "engine/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "gameplay/AudioManager.h"
#include "gameplay/AutoPlay.h"
#include "gameplay/Calibration.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/MySongsManager.h"
#include "screens/restore/RestorePanel.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "services/ConfigData.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"
#include "engine/render/Backends.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/web/Web.h"
#include "platform/tween/Tween.h"

using namespace engine;

namespace {
// The nominal headless frame, about 11.11 ms; NextHeadlessDelta adds jitter to it or replaces it
// by a stall.
constexpr float kHeadlessStep = 1.0f / 90.0f;

std::string ProgramDir() {
#if defined(__EMSCRIPTEN__)
    return "";   // the page's files are preloaded at /assets
#endif
    // Following the link to the executable finds the assets beside the program, whatever folder it
    // was started from. If the link cannot be read, the current folder is used.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::string DefaultDataDir() {
#if defined(__EMSCRIPTEN__)
    return "/data";   // the page keeps it in the browser's storage
#endif
    // A variable that is set but empty counts as unset. With no XDG_DATA_HOME and
    // HOME=/home/player, the folder is /home/player/.local/share/velmora.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/velmora";
    return ProgramDir() + "/userdata";
}

bool ParseSize(const std::string& s, int& w, int& h) {
    auto x = s.find('x');
    if (x == std::string::npos) return false;
    try {
        // stoi stops quietly at the first character that is no digit, so used is compared with the
        // full length: in "1080px1920" the width part is "1080p", used is 4 and not 5, and the
        // size is refused. Empty or overflowing parts throw and end in the catch. w and h may
        // already be changed when false is returned.
        size_t used = 0;
        w = std::stoi(s.substr(0, x), &used);
        if (used != x) return false;
        h = std::stoi(s.substr(x + 1), &used);
        if (used != s.size() - x - 1) return false;
    } catch (...) {
        return false;
    }
    return w >= 64 && h >= 64 && w <= 8192 && h <= 8192;
}

bool ParseNumber(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        // stod accepts "inf" and "nan", which isfinite turns away; "1.5s" fails because used is 3
        // of 4 characters. Empty text throws.
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// "SECONDS:MS", both numbers.
bool ParseStall(const std::string& s, double& at, double& ms) {
    auto colon = s.find(':');
    // "20:250" gives at = 20 and ms = 250. A start below zero is refused because a negative
    // stallAt means that no stall was asked for.
    return colon != std::string::npos && ParseNumber(s.substr(0, colon), at) && ParseNumber(s.substr(colon + 1), ms) &&
           at >= 0 && ms > 0 && ms <= 60000;
}
// "A:B", two numbers with A before B (song seconds).
bool ParseRange(const std::string& s, double& from, double& to) {
    auto colon = s.find(':');
    // from must not be negative, since the rest of the host takes practiceFrom >= 0 as the sign
    // that practice was requested.
    return colon != std::string::npos && ParseNumber(s.substr(0, colon), from) && ParseNumber(s.substr(colon + 1), to) &&
           from >= 0 && to > from;
}
}  // namespace

// Start fills offscreen for a headless run or window for a visible one. sdlVideo records that the
// SDL subsystems were started, so that they are quit just once for that start.
struct GameHost::Impl {
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> offscreen;
    InputScript script;
    bool hasScript = false;
    bool sdlVideo = false;
    PlayFlag play;
};

GameHost::GameHost() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as the unique_ptr needs for deleting it. Shutdown does
// nothing if the owner has already called it.
GameHost::~GameHost() { Shutdown(); }

// The text is written by hand beside ParseCommandLine: a new option or a changed range has to be
// entered in both.
std::string GameHost::Usage() {
    return "usage: velmora [--headless] [--frames N] [--screenshot FILE.png] [--data-dir DIR]\n"
           "               [--settings FILE] [--script FILE] [--log FILE] [--size WxH] [--debug-overlay]\n"
           "               [--open SCREEN]... [--tip TEXT]... [--fetch-song ID] [--advert KIND]\n"
           "               [--audio-device sim|null] [--audio-drift PPM] [--frame-jitter MS]\n"
           "               [--stall SECONDS:MS] [--audio-out FILE.wav] [--seed N]\n"
           "               [--play ID|imported] [--autoplay] [--autoplay-offset MS] [--audio-latency MS]\n"
           "               [--calibrate] [--import FILE.mp3] [--practice A:B] [--speed S]\n"
           "               [--export-save FILE] [--import-save FILE] [--save FILE.json]\n"
           "  --open SCREEN  open a screen by its PanelType name (TipPanel, WaitingPanel, ...) after start-up\n"
           "  --tip TEXT     then show TEXT on the tip screen\n"
           "  --fetch-song ID  fetch song ID as a run does and log its length or the failure;\n"
           "                 headless, the frame clock waits for it; without --frames\n"
           "                 the program ends once it is answered (status 0 with a clip, 1 on failure)\n"
           "  --audio-device sim  a simulated sound device on its own clock (null: none, silent)\n"
           "  --audio-drift PPM   the simulated device's clock runs PPM parts per million fast (negative: slow)\n"
           "  --frame-jitter MS   headless frames last 1/90 s plus or minus up to MS (seeded)\n"
           "  --stall SECONDS:MS  one headless frame of MS milliseconds once the frame clock reaches SECONDS\n"
           "  --audio-out FILE.wav  write what the null or simulated device played\n"
           "  --seed N       the seed of every random choice (backgrounds, tile colours, the wheel, effects);\n"
           "                 headless runs use a fixed one unless told, so they repeat\n"
           "  --advert KIND  once adverts are ready, show one: banner, video, interstitial or splash\n"
           "  --play ID      after start-up, a run of song ID; its start button is pressed when the HUD shows\n"
           "                 (imported: the song --import made or found)\n"
           "  --import FILE.mp3  after start-up, import an MP3 as one of the player's songs (as a file dropped\n"
           "                 on the window); headless, the frame clock waits while it is charted\n"
           "  --autoplay     a bot plays every run through the touch input, each tile on the dead line;\n"
           "                 headless without --frames, the program ends once the run (or the tap test) is over\n"
           "  --autoplay-offset MS  the bot taps MS milliseconds late (negative: early)\n"
           "  --audio-latency MS    the simulated device plays MS later than it reports; the bot taps as it hears\n"
           "  --calibrate    open the tap test (sound, then picture) at start-up\n"
           "  --practice A:B with --play: loop the song from A to B seconds, a bar's count-in before each pass\n"
           "  --speed S      the practice loop's speed, 0.5 to 1 (steps of 0.05), pitch kept\n"
           "  --export-save FILE  write the player's whole record to FILE (a folder: velmora-save-<date>.json in it) and stop\n"
           "  --import-save FILE  replace the record with the one in FILE once it is checked whole, and stop\n"
           "  --save FILE.json  start from this save record (plain JSON, the stored field names); it\n"
           "                 replaces the save of the --data-dir folder, which it therefore needs\n";
}

// Options are written into o as they are met, so after a false return o may be partly filled.
// Checks that involve two options wait until after the loop, which lets them come in any order.
bool GameHost::ParseCommandLine(int argc, char** argv, HostOptions& o, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, even if it begins with dashes; returns
        // false when nothing follows.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") o.headless = true;
        else if (a == "--debug-overlay") o.debugOverlay = true;
        else if (a == "--help" || a == "-h") return fail("");
        else if (a == "--frames") {
            if (!value(v)) return fail("--frames needs a number");
            try {
                size_t used = 0;
                o.frames = std::stoi(v, &used);
                // The throw joins the conversion errors of stoi in one catch, so "12x", "-3" and
                // an overflowing number get the same message.
                if (used != v.size() || o.frames < 0) throw 0;
            } catch (...) {
                return fail("--frames needs a whole number of frames, not \"" + v + "\"");
            }
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return fail("--screenshot needs a file name");
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return fail("--data-dir needs a folder");
        } else if (a == "--save") {
            if (!value(o.saveFile) || o.saveFile.empty()) return fail("--save needs a file");
        } else if (a == "--settings") {
            if (!value(o.settingsFile)) return fail("--settings needs a file");
        } else if (a == "--script") {
            if (!value(o.scriptFile)) return fail("--script needs a file");
        } else if (a == "--log") {
            if (!value(o.logFile)) return fail("--log needs a file");
        } else if (a == "--open") {
            if (!value(v)) return fail("--open needs a screen name such as TipPanel");
            PanelType type;
            // Comparing the enum's own name with the text demands the exact spelling, whatever
            // other forms TryParseEnum may accept.
            if (!TryParseEnum(v, type) || type == PanelType::None || EnumName(type) != v)
                return fail("--open: no screen is named \"" + v + "\"");
            o.open.push_back(v);
        } else if (a == "--tip") {
            if (!value(v)) return fail("--tip needs a text");
            o.tips.push_back(v);
        } else if (a == "--fetch-song") {
            if (!value(v)) return fail("--fetch-song needs a song id");
            try {
                size_t used = 0;
                o.fetchSong = std::stoi(v, &used);
                if (used != v.size() || o.fetchSong < 0) throw 0;
            } catch (...) {
                return fail("--fetch-song needs a song id (a whole number), not \"" + v + "\"");
            }
        } else if (a == "--audio-device") {
            if (!value(v) || (v != "sim" && v != "null")) return fail("--audio-device takes sim or null");
            o.audioDevice = v;
        } else if (a == "--audio-drift") {
            if (!value(v) || !ParseNumber(v, o.audioDriftPpm) || std::fabs(o.audioDriftPpm) > 10000)
                return fail("--audio-drift needs parts per million between -10000 and 10000");
        } else if (a == "--frame-jitter") {
            if (!value(v) || !ParseNumber(v, o.frameJitterMs) || o.frameJitterMs < 0 || o.frameJitterMs > 10)
                return fail("--frame-jitter needs milliseconds between 0 and 10");
        } else if (a == "--stall") {
            if (!value(v) || !ParseStall(v, o.stallAt, o.stallMs))
                return fail("--stall needs SECONDS:MS, e.g. 20:250 (MS up to 60000)");
        } else if (a == "--seed") {
            try {
                size_t used = 0;
                // A missing value, trailing text and a negative number meet in the same catch. The
                // number is read as a long long, so seeds beyond the range of int are accepted.
                if (!value(v)) throw 0;
                long long n = std::stoll(v, &used);
                if (used != v.size() || n < 0) throw 0;
                o.seed = n;
            } catch (...) {
                return fail("--seed needs a whole number, 0 or more");
            }
        } else if (a == "--audio-out") {
            if (!value(o.audioOut) || o.audioOut.empty()) return fail("--audio-out needs a file name");
        } else if (a == "--import") {
            if (!value(o.importFile) || o.importFile.empty()) return fail("--import needs an MP3 file");
        } else if (a == "--play") {
            if (!value(v)) return fail("--play needs a song id");
            if (v == "imported") {
                o.playSong = PlayFlag::Imported;
                // Leaves before the number parsing below, which would refuse the word.
                continue;
            }
            try {
                size_t used = 0;
                o.playSong = std::stoi(v, &used);
                if (used != v.size() || o.playSong < 0) throw 0;
            } catch (...) {
                return fail("--play needs a song id (a whole number), not \"" + v + "\"");
            }
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--autoplay-offset") {
            if (!value(v) || !ParseNumber(v, o.autoplayOffsetMs) || std::fabs(o.autoplayOffsetMs) > 1000)
                return fail("--autoplay-offset needs milliseconds between -1000 and 1000");
        } else if (a == "--audio-latency") {
            if (!value(v) || !ParseNumber(v, o.audioLatencyMs) || o.audioLatencyMs < 0 || o.audioLatencyMs > 500)
                return fail("--audio-latency needs milliseconds between 0 and 500");
        } else if (a == "--calibrate") {
            o.calibrate = true;
        } else if (a == "--advert") {
            if (!value(o.advert) ||
                (o.advert != "banner" && o.advert != "video" && o.advert != "interstitial" && o.advert != "splash"))
                return fail("--advert needs banner, video, interstitial or splash");
        } else if (a == "--practice") {
            if (!value(v) || !ParseRange(v, o.practiceFrom, o.practiceTo))
                return fail("--practice needs A:B in song seconds, A before B, e.g. 20:30");
        } else if (a == "--speed") {
            // Read as a double, so that ParseNumber's checks apply, and narrowed to float once the
            // range has been tested.
            double speed = 0;
            if (!value(v) || !ParseNumber(v, speed) || speed < 0.5 || speed > 1.0)
                return fail("--speed needs a speed between 0.5 and 1, e.g. 0.75");
            o.practiceSpeed = float(speed);
        } else if (a == "--export-save") {
            if (!value(o.exportSave) || o.exportSave.empty()) return fail("--export-save needs a file name");
        } else if (a == "--import-save") {
            if (!value(o.importSave) || o.importSave.empty()) return fail("--import-save needs a file name");
        } else if (a == "--size") {
            if (!value(v) || !ParseSize(v, o.width, o.height)) return fail("--size needs WIDTHxHEIGHT in pixels, e.g. 1080x1920");
        } else {
            return fail("unknown option \"" + a + "\"");
        }
    }
    // Never over the player's own save by accident.
    if (!o.saveFile.empty() && o.dataDir.empty()) return fail("--save needs --data-dir (it replaces the save there)");
    // The drift and the latency are passed on just in Start's branch for the simulated device;
    // elsewhere they would be ignored without a word, so they are refused here.
    if (o.audioDriftPpm != 0 && o.audioDevice != "sim") return fail("--audio-drift needs --audio-device sim");
    if (o.audioLatencyMs != 0 && o.audioDevice != "sim") return fail("--audio-latency needs --audio-device sim");
    if (o.practiceFrom >= 0 && o.playSong == -1) return fail("--practice needs --play ID");
    // Windowed frames take their length from the real clock in RunFrame and never call
    // NextHeadlessDelta, where jitter and stall are applied.
    if ((o.frameJitterMs > 0 || o.stallAt >= 0) && !o.headless) return fail("--frame-jitter and --stall need --headless");
    if (!o.audioOut.empty() && !o.headless && o.audioDevice.empty())
        return fail("--audio-out needs --headless or --audio-device sim|null");
    // PlayFlag::Imported stands for the song that --import made or found, so without a file there
    // would be nothing to play.
    if (o.playSong == PlayFlag::Imported && o.importFile.empty()) return fail("--play imported needs --import FILE.mp3");
    return true;
}

// Brings the parts up in the order they depend on each other: log, settings, stored data,
// renderer, sound, hooks, components and last the scene. Returns false with the reason in error.
// For a save transfer it returns true early, without a renderer or a scene.
bool GameHost::Start(const HostOptions& options, std::string* error) {
    options_ = options;
    importStarted_ = false;
    // What a failure half-way must take back, undone in reverse order; once started, Shutdown.
    std::vector<std::function<void()>> undo;
    // Works for a failure on either side of the point where started_ is set: before it the undo
    // list is run backwards, after it the list is empty and Shutdown does the work. A new step
    // before that point which leaves something behind has to push its own undo.
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        if (started_) Shutdown();
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
        undo.clear();
        return false;
    };
    if (!options_.logFile.empty()) {
        Log::SetFile(options_.logFile);
        undo.push_back([] { Log::SetFile(""); });
    }

    AppConfig cfg;
    cfg.assetsDir = options_.assetsDir.empty() ? ProgramDir() + "/assets" : options_.assetsDir;
    cfg.persistentDir = options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir;
    cfg.headless = options_.headless;
    // A size that was not given is 0 and takes the default for the mode: 1080x1920 headless,
    // 540x960 in a window. Width and height are decided separately, so giving one keeps the
    // default of the other.
    cfg.screenWidth = options_.width ? options_.width : (options_.headless ? 1080 : 540);
    cfg.screenHeight = options_.height ? options_.height : (options_.headless ? 1920 : 960);
    if (!MakeDirectories(cfg.persistentDir)) return fail("cannot create the data folder " + cfg.persistentDir);
    // Tested before Settings::Load so that a wrong assets folder is reported as such and not as
    // bad settings.
    if (!FileExists(cfg.assetsDir + "/settings.json")) return fail("the game's assets are missing: " + cfg.assetsDir);

    std::string settingsError;
    if (!Settings::Load(cfg.assetsDir + "/settings.json", cfg.persistentDir + "/settings.json", options_.settingsFile,
                        &settingsError))
        return fail("bad settings: " + settingsError);
    // The version and the identifier come from the settings, so Application::Configure has to wait
    // until those have loaded.
    cfg.version = Settings::Get().version;
    cfg.identifier = Settings::Get().packageId;
    Application::Configure(cfg);
    // One seeded source for every random choice: a headless run repeats unless told otherwise.
    if (options_.seed >= 0 || options_.headless)
        GameRandom::Seed(uint64_t(options_.seed >= 0 ? options_.seed : HostOptions::kDefaultSeed));
    // Opened before the save transfer and the --save handling, which both work on the player's
    // stored data.
    Prefs::Open(cfg.persistentDir);
    undo.push_back([] { Prefs::Close(); });
    if (!options_.exportSave.empty() || !options_.importSave.empty()) {
        // Only the record is needed: the game itself does not start.
        started_ = true;
        undo.clear();
        transferStatus_ = RunSaveTransfer(options_.exportSave, options_.importSave);
        return true;
    }
    if (!options_.saveFile.empty()) {
        std::string why;
        auto text = ReadFile(options_.saveFile, FileLimit::Save, &why);
        if (!text) return fail("cannot read the save " + options_.saveFile + ": " + why);
        UserData record;
        // The record is parsed in full before WriteJson is called, so an unreadable or malformed
        // file leaves the stored save as it was.
        if (!FromJsonText(*text, record, &why)) return fail("the save " + options_.saveFile + " is not a save record: " + why);
        if (!JsonDataTool::WriteJson(UserDataManager::FileName, record, &why)) return fail("cannot store the save: " + why);
    }

    if (!options_.scriptFile.empty()) {
        std::string why;
        auto text = ReadFile(options_.scriptFile, FileLimit::Config, &why);
        if (!text) return fail("cannot read the script " + options_.scriptFile + ": " + why);
        std::string scriptError;
        if (!impl_->script.Load(*text, options_.scriptFile, &scriptError)) return fail(scriptError);
        impl_->hasScript = true;
    }
    // Input comes either from the script or from the pending events, never from both in one frame.
    // The bot is fed after them in both cases. The lambda holds this, so the feeder must be
    // removed before the host goes away.
    Engine::SetInputFeeder([this](int frame) {
        if (impl_->hasScript)
            impl_->script.Feed(frame);
        else
            InputScript::FeedPending();
        AutoPlay::FeedIfOn();
    });
    undo.push_back([] { Engine::SetInputFeeder(nullptr); });

    // Pushed before either renderer exists, so a failure at any later step before started_ covers
    // both modes; resetting an empty pointer does nothing.
    undo.push_back([this] {
        Engine::SetRenderer(nullptr);
        impl_->offscreen.reset();
        impl_->window.reset();
    });
    if (options_.headless) {
        impl_->offscreen = CreateSoftwareRenderer(cfg.screenWidth, cfg.screenHeight);
        Engine::SetRenderer(impl_->offscreen.get());
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(std::string("no window: ") + SDL_GetError());
        impl_->sdlVideo = true;
        // Pushed after SDL_InitSubSystem has succeeded, so the quit matches a real start. The
        // window goes first, as it depends on the video subsystem. Clearing sdlVideo keeps
        // Shutdown from quitting a second time.
        undo.push_back([this] {
            impl_->window.reset();
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            impl_->sdlVideo = false;
        });
        impl_->window = Window::Open(cfg.screenWidth, cfg.screenHeight, "Velmora");
        if (!impl_->window) return fail("the window could not be opened");
        // The window's own size is taken, as it may differ from the one asked for.
        Vector2 size = impl_->window->size();
        Application::SetScreenSize(int(size.x), int(size.y));
        Engine::SetRenderer(&impl_->window->renderer());
        Input::simulateTouchWithMouse = false;
    }
    // The development CA exists once the song server was started; without it only the
    // system's certificates count.
    if (const std::string& ca = Settings::Get().songServerCA; !ca.empty()) {
        if (FileExists(ca))
            Web::SetExtraCA(ca);
        else
            Log::Info("no extra CA for the song server: " + ca);
    }
    if (options_.audioDevice == "sim") {
        Audio::InitSimulated(options_.audioDriftPpm);
        // Options are in milliseconds and the audio layer takes seconds: 120 becomes 0.12.
        Audio::SetSimulatedLatency(options_.audioLatencyMs / 1000);
        char line[120];
        std::snprintf(line, sizeof line, "audio: simulated device, clock %+.1f ppm, heard %.1f ms late",
                      options_.audioDriftPpm, options_.audioLatencyMs);
        Log::Info(line);
    } else {
        // True selects the silent device: for headless runs without a simulated device, and for a
        // window with --audio-device null.
        Audio::Init(options_.headless || options_.audioDevice == "null");
    }
    if (!options_.audioOut.empty()) {
        std::string why;
        if (!Audio::SetOutputFile(options_.audioOut, &why)) return fail(why);
    }
    // A fixed, nonzero start: the xorshift in NextHeadlessDelta would stay at zero for ever from
    // zero. Setting it at each Start makes a second run in the same process repeat the first one's
    // jitter.
    jitterState_ = 0x9e3779b9u;
    stalled_ = false;
    // The null or simulated device plays up to the frame's time before the game's update, so
    // the music's position read during the frame is where it is at that frame's time.
    Engine::AddHook(Engine::Stage::AfterInput, [](float) { Audio::AdvanceHeadless(Time::unscaledDeltaTime); });
    Engine::AddHook(Engine::Stage::AfterInput, [](float) { Web::Pump(); });
    // Tweens move after the game's update, so one started during the update already advances in
    // that frame. Both scaled and unscaled time are passed.
    Engine::AddHook(Engine::Stage::AfterUpdate, [](float) { tween::Update(Time::deltaTime, Time::unscaledDeltaTime); });

    // Has to come before the start-up scene is parsed, since the template names components that
    // are registered here.
    RegisterGameComponents();
    // A requested screen is pictured alone: the loading screen would cover the first layer.
    SetLoadingScreenAtLaunch(options_.loadingScreen && options_.playSong == -1 && options_.open.empty());
    InstallPlatformStandIns();
    started_ = true;
    frame_ = 0;
    opened_ = false;
    undo.clear();   // from here on Shutdown takes everything back
    // A fresh PlayFlag is made at each Start, so the progress of an earlier run is not carried
    // over. It gets -1 when no song was asked for.
    impl_->play = PlayFlag(options_.playSong);
    if (options_.practiceFrom >= 0)
        impl_->play.SetPractice(options_.practiceFrom, options_.practiceTo, options_.practiceSpeed);
    if (options_.autoplay) {
        AutoPlay::Instance().enabled = true;
        // Milliseconds to seconds, with the sign kept: -20 makes the bot tap 0.02 s early.
        AutoPlay::Instance().offsetSeconds = options_.autoplayOffsetMs / 1000;
    }
    if (options_.loadStartupScene) {
        std::string tmplError;
        auto text = Resources::LoadText("Scenes/Startup");
        // started_ is already set here, so this failure and the one below are taken back by
        // Shutdown.
        if (!text) return fail("the start-up scene is missing");
        auto tree = Template::Parse(*text, "Scenes/Startup", &tmplError);
        if (!tree) return fail(tmplError);
        Scene::Get().AddRoot(std::move(tree));
    }
    if (options_.debugOverlay) {
        // A canvas of its own above the three layers, so no screen covers it.
        SceneObject* overlay = SceneObject::Create("DebugOverlay");
        auto* canvas = overlay->AddComponent<Canvas>();
        canvas->sortingOrder = 100;
        canvas->matchWidthOrHeight = 1;
        SceneObject* o = SceneObject::Create("FPS", overlay);
        // Anchors at opposite corners with no extra size stretch the object over the whole canvas.
        o->transform()->SetAnchors({0, 0}, {1, 1});
        o->transform()->SetSizeDelta({0, 0});
        o->AddComponent<FPS>();
    }
    return true;
}

void GameHost::StepOnce(float dt, double frameRealTime) {
    Engine::Step(dt, frameRealTime);
    // Once the start-up has its screens: a damaged save with good copies kept is offered back.
    if (!restoreChecked_ && options_.loadStartupScene && Game::InitState) {
        // Set before the call, so the offer is considered once per start, whether or not anything
        // is pending. Shutdown clears it.
        restoreChecked_ = true;
        RestorePanel::ShowIfPending();
    }
}

// Gives the length of the next headless frame in seconds. It changes the jitter state and the
// stall flag, so it has to be called exactly once per frame for a run to repeat.
float GameHost::NextHeadlessDelta() {
    double dt = kHeadlessStep;
    if (options_.frameJitterMs > 0) {
        // xorshift32: the same frame times on every machine and every run.
        jitterState_ ^= jitterState_ << 13;
        jitterState_ ^= jitterState_ >> 17;
        jitterState_ ^= jitterState_ << 5;
        // Maps the 32-bit state to -1..1. With a jitter of 4 ms a frame lasts between about 7.1
        // and 15.1 ms. The command line's limit of 10 ms keeps the shortest frame near 1.1 ms, so
        // time does not run backwards.
        double u = double(jitterState_) / 4294967295.0 * 2 - 1;
        dt += u * options_.frameJitterMs / 1000;
    }
    if (!stalled_ && options_.stallAt >= 0 && Time::time >= options_.stallAt) {
        stalled_ = true;
        // The stall replaces the frame's length, jitter included, and does not add to it. The
        // jitter state has already moved on by then, so the later frames keep their place in the
        // sequence.
        dt = options_.stallMs / 1000;
    }
    return float(dt);
}

void GameHost::OpenRequestedScreens() {
    for (auto& name : options_.open) {
        PanelType type;
        // The command line has checked its names, but options may also be filled in by code; a
        // name that is unknown is passed over here.
        if (TryParseEnum(name, type)) UIPanelManager::Instance().OpenPanel(type);
    }
    // As every sender of a tip does: the tip screen first, so that its listener exists.
    for (auto& text : options_.tips) {
        UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
        MessageManager::BroadMessage("OnHandleTipMessage", text);
    }
}

void GameHost::StartFetchSong() {
    // RunFrame calls this every frame; it goes on waiting until the tables are there and then
    // starts the fetch once.
    if (options_.fetchSong < 0 || fetchStarted_) return;
    // Set while the tables are still awaited, so that FinishRun can report a missing answer if the
    // frames run out first. It also comes before LoadAudio, so an answer given inside that call is
    // not overwritten.
    fetchPending_ = true;
    // Whether the song ships is in the song table, which arrives within the first frames.
    if (!ConfigData::Instance().Loaded()) return;
    fetchStarted_ = true;
    int id = options_.fetchSong;
    // As a run does: the download screen shows the progress and closes on the answer.
    UIPanelManager::Instance().OpenPanel(PanelType::DownLoadPanel);
    AudioManager::Instance().LoadAudio(
        id,
        IntCallBack([this](int got) {
            fetchPending_ = false;
            fetchState_ = 0;
            auto* music = Common::BGAudioSource();
            float seconds = music && music->clip() ? music->clip()->length() : 0;
            char len[32];
            std::snprintf(len, sizeof len, "%.2f", double(seconds));
            Log::Info("fetch-song " + std::to_string(got) + ": clip of " + len + " seconds");
        }),
        CallBack([this, id] {
            fetchPending_ = false;
            fetchState_ = 1;
            Log::Error("fetch-song " + std::to_string(id) + " failed: " + AudioManager::Instance().LastFailText());
        }));
}

// Files the player brings: --import once the tables are there, then every file dropped on the window.
void GameHost::ImportSongs() {
    // Returns before TakeDroppedFiles, so files dropped early are not taken from the input until
    // the tables have loaded.
    if (!ConfigData::Instance().Loaded()) return;
    MySongsManager& mine = MySongsManager::Instance();
    if (!options_.importFile.empty() && !importStarted_) {
        importStarted_ = true;
        mine.Import(options_.importFile);
    }
    for (const std::string& file : Input::TakeDroppedFiles()) mine.Import(file);
}

void GameHost::ShowRequestedAdvert() {
    // Tried every frame until the advert manager exists and has initialised; the flag then limits
    // it to one advert.
    if (options_.advert.empty() || advertShown_ || !ADManager::Exists()) return;
    ADManager* ads = ADManager::Instance();
    if (!ads->initialised()) return;
    advertShown_ = true;
    const std::string& kind = options_.advert;
    if (kind == "banner") ads->ShowBanner(true);
    if (kind == "video") Adverts::ShowRewardVideo(CallBack([] { Log::Info("advert: reward paid"); }));
    if (kind == "interstitial") Adverts::ShowInterstitial(CallBack([] { Log::Info("advert: interstitial over"); }));
    if (kind == "splash") ads->LoadAndShowSplashAd();
}

// Uses computed frame lengths whatever the mode, and does not touch frame_ or the requests that
// RunFrame serves.
void GameHost::Step(int frames) {
    for (int i = 0; i < frames; ++i) StepOnce(NextHeadlessDelta());
}

// The condition is tested before each frame and once more after the last, so one that already
// holds costs no frame, and maxFrames of 0 still tests it once.
bool GameHost::RunUntil(const std::function<bool()>& done, int maxFrames, std::string* why) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        StepOnce(NextHeadlessDelta());
    }
    if (done()) return true;
    if (why) *why = "the condition did not hold after " + std::to_string(maxFrames) + " frames";
    return false;
}

bool GameHost::SaveScreenshot(const std::string& path) {
    // Headless frames are not drawn as they run, so the picture has to be rendered here before it
    // is saved.
    Engine::Render(false);
    return Engine::SaveScreenshot(path);
}

// Gives the exit status. A screenshot that cannot be written gives 1 whatever the fetch did;
// without a fetch the rest is 0. A fetch succeeds just when fetchState_ is 0, so one still pending
// gives 1 after its message.
int GameHost::FinishRun() {
    if (!options_.screenshot.empty() && !SaveScreenshot(options_.screenshot)) {
        Log::Error("the screenshot could not be written: " + options_.screenshot);
        return 1;
    }
    if (options_.fetchSong < 0) return 0;
    if (fetchPending_)
        Log::Error("fetch-song " + std::to_string(options_.fetchSong) + ": no answer after " + std::to_string(frame_) +
                   " frames");
    return fetchState_ == 0 ? 0 : 1;
}

// Runs one whole frame and returns false when the program should end. frameSeconds and frameWall
// matter for windowed frames; a headless one replaces both.
bool GameHost::RunFrame(double frameSeconds, double frameWall) {
    // Stops before any work, so --frames 0 runs no frame. A negative count means no limit.
    if (options_.frames >= 0 && frame_ >= options_.frames) return false;
    float dt;
    if (options_.headless) {
        // The frame clock holds while a worker's answer due on this frame is not ready.
        if (AsyncWork::Lockstep() && !AsyncWork::WaitForAnswers() && !waitTold_) {
            waitTold_ = true;
            Log::Error("headless: a worker gave no answer in " + std::to_string(int(AsyncWork::kMaxWaitSeconds)) +
                       " s; the frames go on without it");
        }
        dt = NextHeadlessDelta();
        // A headless frame stands for no real instant, so -1 goes to the engine in place of a
        // clock reading.
        frameWall = -1;
    } else {
        if (!impl_->window->PumpEvents()) return false;
        // A stall reaches the game at its true length (the sound device went on playing); the
        // run itself pauses on gaps over a second.
        dt = std::clamp(float(frameSeconds), 0.0005f, 10.0f);
    }
    StepOnce(dt, frameWall);
    ++frame_;
    // Requested screens open once the content tables have arrived (the song lists are built from
    // them), as the loading screen would; a table that never comes does not hold them back long.
    if (!opened_ && (ConfigData::Instance().Loaded() || frame_ >= 450)) {
        opened_ = true;
        OpenRequestedScreens();
    }
    StartFetchSong();
    // Tested after the engine step and StartFetchSong, so an answer that arrived in this frame
    // ends the program in this frame. With --frames the run goes on to its count.
    ImportSongs();
    // Without --frames, a fetch ends the program once it is answered.
    if (options_.frames < 0 && options_.fetchSong >= 0 && fetchState_ >= 0) return false;
    impl_->play.Step();
    ShowRequestedAdvert();
    if (options_.calibrate && !calibrationOpened_ && ConfigData::Instance().Loaded()) {
        calibrationOpened_ = true;
        UIPanelManager::Instance().OpenPanel(PanelType::CalibratePanel);
    }
    if (Input::quitRequested()) return false;
    // Headless, a bot's run or tap test without --frames ends the program a moment after it is
    // over (the results, the revive offer or the outcome are on screen by then).
    if (options_.headless && options_.frames < 0 && options_.autoplay) {
        // A bot never takes the revive offer: a death ends it too.
        GameCtrl& run = GameCtrl::Instance();
        bool over = (options_.playSong >= 0 && (run.RunsEnded() > 0 || run.GameState == GameState::GameDie)) ||
                    (options_.calibrate && Calibration::Instance().Finished());
        // The end is fixed once, at the first frame that finds the run over; endAt_ is negative
        // until then. Without that test it would be pushed back every frame and never be reached.
        if (over && endAt_ < 0) endAt_ = frame_ + kEndFrames;
        if (endAt_ >= 0 && frame_ >= endAt_) return false;
    }
    // Drawing comes last, so the picture shows screens opened earlier in this frame.
    if (!options_.headless) Engine::Render(true);
    // Already false on the last allowed frame: with --frames 3 the third call runs its frame and
    // returns false.
    return options_.frames < 0 || frame_ < options_.frames;
}

int GameHost::Run() {
    // Negative unless Start did a save transfer, whose status is the whole result of the program.
    if (transferStatus_ >= 0) return transferStatus_;
#if defined(__EMSCRIPTEN__)
    if (!options_.headless) {
        // The browser calls one frame per display frame; Run returns at once and the host lives
        // on with the page.
        lastBrowserFrame_ = Engine::realTime();
        // The function has no captures so that it converts to the plain pointer the browser loop
        // needs; the host travels as the void pointer and must outlive the loop. The first 0 lets
        // the browser set the pace, the second makes this call return. Since Run has already
        // returned 0, the closing status can merely be logged, and Shutdown is called from here.
        emscripten_set_main_loop_arg(
            [](void* self) {
                auto* host = static_cast<GameHost*>(self);
                const double now = Engine::realTime();
                const double dt = now - host->lastBrowserFrame_;
                host->lastBrowserFrame_ = now;
                if (host->RunFrame(dt, now)) return;
                emscripten_cancel_main_loop();
                int status = host->FinishRun();
                Log::Info("the game stopped, status " + std::to_string(status));
                host->Shutdown();
            },
            this, 0, 0);
        return 0;
    }
#endif
    if (options_.headless) {
        // Downloads, decodes and charting answer on the frame after the one that asked, however
        // long they take here: the run repeats exactly on any machine.
#if !defined(__EMSCRIPTEN__)
        AsyncWork::SetLockstep(true);
#endif
        while (RunFrame()) {
        }
        return FinishRun();
    }
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    for (;;) {
        auto frameStart = clock::now();
        // The frame's time stands for this instant: touch events and the sound device's
        // callbacks are placed on the frame clock from it.
        const double frameWall = Engine::realTime();
        double dt = std::chrono::duration<double>(frameStart - last).count();
        last = frameStart;
        if (!RunFrame(dt, frameWall)) break;
        // A target rate of zero or less falls back to 90, which gives a budget of about 11.1 ms. A
        // frame that took 4 ms sleeps for about 7.1; one that overran does not sleep, and its
        // extra time shows in the next dt.
        int fps = Application::targetFrameRate > 0 ? Application::targetFrameRate : 90;
        auto budget = std::chrono::duration<double>(1.0 / fps);
        auto spent = clock::now() - frameStart;
        if (spent < budget) std::this_thread::sleep_for(budget - spent);
    }
    return FinishRun();
}

void GameHost::Shutdown() {
    // Makes repeated calls harmless, such as the destructor's after an explicit one. Clearing the
    // flag first also stops a nested call from starting over.
    if (!started_) return;
    started_ = false;
    transferStatus_ = -1;
    restoreChecked_ = false;
    waitTold_ = false;
    // Every game-wide value back to its start, each as its own file registered it.
    GlobalResets::RunAll();
    impl_->offscreen.reset();
    impl_->window.reset();
    if (impl_->sdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    impl_->sdlVideo = false;
    Log::SetFile("");
}
