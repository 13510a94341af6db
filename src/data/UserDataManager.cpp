/*
 * Keeps one save record in memory, loads it on first use and writes changes back in batches. The
 * update methods alter the record through Data() and then set dirty_, and the end-of-frame hook
 * turns that mark into one Save(). Failed writes leave the mark set and push the next attempt to a
 * later frame. ReplaceRecord() skips this path and writes at once, with the old record held ready
 * to go back. After a good load or write, KeepHistory() may add a dated copy, unless saving is off
 * or a restore choice is pending.
 */
#include "data/UserDataManager.h"

#include <algorithm>

#include "core/MessageManager.h"
#include "data/JsonDataTool.h"
#include "data/SaveHistory.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

void UserDataManager::Init() {
    bool unreadable = false;
    userData_ = JsonDataTool::ReadJson<UserData>(FileName, &unreadable);
    savingOff_ = unreadable;
    tellUnreadable_ = unreadable;
    // LastRead() tells how the ReadJson() above went, so it has to be asked after it.
    startedOverDamaged_ = JsonDataTool::LastRead(FileName) == JsonDataTool::ReadOutcome::StartedOverDamaged;
    // With no dated copies there is nothing to offer, so the new record counts as accepted at once
    // and later saves may start a history.
    restorePending_ = startedOverDamaged_ && !SaveHistory::Dates().empty();
    // Comes after savingOff_ and restorePending_ are set, since KeepHistory() decides by both. A
    // record that was just started new is not copied here.
    if (JsonDataTool::LastRead(FileName) == JsonDataTool::ReadOutcome::Sound) KeepHistory();
    // Init() runs again when the record is used after Dispose(), which removes the hook and zeroes
    // hook_. The test keeps a repeated Init() from adding a second hook.
    if (!hook_)
        hook_ = engine::Engine::AddHook(engine::Engine::Stage::EndOfFrame, [](float) {
            if (UserDataManager::Exists()) UserDataManager::Instance().OnEndOfFrame();
        });
}

void UserDataManager::Dispose() {
    // At exit: what changed this frame is still written (no screen is opened any more).
    told_ = true;
    // Has to come before the record is released, because Save() without a record reports success
    // and writes nothing. With told_ set above, a failure here is only logged.
    if (dirty_ && userData_) Save();
    if (hook_) engine::Engine::RemoveHook(hook_);
    hook_ = 0;
    if (userData_) {
        userData_->playerList.clear();
        userData_->sceneList.clear();
        userData_->songList.clear();
        userData_->collectList.clear();
    }
    userData_.reset();
    dirty_ = false;
    failures_ = 0;
    nextTry_ = 0;
    told_ = false;
    savingOff_ = false;
    tellUnreadable_ = false;
    startedOverDamaged_ = false;
    restorePending_ = false;
    keptDate_.clear();
}

void UserDataManager::KeepHistory() {
    if (restorePending_ || savingOff_ || !userData_) return;
    std::string today = SaveHistory::FileName(LocalTime::LocalNow());
    // One copy per dated name: later saves on the same day stop here, and the first save after
    // midnight makes a new one. A failed copy leaves keptDate_ as it was, so the next successful
    // save tries again.
    if (today == keptDate_) return;
    std::string error;
    if (SaveHistory::KeepToday(*userData_, &error))
        keptDate_ = today;
    else
        engine::Log::Error(error);
}

bool UserDataManager::ReplaceRecord(UserData record, int64_t count, std::string* error) {
    // Loads the record if needed, so that savingOff_ is known and there is an old record to keep.
    Data();
    if (savingOff_) {
        // The stored save could not be read: it stays as it is until that is mended.
        if (error) *error = "the stored save cannot be read, so nothing is written this session";
        return false;
    }
    // Assigning into the same object keeps references to the record valid, but SongData pointers
    // and list elements fetched earlier must be fetched again.
    auto old = std::make_unique<UserData>(std::move(*userData_));
    *userData_ = std::move(record);
    std::string why;
    if (!JsonDataTool::WriteJsonCounted(FileName, *userData_, count, &why)) {
        *userData_ = std::move(*old);
        dirty_ = true;   // what is stored may be half new: the old record goes back on disk
        if (error) *error = why;
        return false;
    }
    dirty_ = false;
    failures_ = 0;
    // Cleared before KeepHistory() below, which would otherwise return without making a copy.
    restorePending_ = false;
    // The balances on show change with the record.
    if (MessageManager::HasListeners("OnHandleGoldMessage")) MessageManager::BroadMessage("OnHandleGoldMessage");
    KeepHistory();
    return true;
}

bool UserDataManager::RestoreFromHistory(std::string* date) {
    UserData copy;
    std::string from;
    if (!SaveHistory::LoadNewest(copy, &from)) {
        engine::Log::Error("no good history copy of the save is left to restore");
        return false;
    }
    std::string error;
    // Count 0 takes the next write counter. A failed write leaves restorePending_ set, so the
    // player can still choose again.
    if (!ReplaceRecord(std::move(copy), 0, &error)) return false;
    engine::Log::Info("the save record is restored from the history copy of " + from);
    if (date) *date = from;
    return true;
}

UserData& UserDataManager::Data() {
    if (!userData_) Init();
    return *userData_;
}

void UserDataManager::Changed() {
    // Makes sure a record exists, since Save() ignores the mark without one.
    Data();
    dirty_ = true;
}

