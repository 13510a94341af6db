#pragma once
// The top bar above the four home screens: the tabs (home, song list, scene shop, settings)
// with their marker, and the player's gold and diamonds, which open the shortage offer. The
// totals follow "OnHandleGoldMessage" even while the bar is hidden. Closing the bar closes the
// four tab screens too (a run is starting). Main thread only.
#include <array>

#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class CommonPanel : public BasePanel {
public:
    engine::Handle<engine::Button> homeBtn, shopBtn, songBtn, goldBtn, settingBtn, diamondBtn, strengthBtn;
    engine::Handle<engine::Text> goldText, diamondText, strengthText;
    engine::Handle<engine::RectTransform> pointTrans;   // the marker under the selected tab
    std::array<float, 2> pointPos{80, 52};

    // Tabs: 1 home, 2 song list, 3 scene shop, 4 settings.
    static constexpr int HomeTab = 1, SongTab = 2, ShopTab = 3, SettingTab = 4;

    void OnAwaken() override;
    void OnOpenPanel() override;
    void ClosePanel() override;

    void OnHandleGoldMessage();
    // Highlights tab n, moves the marker under it and opens its screen.
    void SelectTab(int n);
    // The tab last pressed (0: none since the bar was made; the template's look stands).
    int SelectedTab() const { return selected_; }

private:
    int selected_ = 0;
};
