/*
 * Settles what happens to a damaged save and holds back work that depends on the answer.
 * ShowIfPending opens the offer, while AfterDecision queues callbacks as long as the save reports
 * a pending choice. Either button first settles the choice in UserDataManager and then calls
 * Decided, which closes the panel and runs the queue.
 */
#include "screens/restore/RestorePanel.h"

#include <vector>

#include "data/SaveHistory.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "gameplay/AudioManager.h"
#include "screens/ScreenTools.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// The queue is static rather than a panel member, so callers can wait before a panel exists.
std::vector<std::function<void()>>& Waiting() {
    static std::vector<std::function<void()>> waiting;
    return waiting;
}
}  // namespace

void RestorePanel::OnAwaken() {
    restoreBtn = Item<Button>("RestoreBtn");
    newBtn = Item<Button>("NewBtn");
    hintText = Item<Text>("HintText");
    screens::Bind(restoreBtn, [this] { OnHandleRestoreBtn(); });
    screens::Bind(newBtn, [this] { OnHandleNewBtn(); });
}

void RestorePanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    std::vector<std::string> dates = SaveHistory::Dates();
    if (Text* t = hintText.Get())
        t->text = dates.empty() ? "可以恢复到最近一次完好的存档" : "可以恢复到 " + dates.front() + " 的存档";
}

void RestorePanel::OnHandleRestoreBtn() {
    screens::Click();
    std::string date;
    bool restored = UserDataManager::Instance().RestoreFromHistory(&date);
    // A failed restore is turned into a declined one, so the waiting callbacks still get to run.
    if (!restored) UserDataManager::Instance().DeclineRestore();
    Decided();
    screens::ShowTip(restored ? RestoredTip : "没有可以恢复的存档，已开始新的进度");
}

void RestorePanel::OnHandleNewBtn() {
    screens::Click();
    Log::Info("the player keeps the new record over the damaged save");
    UserDataManager::Instance().DeclineRestore();
    Decided();
}

void RestorePanel::Decided() {
    UIPanelManager::Instance().ClosePanel(PanelType::RestorePanel);
    // The list is moved out before it is run, so a callback that queues another does not change
    // the vector being walked. The clear matters because a moved-from vector has no guaranteed
    // content.
    auto waiting = std::move(Waiting());
    Waiting().clear();
    // Callbacks run in the order they were queued.
    for (auto& next : waiting)
        if (next) next();
}

bool RestorePanel::ShowIfPending() {
    if (!UserDataManager::Instance().RestorePending()) return false;
    Log::Info("the save is damaged and a good copy is kept: offering to restore it");
    UIPanelManager::Instance().OpenPanel(PanelType::RestorePanel);
    return true;
}

void RestorePanel::AfterDecision(std::function<void()> next) {
    if (!UserDataManager::Instance().RestorePending()) {
        next();
        return;
    }
    Waiting().push_back(std::move(next));
}
