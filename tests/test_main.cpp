#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/Log.h"
#include "engine/audio/Audio.h"
#include "engine/web/Web.h"

int main(int argc, char** argv) {
    // No window and no sound card in tests, unless a run asks for one.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read the log through captures; keep the console for failures only.
    engine::Log::SetConsoleEnabled(false);
    int status = RUN_ALL_TESTS();
    // The request and sound threads stop before the process tears down its statics.
    engine::Web::Shutdown();
    engine::Audio::Shutdown();
    return status;
}
