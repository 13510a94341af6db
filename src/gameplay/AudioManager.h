#pragma once
// The game's one front for sound: a run's song on the music source, a looping song preview on
// the preview source, and named effects ("Audio/{0}") on the two effect sources. Song audio comes
// from AssetBundleManager::DownLoadSong. The preview and music sources each remember their own
// song, so a preview never replays the wrong clip after a run. The music setting mutes both
// (their clocks keep running); the sound setting silences effects. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/Delegate.h"
#include "core/Singleton.h"
#include "engine/Object.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

class AudioManager : public Singleton<AudioManager> {
public:
    void Init() override;
    void Dispose() override {}

    // Fetches song `_id` onto the music source (no playback): `_success(_id)` or `_failCallBack()`.
    // Progress goes out as "OnHandleDownLoad"; a failure also shows its text on the tip screen.
    void LoadAudio(int _id, IntCallBack _success = {}, CallBack _failCallBack = {});
    // Loops a preview of `songId`; `callBack` once it plays. Previews play only while `mayPreview`
    // says so (the home screens): one asked for outside them is not fetched, and one that arrives
    // once a run is being prepared, or after a stop or a newer preview, is dropped.
    void PlayAuditionMusic(int songId, FloatCallBack progressCallBack = {}, CallBack callBack = {});
    // Stops the preview, and any preview still on its way.
    void StopAudionMusic();
    void Play(float pitch);
    // Once per running frame: the run's music should be at `musicSeconds` at this frame's time
    // (negative: it starts when the clock reaches 0). The mixer keeps it there.
    void FollowClock(double musicSeconds, float pitch);
    void Pause();
    void Stop();
    void PlayAudio(const std::string& audio);
    // Applies the save record's music setting to the music and preview sources.
    void RefreshMusicSetting();

    float PlayingTime() const;
    void SetPlayingTime(float seconds);
    bool IsAudioPlaying() const;
    int ClipLength() const { return clipLength_; }
    // The text of the last failed song fetch (for diagnostics).
    const std::string& LastFailText() const { return lastFailText_; }   // the detail, for the log
    static constexpr const char* NetworkFailTip = "网络连接失败，请检查网络后重试";
    static constexpr const char* BadSongTip = "歌曲文件有误，请稍后重试";

    // Whether a preview may play now (no run being prepared or played); the run controller sets
    // it when it is created. Unset: always.
    std::function<bool()> mayPreview;

    engine::Handle<engine::AudioSource> bgmAudioSource;   // preview source
    engine::Handle<engine::AudioSource> audioSource;      // music source of a run
    engine::Handle<engine::AudioSource> clipSource;
    engine::Handle<engine::AudioSource> soundSource;
    std::map<std::string, std::shared_ptr<engine::AudioClip>> clipDic;
    int32_t LastAudioID = -1;        // the music source's song
    int32_t auditionAudioID = -1;    // the preview source's song
    std::shared_ptr<engine::AudioClip> lastAudioClip;

private:
    // Frees `old` unless it is `keep` or the other source still plays it.
    void FreeClip(const std::shared_ptr<engine::AudioClip>& old, const std::shared_ptr<engine::AudioClip>& keep);
    void ShowTip(const std::string& text);
    // Logs why a song could not be had and tells the player in the game's words.
    void SongFailed(int songId, const std::string& text, bool network);
    int clipLength_ = 0;
    int previewTicket_ = 0;   // the preview asked for last; a stop moves it on
    std::string lastFailText_;
};
