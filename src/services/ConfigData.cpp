/*
 * Requests the three tables from ConfigManager and keeps its own copy of each, as a map for
 * lookups by id and as an array for table order. Each table that arrives sets its own loaded flag,
 * while a failure of any of them goes through TableFailed to the listeners left with WhenFailed.
 * The getters go through Song or Scene, which log an unknown id and return null, and turn that
 * null into a neutral value. The song-choosing methods walk SongDataArr instead and use
 * IsPlayable, which combines the song's lock type with the player's save.
 */
#include "services/ConfigData.h"

#include <algorithm>

#include "core/GameRandom.h"
#include "core/GameTools.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "services/ConfigManager.h"

namespace {
// Replaces map and array by the table's rows, in table order.
template <class T>
void Fill(const TableOf<T>& table, std::map<int32_t, T>& dic, std::vector<T>& arr) {
    dic = {};
    arr = {};
    arr.reserve(table.size());
    for (const auto& [id, record] : table) {
        dic[id] = record;
        arr.push_back(record);
    }
}
}  // namespace

// A table that ConfigManager already holds is delivered inside the register call, so these
// callbacks may run before Init returns.
void ConfigData::Init() {
    auto& cm = ConfigManager::Instance();
    auto failed = [this](const std::string&) { TableFailed(); };   // logged with the file's name
    cm.RegisterConfigCallBack<SongConfigure>(
        [this](const TableOf<SongConfigure>& t) {
            Fill(t, songConfigureDic, SongDataArr);
            songLoaded_ = true;
        },
        failed);
    cm.RegisterConfigCallBack<SceneConfigure>(
        [this](const TableOf<SceneConfigure>& t) {
            Fill(t, sceneDic, SceneArr);
            sceneLoaded_ = true;
        },
        failed);
    cm.RegisterConfigCallBack<BlockColor>(
        [this](const TableOf<BlockColor>& t) {
            Fill(t, blockColorDic, BlockColorArr);
            colorLoaded_ = true;
        },
        failed);
}

void ConfigData::TableFailed() {
    // Several tables can fail, but only the first failure notifies, so a listener runs once.
    if (failed_) return;
    failed_ = true;
    // The list is moved out before the calls, so a listener that calls WhenFailed does not alter
    // the vector being walked; with failed_ already set, its callback runs at once.
    auto listeners = std::move(whenFailed_);
    whenFailed_.clear();
    for (auto& cb : listeners)
        if (cb) cb();
}

void ConfigData::WhenFailed(CallBack onFailed) {
    if (!onFailed) return;
    if (failed_) {
        onFailed();
        return;
    }
    whenFailed_.push_back(std::move(onFailed));
}

void ConfigData::Dispose() {
    songConfigureDic.clear();
    sceneDic.clear();
}

// The pointer leads into songConfigureDic, so it holds only until that map is refilled or cleared;
// don't keep it across either.
const SongConfigure* ConfigData::Song(int32_t id) {
    auto it = songConfigureDic.find(id);
    if (it != songConfigureDic.end()) return &it->second;
    engine::Log::Error("the song id is not exist: " + std::to_string(id));
    return nullptr;
}

const SceneConfigure* ConfigData::Scene(int32_t id) {
    auto it = sceneDic.find(id);
    if (it != sceneDic.end()) return &it->second;
    engine::Log::Error("the scene id is not exist: " + std::to_string(id));
    return nullptr;
}

bool ConfigData::InLocal(int32_t id) {
    const auto* s = Song(id);
    return s && s->inLocal == 1;
}
std::string ConfigData::GetSongName(int32_t id) {
    const auto* s = Song(id);
    return s ? s->songName : "";
}
std::string ConfigData::GetSongLV(int32_t id) {
    const auto* s = Song(id);
    return s ? s->level : "";
}
float ConfigData::GetSongSpeed(int32_t id) {
    const auto* s = Song(id);
    return s ? s->speed : 1.0f;
}
const SongConfigure* ConfigData::GetSongConfigByID(int32_t id) { return Song(id); }

