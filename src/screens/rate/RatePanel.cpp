/*
 * Runs the rating prompt from the due check to the store link. ShowIfDue asks the save whether to
 * open, OnOpenPanel clears the stars, and a star click repaints the row. The lit stars live in the
 * button sprites alone, with no separate count, so LitCount reads them back from there. The rate
 * button records the answer in the save, closes the prompt and opens the store.
 */
#include "screens/rate/RatePanel.h"

#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "engine/ui/Image.h"
#include "gameplay/AudioManager.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kClick = "Click_002";
constexpr const char* kLitStar = "G_Start_BgStar002";
constexpr const char* kUnlitStar = "G_Start_BgStar001";
}  // namespace

void RatePanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    rateBtn = Item<Button>("RateBtn");
    starTrans = Item<RectTransform>("StarTrans");
    if (Button* b = closeBtn.Get()) b->onClick.AddListener([this] { OnHandleCloseBtn(); });
    if (Button* b = rateBtn.Get()) b->onClick.AddListener([this] { OnHandleRateBtn(); });
    if (RectTransform* stars = starTrans.Get()) {
        std::vector<Button*> found;
        stars->gameObject()->GetComponentsInChildren<Button>(found, true);
        for (Button* b : found) btnArr.emplace_back(b);
    }
    // The index is captured by value and passed on as a count from 1, so the first button lights
    // one star. Buttons past StarNum get no click handler.
    for (int i = 0; i < int(btnArr.size()) && i < StarNum; ++i)
        if (Button* b = btnArr[i].Get()) b->onClick.AddListener([this, i] { OnHandleStarBtn(i + 1); });
}

void RatePanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    // Each showing asks afresh: no star lit.
    for (auto& star : btnArr)
        if (Button* b = star.Get())
            if (Image* image = b->gameObject()->GetComponent<Image>())
                image->sprite = AtlasManager::Instance().LoadSprite("GamePanel", kUnlitStar);
}

// Repaints the whole row, so a lower star also dims the ones above it: a count of 3 lights indexes
// 0 to 2 and unlights the rest.
void RatePanel::OnHandleStarBtn(int count) {
    AudioManager::Instance().PlayAudio(kClick);
    for (int i = 0; i < int(btnArr.size()); ++i) {
        Button* b = btnArr[i].Get();
        Image* image = b ? b->gameObject()->GetComponent<Image>() : nullptr;
        if (image) image->sprite = AtlasManager::Instance().LoadSprite("GamePanel", i < count ? kLitStar : kUnlitStar);
    }
}

void RatePanel::OnHandleRateBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    // The answer is recorded before the store opens, so it does not depend on the player coming
    // back.
    UserDataManager::Instance().UpdateRateState(1);
    UIPanelManager::Instance().ClosePanel(PanelType::RatePanel);
    Application::OpenURL(StoreURL());
}

void RatePanel::OnHandleCloseBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    UIPanelManager::Instance().ClosePanel(PanelType::RatePanel);
}

int RatePanel::LitCount() const {
    int lit = 0;
    // Compares sprite names, so this stays right only while the lit sprite's name equals kLitStar.
    // A missing button, image or sprite counts as unlit.
    for (auto& star : btnArr)
        if (Button* b = star.Get())
            if (Image* image = b->gameObject()->GetComponent<Image>())
                lit += image->sprite && image->sprite->name == kLitStar;
    return lit;
}

std::string RatePanel::StoreURL() { return StoreAddress + Application::identifier(); }

bool RatePanel::ShowIfDue() {
    UserDataManager& save = UserDataManager::Instance();
    if (!save.RateState()) return false;
    // Dates the reminder on showing, not on an answer, so closing the prompt also uses it up.
    save.UpdateRateTimestamp();
    UIPanelManager::Instance().OpenPanel(PanelType::RatePanel);
    return true;
}
