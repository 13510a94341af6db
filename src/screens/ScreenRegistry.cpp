// Every screen class of the game, once, named exactly like the class: panels after their
// PanelType member, logics as their records' LogicType says. A new screen adds its two lines.
#include "screens/ScreenRegistry.h"

#include "gameplay/DieLogic.h"
#include "gameplay/DiePanel.h"
#include "gameplay/GameLogic.h"
#include "gameplay/GamePanel.h"
#include "screens/celebrate/CelebrateLogic.h"
#include "screens/celebrate/CelebratePanel.h"
#include "screens/common/CommonLogic.h"
#include "screens/common/CommonPanel.h"
#include "screens/download/DownLoadLogic.h"
#include "screens/download/DownLoadPanel.h"
#include "screens/loading/LoadingLogic.h"
#include "screens/lack/LackLogic.h"
#include "screens/lack/LackPanel.h"
#include "screens/loading/LoadingPanel.h"
#include "screens/main/MainLogic.h"
#include "screens/main/MainPanel.h"
#include "screens/song/SongLogic.h"
#include "screens/song/SongPanel.h"
#include "screens/tip/TipLogic.h"
#include "screens/tip/TipPanel.h"
#include "screens/waiting/WaitingLogic.h"
#include "screens/waiting/WaitingPanel.h"
#include "ui/ScreenClasses.h"

namespace {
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
};
}  // namespace

void RegisterScreenClasses() { ScreenClasses::Use(kScreenClasses); }
