#include <gtest/gtest.h>

#include "engine/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read the log through captures; keep the console for failures only.
    engine::Log::SetConsoleEnabled(false);
    return RUN_ALL_TESTS();
}
