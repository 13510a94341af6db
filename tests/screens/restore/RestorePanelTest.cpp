/*
 * Checks that a start on a damaged save offers the newest history copy and that one tap brings its
 * balance back. A first host earns gold and writes the save, and its folder is copied out before
 * that host ends. The test then damages the copy on disk and starts a second host on it.
 */
#include <gtest/gtest.h>

#include "data/SaveHistory.h"
#include "data/UserDataManager.h"
#include "engine/FileUtil.h"
#include "gameplay/GameCtrl.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

TEST(RestorePanel, ADamagedSaveAtStartUpOffersTheNewestGoodCopyAndATapRestoresIt) {
    std::string dataDir;
    {
        TestHost first;
        first.Step();
        UserDataManager::Instance().UpdateGold(4321);
        first.Step();   // written, and today's history copy kept
        dataDir = first.dataDir();
        // Keep the folder: the next game starts on it.
        std::filesystem::copy(dataDir, dataDir + "-kept", std::filesystem::copy_options::recursive);
    }
    // The rename needs the target to be absent or empty, so it comes after the first host's scope
    // has ended.
    std::filesystem::rename(dataDir + "-kept", dataDir);
    // The literal is split because the d and a of "damaged" are hex digits and would join the last
    // escape.
    AtomicWriteFile(dataDir + "/json/corvanite.mavoki", "\xEF\xBB\xBF" "damaged", nullptr, false);
    auto prefs = *ReadFile(dataDir + "/prefs.json");
    auto at = prefs.find("\"corvanite.mavoki\"");
    ASSERT_NE(at, std::string::npos);
    // Overwrites the first eight characters of this key's string value in place, which leaves the
    // quotes around it intact.
    prefs.replace(prefs.find('"', prefs.find(':', at)) + 1, 8, "XXXXXXXX");
    AtomicWriteFile(dataDir + "/prefs.json", prefs, nullptr, false);

    TestHost::Options options;
    options.dataDir = dataDir;
    options.loadingScreen = true;
    TestHost host(options);
    ASSERT_TRUE(host.RunUntil([] { return UIPanelManager::Instance().IsOpen(PanelType::RestorePanel); }, 30,
                              "the restore offer"));
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 0);
    // The loading screen waits for the choice instead of starting a new player's first song.
    host.Step(900);
    EXPECT_EQ(GameCtrl::Instance().GameState, GameState::None);
    ASSERT_TRUE(host.TapObject("RestoreBtn"));
    host.Step(2);
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 4321);
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::RestorePanel));
    EXPECT_TRUE(host.log().Has(LogType::Log, "the save record is restored from the history copy of " +
                                                 SaveHistory::Dates().front()))
        << host.log().Dump();
}