bool UserDataManager::Save() {
    // Having nothing to write counts as success; with saving off, a pending change gives false
    // instead.
    if (!dirty_ || !userData_) return true;
    if (savingOff_) return false;
    std::string error;
    if (JsonDataTool::WriteJson(FileName, *userData_, &error)) {
        dirty_ = false;
        failures_ = 0;
        nextTry_ = 0;
        told_ = false;
        KeepHistory();
        return true;
    }
    // dirty_ stays set on this path, which is what makes OnEndOfFrame() come back to the write.
    ++failures_;
    // Tried again later, sooner at first: a full disk seldom clears within a frame.
    nextTry_ = engine::Engine::frameCount() + std::min(1 << std::min(failures_, 9), 300);
    engine::Log::Error("the save record is kept in memory and written again later: " + error);
    // told_ limits the tip to one per run of failures; a later successful Save() clears it, so a
    // new run can tell the player again.
    if (failures_ >= kFailuresBeforeTip && !told_) {
        told_ = true;
        UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
        MessageManager::BroadMessage("OnHandleTipMessage", std::string(kSaveFailedTip));
    }
    return false;
}

void UserDataManager::OnEndOfFrame() {
    if (tellUnreadable_) {
        tellUnreadable_ = false;
        UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
        MessageManager::BroadMessage("OnHandleTipMessage", std::string(kSaveUnreadableTip));
    }
    // The wait is checked here and not in Save(), so a direct call to Save() tries at once.
    if (savingOff_ || !dirty_ || engine::Engine::frameCount() < nextTry_) return;
    Save();
}

// This and the other updates mark the record even when the value stays the same;
// UpdateBestAccuracy() is the exception.
void UserDataManager::UpdateRoateTimestamp() {
    Data().UpdateRoateTimestamp();
    Changed();
}
void UserDataManager::UpdateRateTimestamp() {
    Data().UpdateRateTimestamp();
    Changed();
}
void UserDataManager::UpdateRateState(int32_t state) {
    Data().UpdateRateState(state);
    Changed();
}
void UserDataManager::UpdateCollectList(int32_t id) {
    Data().UpdateCollectList(id);
    Changed();
}
void UserDataManager::RemoveCollect(int32_t id) {
    Data().RemoveCollect(id);
    Changed();
}
void UserDataManager::UpdateOpenSignTimestamp() {
    Data().UpdateOpenSignTimestamp();
    Changed();
}
void UserDataManager::UpdateSignTimestamp() {
    Data().UpdateSignTimestamp();
    Data().UpdateSignDay();
    Changed();
}
void UserDataManager::UpdateLuckPanelState(int32_t state) {
    Data().UpdateLuckPanelState(state);
    Changed();
}
void UserDataManager::UpdateLevelCount() {
    Data().UpdateLevelCount();
    Changed();
}
void UserDataManager::UpdateNewPlayer(int32_t state) {
    Data().UpdateNewPlayer(state);
    Changed();
}
namespace {
// Whoever shows a balance hears of the change; with no such screen made yet there is no one to
// tell, which is no fault (a run ending before any home screen was opened).
void TellBalances() {
    if (MessageManager::HasListeners("OnHandleGoldMessage")) MessageManager::BroadMessage("OnHandleGoldMessage");
}
}  // namespace

// Nothing is refused here: with 30 gold, a delta of -50 leaves -20. Listeners run after the
// balance has changed, so they read the new amount.
void UserDataManager::UpdateGold(int32_t delta) {
    Data().UpdateGold(delta);
    TellBalances();
    Changed();
}
void UserDataManager::UpdateDiamond(int32_t delta) {
    Data().UpdateDiamond(delta);
    TellBalances();
    Changed();
}
void UserDataManager::UpdateSound(int32_t value) {
    Data().UpdateSound(value);
    Changed();
}
void UserDataManager::UpdateVibrate(int32_t value) {
    Data().UpdateVibrate(value);
    Changed();
}
void UserDataManager::UpdateJudgeMode(int32_t mode) {
    Data().UpdateJudgeMode(mode);
    Changed();
}
void UserDataManager::UpdateScrollSpeed(int32_t tenths) {
    Data().UpdateScrollSpeed(tenths);
    Changed();
}
bool UserDataManager::UpdateBestAccuracy(int32_t id, int32_t accuracy) {
    // A result that does not beat the stored one leaves the record unmarked and causes no write.
    if (!Data().UpdateBestAccuracy(id, accuracy)) return false;
    Changed();
    return true;
}
void UserDataManager::UpdateMusic(int32_t value) {
    Data().UpdateMusic(value);
    Changed();
}
void UserDataManager::UpdatePlayGameCount() {
    Data().UpdatePlayGameCount();
    Changed();
}
void UserDataManager::UpdateLastSongID(int32_t id) {
    Data().UdpateLastSongID(id);
    Changed();
}
void UserDataManager::UpdateSceneID(int32_t id) {
    Data().UpdateSceneID(id);
    Changed();
}
void UserDataManager::UpdatePlayerID(int32_t id) {
    Data().UpdatePlayerID(id);
    Changed();
}
void UserDataManager::AddScene(int32_t id) {
    Data().AddScene(id);
    Changed();
}
void UserDataManager::AddPlayer(int32_t id) {
    Data().AddPlayer(id);
    Changed();
}
void UserDataManager::AddSong(int32_t id, int32_t star, int32_t score) {
    Data().AddSong(id, star, score);
    Changed();
}
