#pragma once
// Owns the player's save record: loads it on first use (JsonDataTool, file "corvanite.mavoki").
// A change marks the record; it is written once at the end of the frame in which it changed
// (and when the manager is disposed at exit), so a frame with several changes pays one write.
// A write that fails is tried again on later frames while the game goes on with the record in
// memory; after repeated failure the player is told once that progress cannot be saved.
// When the stored save cannot be read at all (no permission, an I/O error), the game runs on a
// new record that is never written this session, so the stored one is there once mended; the
// player is told at the end of the first frame.
// Callers get the record's own lists and SongData entries, not copies. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "data/UserData.h"

class UserDataManager : public Singleton<UserDataManager> {
public:
    static constexpr const char* FileName = "corvanite.mavoki";

    ~UserDataManager() override { Dispose(); }   // writes a pending change
    void Init() override;
    // Empties the record's lists and releases it; the next use loads the stored record again.
    void Dispose() override;

    // Reads.
    int32_t LastSongID() { return Data().lastSongId; }
    int32_t PlayerID() { return Data().playerId; }
    int32_t SceneID() { return Data().sceneId; }
    int32_t PlayGameCount() { return Data().playGameCount; }
    int32_t Vibrate() { return Data().vibrate; }
    int32_t Sound() { return Data().sound; }
    int32_t Music() { return Data().music; }
    int32_t JudgeMode() { return Data().judgeMode; }
    int32_t ScrollSpeed() { return Data().scrollSpeed; }
    int32_t BestAccuracy(int32_t id) { return Data().BestAccuracy(id); }
    int32_t TotalDiamond() { return Data().totalDiamond; }
    int32_t TotalGold() { return Data().totalGold; }
    int32_t NewPlayer() { return Data().newPlayer; }
    int32_t LevelCount() { return Data().levelCount; }
    int32_t LuckPanelState() { return Data().luckPanelState; }
    int32_t SignDay() { return Data().signDay; }
    bool SignDayState() { return Data().SignDayState(); }
    bool OpenSignState() { return Data().OpenSignState(); }
    bool IsRotateTimestamp() { return Data().IsRotateTimestamp(); }
    bool RateState() { return Data().RateState(); }
    std::vector<int32_t>& CollectList() { return Data().collectList; }
    bool HasCollect(int32_t id) { return Data().HasCollect(id); }
    bool IsExistPlayer(int32_t id) { return Data().IsExistPlayer(id); }
    bool IsExistScene(int32_t id) { return Data().IsExistScene(id); }
    bool IsExistSong(int32_t id) { return Data().IsExistSong(id); }
    SongData* GetSongData(int32_t id) { return Data().GetSongData(id); }

    // Writes the record now if it changed; true when it is stored (or nothing was pending).
    bool Save();
    bool Dirty() const { return dirty_; }
    // Consecutive failed writes since the last one that worked.
    int SaveFailures() const { return failures_; }
    static constexpr int kFailuresBeforeTip = 3;
    static constexpr const char* kSaveFailedTip = "进度无法保存";
    // The stored save could not be read: nothing is written this session.
    bool SavingOff() { Data(); return savingOff_; }
    static constexpr const char* kSaveUnreadableTip = "存档无法读取，本次游戏进度不会保存";

    // Changes; each marks the record for the end-of-frame write.
    void UpdateRoateTimestamp();
    void UpdateRateTimestamp();
    void UpdateRateState(int32_t state);
    void UpdateCollectList(int32_t id);
    void RemoveCollect(int32_t id);
    void UpdateOpenSignTimestamp();
    void UpdateSignTimestamp();   // also counts the claim in signDay
    void UpdateLuckPanelState(int32_t state);
    void UpdateLevelCount();
    void UpdateNewPlayer(int32_t state);
    void UpdateGold(int32_t delta);      // broadcasts "OnHandleGoldMessage" before the write
    void UpdateDiamond(int32_t delta);   // the same message
    void UpdateSound(int32_t value);
    void UpdateVibrate(int32_t value);
    void UpdateMusic(int32_t value);
    void UpdatePlayGameCount();
    void UpdateLastSongID(int32_t id);
    void UpdateSceneID(int32_t id);
    void UpdatePlayerID(int32_t id);
    void AddScene(int32_t id);
    void AddPlayer(int32_t id);
    void AddSong(int32_t id, int32_t star, int32_t score);
    void UpdateJudgeMode(int32_t mode);
    void UpdateScrollSpeed(int32_t tenths);
    bool UpdateBestAccuracy(int32_t id, int32_t accuracy);

    // The live record (tests and tools).
    UserData& Record() { return Data(); }

    // Puts `record` in place of the live one and writes it at once, under write counter `count`
    // (0: the next one). When the write fails the old record is put back (and written again
    // later), so a failed replacement changes nothing; false with `error` then.
    bool ReplaceRecord(UserData record, int64_t count, std::string* error);

    // The save was found damaged at start-up (no sound copy) and a new record was started. Until
    // the player has chosen, no history copy is taken, so the new record cannot push out the
    // copies that hold their progress.
    bool StartedOverDamaged() { return Data(), startedOverDamaged_; }
    bool RestorePending() { return Data(), restorePending_; }
    // The player takes the newest good history copy: true when one was found and stored.
    bool RestoreFromHistory(std::string* date = nullptr);
    // The player keeps the new record.
    void DeclineRestore() { restorePending_ = false; }

private:
    UserData& Data();
    void Changed();
    void OnEndOfFrame();
    void KeepHistory();

    std::unique_ptr<UserData> userData_;
    bool dirty_ = false;
    int failures_ = 0;
    int nextTry_ = 0;        // frame of the next attempt after a failure
    bool told_ = false;      // the player was told that saving fails
    bool startedOverDamaged_ = false;
    bool restorePending_ = false;
    std::string keptDate_;   // the history copy of this date is there
    bool savingOff_ = false;
    bool tellUnreadable_ = false;
    int hook_ = 0;
};
