#include "data/UserData.h"

#include <algorithm>

#include "data/JsonFields.h"
#include "data/LocalTime.h"

namespace {
bool Has(const std::vector<int32_t>& list, int32_t id) { return std::find(list.begin(), list.end(), id) != list.end(); }
void AddOnce(std::vector<int32_t>& list, int32_t id) {
    if (!Has(list, id)) list.push_back(id);
}
}  // namespace

int32_t UserData::ToTimestamp() { return LocalTime::Now(); }
bool UserData::IsNewDay(int32_t recordTime) { return LocalTime::IsNewDay(recordTime); }

void UserData::UpdateCollectList(int32_t id) { AddOnce(collectList, id); }
void UserData::RemoveCollect(int32_t id) {
    auto it = std::find(collectList.begin(), collectList.end(), id);
    if (it != collectList.end()) collectList.erase(it);
}
void UserData::AddScene(int32_t id) { AddOnce(sceneList, id); }
void UserData::AddPlayer(int32_t id) { AddOnce(playerList, id); }

void UserData::AddSong(int32_t id, int32_t star, int32_t score) {
    if (SongData* song = GetSongData(id)) {
        song->UpdateSongData(star, score);
        return;
    }
    songList.emplace_back(id, star, score);
}

bool UserData::HasCollect(int32_t id) const { return Has(collectList, id); }
bool UserData::IsExistPlayer(int32_t id) const { return Has(playerList, id); }
bool UserData::IsExistScene(int32_t id) const { return Has(sceneList, id); }

const SongData* UserData::GetSongData(int32_t id) const {
    for (const SongData& s : songList)
        if (s.songId == id) return &s;
    return nullptr;
}
SongData* UserData::GetSongData(int32_t id) {
    return const_cast<SongData*>(static_cast<const UserData*>(this)->GetSongData(id));
}

std::string ToJsonText(const UserData& record) { return json_fields::ToPrettyText(record); }

bool FromJsonText(std::string_view text, UserData& record, std::string* error) {
    return json_fields::FromJsonText(text, record, error);
}