bool ConfigData::IsPlayable(const SongConfigure& song) {
    return song.lockType == 0 || UserDataManager::Instance().IsExistSong(song.id);
}

std::vector<SongConfigure> ConfigData::GetSongADArr() {
    std::vector<SongConfigure> locked, playable;
    for (const auto& s : SongDataArr) {
        if (IsPlayable(s))
            playable.push_back(s);
        else
            locked.insert(locked.begin(), s);
    }
    locked.insert(locked.end(), playable.begin(), playable.end());
    return locked;
}

int32_t ConfigData::GetNextSong(int32_t id) {
    if (SongDataArr.empty()) {
        engine::Log::Error("the song table is empty: " + std::to_string(id));
        return -1;
    }
    // Goes by position, not by number, so ids may have gaps: with songs 1, 4, 9 the song after 4
    // is 9, after 9 it is 1, and after an unknown 7 it is 1.
    for (size_t i = 0; i < SongDataArr.size(); ++i)
        if (SongDataArr[i].id == id) return i + 1 < SongDataArr.size() ? SongDataArr[i + 1].id : SongDataArr[0].id;
    return SongDataArr[0].id;
}

std::vector<SongConfigure> ConfigData::GetUpNextArr(int32_t gold, int32_t diamond) {
    std::vector<SongConfigure> order = GetSongADArr();
    // The partition is stable, so both groups keep GetSongADArr's order. With 100 gold, a lockType
    // 1 song priced 80 stays in front and one priced 150 moves behind.
    std::stable_partition(order.begin(), order.end(), [&](const SongConfigure& s) {
        if (IsPlayable(s) || s.lockType == 2) return true;
        if (s.lockType == 1) return gold >= s.gold;
        // The diamond price is read from the same `gold` field as the gold price; the lock type
        // tells which currency it is in.
        if (s.lockType == 3) return diamond >= s.gold;
        return false;
    });
    return order;
}

int32_t ConfigData::GetNextPlayableSong(int32_t id) {
    int32_t next = GetNextSong(id);
    // Stops on coming back to `id`. An unknown `id` is never met again, so the counter ends the
    // walk after one round. With songs 1, 2, 3 and only 1 playable, starting at 1 tries 2 and 3,
    // returns to 1 and gives -1.
    for (size_t i = 0; i < SongDataArr.size() && next != id && next >= 0; ++i) {
        const SongConfigure* s = Song(next);
        if (s && IsPlayable(*s)) return next;
        next = GetNextSong(next);
    }
    return -1;
}

int32_t ConfigData::GetADSong() {
    auto& user = UserDataManager::Instance();
    for (int index : GameTools::GetRandomArr(0, int(SongDataArr.size()))) {
        // Indexes outside the table are skipped, so the array access below does not depend on the
        // range GetRandomArr returns.
        if (index < 0 || size_t(index) >= SongDataArr.size()) continue;
        const auto& s = SongDataArr[size_t(index)];
        if (s.lockType == 2 && !user.IsExistSong(s.id)) return s.id;
    }
    return -1;
}

std::string ConfigData::GetRandomColor() {
    if (BlockColorArr.empty()) {
        engine::Log::Error("the block color table is empty");
        return "";
    }
    // Draws an id, not an array position, so the colour ids should run from 1 to the row count
    // without gaps; a draw that hits a gap is logged and gives empty text.
    int id = GameRandom::Range(1, int(BlockColorArr.size()) + 1);
    auto it = blockColorDic.find(id);
    if (it == blockColorDic.end()) {
        engine::Log::Error("the block color id is not exist: " + std::to_string(id));
        return "";
    }
    return it->second.color;
}

std::string ConfigData::GetSceneByIndex(int32_t id) {
    const auto* s = Scene(id);
    return s ? s->scenePath : "";
}
int32_t ConfigData::GetBlockByID(int32_t id) {
    const auto* s = Scene(id);
    return s ? s->blockId : -1;
}
int32_t ConfigData::GetSceneLockType(int32_t id) {
    const auto* s = Scene(id);
    return s ? s->lockType : -1;
}
const SceneConfigure* ConfigData::GetSceneConfigureById(int32_t id) { return Scene(id); }
