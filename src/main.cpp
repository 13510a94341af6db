// Velmora: start the game in a window, or headless for tests, screenshots and demos.
#include <cstdio>

#include "app/GameHost.h"
#include "engine/Log.h"

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!GameHost::ParseCommandLine(argc, argv, options, &error)) {
        if (error.empty()) {
            std::fputs(GameHost::Usage().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "velmora: %s\n%s", error.c_str(), GameHost::Usage().c_str());
        return 2;
    }
#if defined(__EMSCRIPTEN__)
    // The page goes on after main returns: the browser runs the frames.
    static GameHost host;
#else
    GameHost host;
#endif
    if (!host.Start(options, &error)) {
        engine::Log::Error("velmora: " + error);
        return 1;
    }
    int status = host.Run();
#if !defined(__EMSCRIPTEN__)
    host.Shutdown();
#endif
    return status;
}
