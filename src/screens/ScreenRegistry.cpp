// Every screen class of the game, once, named exactly like the class: panels after their
// PanelType member, logics as their records' LogicType says. A new screen adds its two lines.
#include "screens/ScreenRegistry.h"

#include "screens/calibrate/CalibrateLogic.h"
#include "screens/calibrate/CalibratePanel.h"
#include "screens/celebrate/CelebrateLogic.h"
#include "screens/celebrate/CelebratePanel.h"
#include "screens/common/CommonLogic.h"
#include "screens/common/CommonPanel.h"
#include "screens/die/DieLogic.h"
#include "screens/die/DiePanel.h"
#include "screens/download/DownLoadLogic.h"
#include "screens/download/DownLoadPanel.h"
#include "screens/game/GameLogic.h"
#include "screens/game/GamePanel.h"
#include "screens/gamesetting/GameSettingLogic.h"
#include "screens/gamesetting/GameSettingPanel.h"
#include "screens/lack/LackLogic.h"
#include "screens/lack/LackPanel.h"
#include "screens/loading/LoadingLogic.h"
#include "screens/loading/LoadingPanel.h"
#include "screens/luck/LuckLogic.h"
#include "screens/luck/LuckPanel.h"
#include "screens/main/MainLogic.h"
#include "screens/main/MainPanel.h"
#include "screens/rate/RateLogic.h"
#include "screens/rate/RatePanel.h"
#include "screens/practice/PracticeLogic.h"
#include "screens/practice/PracticePanel.h"
#include "screens/restore/RestoreLogic.h"
#include "screens/restore/RestorePanel.h"
#include "screens/setting/SettingLogic.h"
#include "screens/setting/SettingPanel.h"
#include "screens/shop/ShopLogic.h"
#include "screens/shop/ShopPanel.h"
#include "screens/sign/SignLogic.h"
#include "screens/sign/SignPanel.h"
#include "screens/song/SongLogic.h"
#include "screens/song/SongPanel.h"
#include "screens/tip/TipLogic.h"
#include "screens/tip/TipPanel.h"
#include "screens/waiting/WaitingLogic.h"
#include "screens/waiting/WaitingPanel.h"
#include "ui/ScreenClasses.h"

namespace {
// Pairs are written panel first, then logic, twenty screens in forty entries. SCREEN_CLASS is
// given the class itself, so its header has to be included above, and the spelling must be the one
// in the code: DownLoadPanel keeps its capital L although its folder is download. Being constexpr,
// the table is built at compile time and does not depend on the order in which other globals are
// constructed. The array takes its length from the list, so adding a pair needs no count changed
// anywhere in this file.
constexpr ScreenClass kScreenClasses[] = {
    SCREEN_CLASS(GamePanel),     SCREEN_CLASS(GameLogic),
    SCREEN_CLASS(TipPanel),      SCREEN_CLASS(TipLogic),
    SCREEN_CLASS(WaitingPanel),  SCREEN_CLASS(WaitingLogic),
    SCREEN_CLASS(DownLoadPanel), SCREEN_CLASS(DownLoadLogic),
    SCREEN_CLASS(LoadingPanel),  SCREEN_CLASS(LoadingLogic),
    SCREEN_CLASS(DiePanel),      SCREEN_CLASS(DieLogic),
    SCREEN_CLASS(CommonPanel),   SCREEN_CLASS(CommonLogic),
    SCREEN_CLASS(MainPanel),     SCREEN_CLASS(MainLogic),
    SCREEN_CLASS(SongPanel),     SCREEN_CLASS(SongLogic),
    SCREEN_CLASS(CelebratePanel), SCREEN_CLASS(CelebrateLogic),
    SCREEN_CLASS(LackPanel),     SCREEN_CLASS(LackLogic),
    SCREEN_CLASS(SettingPanel),  SCREEN_CLASS(SettingLogic),
    SCREEN_CLASS(RatePanel),     SCREEN_CLASS(RateLogic),
    SCREEN_CLASS(RestorePanel),  SCREEN_CLASS(RestoreLogic),
    SCREEN_CLASS(PracticePanel), SCREEN_CLASS(PracticeLogic),
    SCREEN_CLASS(GameSettingPanel), SCREEN_CLASS(GameSettingLogic),
    SCREEN_CLASS(SignPanel),     SCREEN_CLASS(SignLogic),
    SCREEN_CLASS(LuckPanel),     SCREEN_CLASS(LuckLogic),
    SCREEN_CLASS(ShopPanel),     SCREEN_CLASS(ShopLogic),
    SCREEN_CLASS(CalibratePanel), SCREEN_CLASS(CalibrateLogic),
};
}  // namespace

// Passes the whole table in one call, so a screen left out of the array is not registered by this
// function. The table has static storage and outlives the call, which means its entries can still
// be read long after this returns. Call it before anything looks up a screen class by name.
void RegisterScreenClasses() { ScreenClasses::Use(kScreenClasses); }
