// Every screen class of the game, once, named exactly like the class: panels after their
// PanelType member, logics as their records' LogicType says. A new screen adds its two lines.
#include "screens/ScreenRegistry.h"

#include "gameplay/DieLogic.h"
#include "gameplay/DiePanel.h"
#include "gameplay/GameLogic.h"
#include "gameplay/GamePanel.h"
#include "gameplay/GameSettingLogic.h"
#include "gameplay/GameSettingPanel.h"
#include "screens/download/DownLoadLogic.h"
#include "screens/download/DownLoadPanel.h"
#include "screens/loading/LoadingLogic.h"
#include "screens/loading/LoadingPanel.h"
#include "screens/rate/RateLogic.h"
#include "screens/rate/RatePanel.h"
#include "screens/setting/SettingLogic.h"
#include "screens/setting/SettingPanel.h"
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
    SCREEN_CLASS(SettingPanel),  SCREEN_CLASS(SettingLogic),
    SCREEN_CLASS(RatePanel),     SCREEN_CLASS(RateLogic),
    SCREEN_CLASS(GameSettingPanel), SCREEN_CLASS(GameSettingLogic),
};
}  // namespace

void RegisterScreenClasses() { ScreenClasses::Use(kScreenClasses); }
