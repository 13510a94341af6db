#include "data/UserDataManager.h"

#include "core/MessageManager.h"
#include "data/JsonDataTool.h"

void UserDataManager::Init() { userData_ = JsonDataTool::ReadJson<UserData>(FileName); }

void UserDataManager::Dispose() {
    if (userData_) {
        userData_->playerList.clear();
        userData_->sceneList.clear();
        userData_->songList.clear();
        userData_->collectList.clear();
    }
    userData_.reset();
}

UserData& UserDataManager::Data() {
    if (!userData_) Init();
    return *userData_;
}

void UserDataManager::Save() { JsonDataTool::WriteJson(FileName, Data()); }

void UserDataManager::UpdateRoateTimestamp() {
    Data().UpdateRoateTimestamp();
    Save();
}
void UserDataManager::UpdateRateTimestamp() {
    Data().UpdateRateTimestamp();
    Save();
}
void UserDataManager::UpdateRateState(int32_t state) {
    Data().UpdateRateState(state);
    Save();
}
void UserDataManager::UpdateCollectList(int32_t id) {
    Data().UpdateCollectList(id);
    Save();
}
void UserDataManager::RemoveCollect(int32_t id) {
    Data().RemoveCollect(id);
    Save();
}
void UserDataManager::UpdateOpenSignTimestamp() {
    Data().UpdateOpenSignTimestamp();
    Save();
}
void UserDataManager::UpdateSignTimestamp() {
    Data().UpdateSignTimestamp();
    Data().UpdateSignDay();
    Save();
}
void UserDataManager::UpdateLuckPanelState(int32_t state) {
    Data().UpdateLuckPanelState(state);
    Save();
}
void UserDataManager::UpdateLevelCount() {
    Data().UpdateLevelCount();
    Save();
}
void UserDataManager::UpdateNewPlayer(int32_t state) {
    Data().UpdateNewPlayer(state);
    Save();
}
void UserDataManager::UpdateGold(int32_t delta) {
    Data().UpdateGold(delta);
    MessageManager::BroadMessage("OnHandleGoldMessage");
    Save();
}
void UserDataManager::UpdateDiamond(int32_t delta) {
    Data().UpdateDiamond(delta);
    MessageManager::BroadMessage("OnHandleGoldMessage");
    Save();
}
void UserDataManager::UpdateSound(int32_t value) {
    Data().UpdateSound(value);
    Save();
}
void UserDataManager::UpdateVibrate(int32_t value) {
    Data().UpdateVibrate(value);
    Save();
}
void UserDataManager::UpdateMusic(int32_t value) {
    Data().UpdateMusic(value);
    Save();
}
void UserDataManager::UpdatePlayGameCount() {
    Data().UpdatePlayGameCount();
    Save();
}
void UserDataManager::UpdateLastSongID(int32_t id) {
    Data().UdpateLastSongID(id);
    Save();
}
void UserDataManager::UpdateSceneID(int32_t id) {
    Data().UpdateSceneID(id);
    Save();
}
void UserDataManager::UpdatePlayerID(int32_t id) {
    Data().UpdatePlayerID(id);
    Save();
}
void UserDataManager::AddScene(int32_t id) {
    Data().AddScene(id);
    Save();
}
void UserDataManager::AddPlayer(int32_t id) {
    Data().AddPlayer(id);
    Save();
}
void UserDataManager::AddSong(int32_t id, int32_t star, int32_t score) {
    Data().AddSong(id, star, score);
    Save();
}
