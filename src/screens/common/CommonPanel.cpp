/*
 * Drives the bar that switches between four screens and shows the player's totals. A tab press
 * goes through SelectTab, which records the tab, repaints the buttons, moves the marker and opens
 * the matching screen. OnHandleGoldMessage redraws the totals, both when the bar opens and
 * whenever that message is broadcast. OnAwaken must run first, as it fills the handles the other
 * methods read.
 */
#include "screens/common/CommonPanel.h"

#include <string>

#include "data/UserDataManager.h"
#include "engine/ui/Image.h"
#include "screens/ScreenTools.h"
#include "screens/luck/LuckPanel.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// Indexed by tab number less one, so the order must match HomeTab to SettingTab: tab 3 reads entry
// 2, ShopPanel.
constexpr PanelType kTabScreens[] = {PanelType::MainPanel, PanelType::SongPanel, PanelType::ShopPanel,
                                     PanelType::SettingPanel};
}

void CommonPanel::OnAwaken() {
    homeBtn = Item<Button>("HomeBtn");
    shopBtn = Item<Button>("ShopBtn");
    settingBtn = Item<Button>("SettingBtn");
    songBtn = Item<Button>("SongBtn");
    goldBtn = Item<Button>("GoldBtn");
    diamondBtn = Item<Button>("DiamondBtn");
    strengthBtn = Item<Button>("StrengthBtn");
    strengthText = Item<Text>("StrengthText");
    diamondText = Item<Text>("DiamondText");
    goldText = Item<Text>("GoldText");
    pointTrans = Item<RectTransform>("PointTrans");

    screens::Bind(homeBtn, [this] { screens::Click(); SelectTab(HomeTab); });
    screens::Bind(songBtn, [this] { screens::Click(); SelectTab(SongTab); });
    screens::Bind(shopBtn, [this] { screens::Click(); SelectTab(ShopTab); });
    screens::Bind(settingBtn, [this] { screens::Click(); SelectTab(SettingTab); });
    auto lack = [] {
        screens::Click();
        UIPanelManager::Instance().OpenPanel(PanelType::LackPanel);
    };
    screens::Bind(goldBtn, lack);
    screens::Bind(diamondBtn, lack);
    // An empty handler: a press on strength does nothing here, not even the click sound.
    screens::Bind(strengthBtn, [] {});
    AddMessageListener("OnHandleGoldMessage", this, &CommonPanel::OnHandleGoldMessage);
}

void CommonPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    OnHandleGoldMessage();
}

void CommonPanel::ClosePanel() {
    UIPanelManager& ui = UIPanelManager::Instance();
    ui.ClosePanel(PanelType::SongPanel);
    ui.ClosePanel(PanelType::MainPanel);
    ui.ClosePanel(PanelType::SettingPanel);
    ui.ClosePanel(PanelType::ShopPanel);
    BasePanel::ClosePanel();
}

void CommonPanel::OnHandleGoldMessage() {
    UserDataManager& save = UserDataManager::Instance();
    // A wheel prize shows once the wheel rests, though it is paid as the spin starts.
    if (Text* t = goldText.Get()) t->text = std::to_string(save.TotalGold() - LuckPanel::PrizeStillTurning(1));
    // As with gold, the save already holds the prize: 50 saved with 5 still turning shows 45.
    if (Text* t = diamondText.Get()) t->text = std::to_string(save.TotalDiamond() - LuckPanel::PrizeStillTurning(2));
}

void CommonPanel::SelectTab(int n) {
    // Any other number would index outside the two four-entry arrays below, so it is dropped
    // before selected_ changes.
    if (n < HomeTab || n > SettingTab) return;
    selected_ = n;
    // Same order as kTabScreens: k is the tab number and k - 1 its slot.
    Button* tabs[] = {homeBtn.Get(), songBtn.Get(), shopBtn.Get(), settingBtn.Get()};
    for (int k = 1; k <= 4; ++k) {
        Button* b = tabs[k - 1];
        if (!b) continue;
        if (Image* img = b->gameObject()->GetComponent<Image>())
            img->sprite = AtlasManager::Instance().LoadSprite("Main", k == n ? "M_Btn_003a" : "M_Btn_003b");
    }
    if (RectTransform* marker = pointTrans.Get())
        if (Button* b = tabs[n - 1]) {
            // The parent changes first, so that pointPos is then an offset from the newly selected
            // button.
            marker->gameObject()->SetParent(b->gameObject());
            marker->SetAnchoredPosition({pointPos[0], pointPos[1]});
        }
    PanelType screen = kTabScreens[n - 1];
    // Tabs 3 and 4 go through OpenIfConfigured. The highlight has moved by then, whatever that
    // call decides.
    if (screen == PanelType::MainPanel || screen == PanelType::SongPanel)
        UIPanelManager::Instance().OpenPanel(screen);
    else
        screens::OpenIfConfigured(screen);
}
