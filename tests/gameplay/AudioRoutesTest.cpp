/*
 * Checks that audio offsets stored per output route survive a trip through JSON and that malformed
 * records are refused. The test calibrates two routes, exports them, wipes the preferences and
 * imports the text again.
 */
#include "gameplay/AudioRoutes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Prefs.h"

namespace {
class AudioRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-routes-XXXXXX";
        dir_ = mkdtemp(pattern);
        // Preferences live in a folder of the test's own, so values saved elsewhere neither affect
        // it nor get changed.
        engine::Prefs::Open(dir_);
    }
    void TearDown() override {
        engine::Prefs::Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};
}  // namespace

TEST_F(AudioRoutesTest, EveryRoutesOffsetsTravelWithARecordAndBadOnesAreRefused) {
    AudioRoutes::SetAudio("headphones", 70);
    AudioRoutes::SetVisual("headphones", -12.5);
    AudioRoutes::SetAudio("speaker", 20);   // the last one calibrated
    const std::string carried = AudioRoutes::ToJson();
    engine::Prefs::DeleteAll();
    // Zero shows that the wipe worked, so the values read below can only come from the JSON.
    EXPECT_EQ(AudioRoutes::For("headphones").audioMs, 0);
    ASSERT_TRUE(AudioRoutes::TakeJson(carried, nullptr));
    EXPECT_EQ(AudioRoutes::For("headphones").audioMs, 70);
    EXPECT_EQ(AudioRoutes::For("headphones").visualMs, -12.5);
    // An unknown route takes the offset of the last one calibrated, here the speaker's 20, so the
    // record must carry that choice too.
    EXPECT_EQ(AudioRoutes::For("a new route").audioMs, 20);

    // In order: not an object, routes not an object, an offset that is text, an offset out of
    // range, and a lastRoute that is a number.
    const char* bad[] = {R"([1, 2])", R"({"routes": 3})", R"({"routes": {"x": {"audioMs": "late"}}})",
                         R"({"routes": {"x": {"audioMs": 9000}}})", R"({"routes": {}, "lastRoute": 4})"};
    for (const char* json : bad) {
        std::string why;
        EXPECT_FALSE(AudioRoutes::CheckJson(json, &why)) << json;
        EXPECT_FALSE(why.empty()) << json;
    }
    EXPECT_TRUE(AudioRoutes::CheckJson("{}", nullptr));   // a record from before any calibration
}
