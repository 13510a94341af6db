#pragma once
// The player's save record: balances, settings, owned songs and scenes with best results,
// favourites and the timestamps of the daily features. Its field list is the key order of the
// stored JSON. UserDataManager owns the one live record and writes it after every change; the
// changes here do not write.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/FieldInfo.h"
#include "data/IData.h"
#include "data/SongData.h"

struct UserData : IData {
    int32_t lastSongId = 1045;
    int32_t sceneId = 1;
    int32_t playerId = 1;
    int32_t playGameCount = 0;
    int32_t vibrate = 1;
    int32_t sound = 1;
    int32_t music = 1;
    int32_t totalGold = 0;
    int32_t totalDiamond = 0;
    std::vector<int32_t> playerList{1};
    std::vector<int32_t> sceneList;
    std::vector<SongData> songList;
    int32_t newPlayer = 0;
    int32_t levelCount = 0;
    int32_t luckPanelState = 0;
    int64_t signTimestamp = 0;
    int32_t signDay = 0;
    int64_t openSignTimestamp = 0;
    std::vector<int32_t> collectList;
    int32_t rateState = 0;
    int64_t rateTimestamp = 0;
    int64_t rotateTimestamp = 0;
    int32_t judgeMode = -1;      // the player's choice: 0 casual, 1 precise; -1 none yet (the settings decide)
    int32_t scrollSpeed = 10;    // tenths of the song's own scroll speed, 5..20
    std::vector<SongAccuracy> accuracyList;   // best accuracy per song

    // Changes (no write).
    void UpdateRoateTimestamp() { rotateTimestamp = ToTimestamp(); }
    void UpdateRateTimestamp() { rateTimestamp = ToTimestamp(); }
    void UpdateRateState(int32_t state) { rateState = state; }
    void UpdateCollectList(int32_t id);
    void RemoveCollect(int32_t id);
    void UpdateOpenSignTimestamp() { openSignTimestamp = ToTimestamp(); }
    void UpdateSignTimestamp() { signTimestamp = ToTimestamp(); }
    void UpdateSignDay() { ++signDay; }
    void UpdateLuckPanelState(int32_t state) { luckPanelState = state; }
    void UpdateLevelCount() { ++levelCount; }
    void UpdateNewPlayer(int32_t state) { newPlayer = state; }
    // Balances are not bounded: spending passes a negative delta and callers check first.
    void UpdateGold(int32_t delta) { totalGold = Wrapped(totalGold, delta); }
    void UpdateDiamond(int32_t delta) { totalDiamond = Wrapped(totalDiamond, delta); }
    void UpdateSound(int32_t value) { sound = value; }
    void UpdateVibrate(int32_t value) { vibrate = value; }
    void UpdateMusic(int32_t value) { music = value; }
    void UpdatePlayGameCount() { ++playGameCount; }
    void UdpateLastSongID(int32_t id) { lastSongId = id; }
    void UpdateSceneID(int32_t id) { sceneId = id; }
    void UpdatePlayerID(int32_t id) { playerId = id; }
    void AddScene(int32_t id);
    void AddPlayer(int32_t id);
    // Raises an owned song's stars and score where the new value is larger, or adds the song.
    void AddSong(int32_t id, int32_t star, int32_t score);
    void UpdateJudgeMode(int32_t mode) { judgeMode = mode; }
    void UpdateScrollSpeed(int32_t tenths) { scrollSpeed = tenths; }
    // Keeps the better of the stored and the new accuracy of a song; true when it rose.
    bool UpdateBestAccuracy(int32_t id, int32_t accuracy);
    // The stored best accuracy of a song, or -1 when none.
    int32_t BestAccuracy(int32_t id) const;

    // Queries.
    bool SignDayState() const { return IsNewDay(signTimestamp); }
    bool OpenSignState() const { return IsNewDay(openSignTimestamp); }
    bool IsRotateTimestamp() const { return IsNewDay(rotateTimestamp); }
    // A rating reminder is due: a new day, not rated yet, and a positive multiple of 5 games.
    bool RateState() const {
        return IsNewDay(rateTimestamp) && rateState != 1 && playGameCount > 0 && playGameCount % 5 == 0;
    }
    bool HasCollect(int32_t id) const;
    bool IsExistPlayer(int32_t id) const;
    bool IsExistScene(int32_t id) const;
    bool IsExistSong(int32_t id) const { return GetSongData(id) != nullptr; }
    // The first entry of songList for `id`, or null.
    const SongData* GetSongData(int32_t id) const;
    SongData* GetSongData(int32_t id);

    static constexpr const char* TypeName = "UserData";
    static constexpr auto Fields() {
        using U = UserData;
        return std::make_tuple(
            Field("lastSongId", &U::lastSongId), Field("sceneId", &U::sceneId), Field("playerId", &U::playerId),
            Field("playGameCount", &U::playGameCount), Field("vibrate", &U::vibrate), Field("sound", &U::sound),
            Field("music", &U::music), Field("totalGold", &U::totalGold), Field("totalDiamond", &U::totalDiamond),
            Field("playerList", &U::playerList), Field("sceneList", &U::sceneList), Field("songList", &U::songList),
            Field("newPlayer", &U::newPlayer), Field("levelCount", &U::levelCount),
            Field("luckPanelState", &U::luckPanelState), Field("signTimestamp", &U::signTimestamp),
            Field("signDay", &U::signDay), Field("openSignTimestamp", &U::openSignTimestamp),
            Field("collectList", &U::collectList), Field("rateState", &U::rateState),
            Field("rateTimestamp", &U::rateTimestamp), Field("rotateTimestamp", &U::rotateTimestamp),
            Field("judgeMode", &U::judgeMode), Field("scrollSpeed", &U::scrollSpeed),
            Field("accuracyList", &U::accuracyList));
    }

private:
    static int64_t ToTimestamp();
    static bool IsNewDay(int64_t recordTime);
    static int32_t Wrapped(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
};

// The stored JSON of a record: pretty-printed, keys in field order.
std::string ToJsonText(const UserData& record);
// Fills `record` from JSON text (any whitespace or key order; missing keys keep the new-record
// value, unknown keys are ignored). False, with `error` set, for text that is not such a record:
// not JSON, not an object, or a known key with a value of the wrong kind or out of range.
bool FromJsonText(std::string_view text, UserData& record, std::string* error);
