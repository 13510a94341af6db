/*
 * Drives four audio sources: one for a run's song, one for the looping preview and two for
 * effects. Songs are fetched through AssetBundleManager with callbacks, so LoadAudio and
 * PlayAuditionMusic may return before the clip is there, and the callbacks put it on their source.
 * Both song sources can hold the same clip, which is why the other source is looked at before a
 * clip is destroyed. Init has to fill the handles first; the playback calls do nothing where a
 * handle gives null.
 */
#include "gameplay/AudioManager.h"

#include "core/Common.h"
#include "core/MessageManager.h"
#include "core/StringFormat.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "services/AssetBundleManager.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

using engine::AudioClip;
using engine::AudioSource;

void AudioManager::Init() {
    bgmAudioSource = Common::AuditionClipSource();
    audioSource = Common::BGAudioSource();
    clipSource = Common::ClipAudioSource();
    soundSource = Common::AudioClipSource();
    clipDic.clear();
}

void AudioManager::ShowTip(const std::string& text) {
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    MessageManager::BroadMessage("OnHandleTipMessage", text);
}

void AudioManager::SongFailed(int songId, const std::string& text, bool network) {
    // The details are for the log; the player reads what went wrong in the game's own words.
    lastFailText_ = text;
    engine::Log::Error(Format("the song {0} could not be loaded: ", songId) + text);
    ShowTip(network ? NetworkFailTip : BadSongTip);
}

namespace {
bool NetworkFailed() {
    return AssetBundleManager::Instance().LastSongFailure() == AssetBundleManager::SongFailure::Network;
}
}  // namespace

void AudioManager::FreeClip(const std::shared_ptr<AudioClip>& old, const std::shared_ptr<AudioClip>& keep) {
    if (!old || old == keep) return;
    // The request cache hands the same clip to a preview and a run of one song.
    AudioSource* music = audioSource.Get();
    AudioSource* preview = bgmAudioSource.Get();
    // Counts the sources that hold the old clip. With both on it the sum is 2 and the clip stays,
    // since the other source would lose its samples; with 1 the source about to take a new clip is
    // the sole holder.
    int holders = (music && music->clip() == old) + (preview && preview->clip() == old);
    if (holders > 1) return;
    old->Destroy();
}

void AudioManager::LoadAudio(int _id, IntCallBack _success, CallBack _failCallBack) {
    AssetBundleManager::Instance().DownLoadSong(
        _id,
        AudioClipCallBack([this, _id, _success](std::shared_ptr<AudioClip> clip) {
            AudioSource* music = audioSource.Get();
            // The old clip is reached through the source, so it has to be freed before SetClip
            // replaces it. A reload of the same id skips this.
            if (LastAudioID != _id && music) FreeClip(music->clip(), clip);
            lastAudioClip = clip;
            LastAudioID = _id;
            if (music) music->SetClip(clip);
            if (_success) _success(_id);
            UIPanelManager::Instance().ClosePanel(PanelType::DownLoadPanel);
        }),
        FloatCallBack([](float p) { MessageManager::BroadMessage("OnHandleDownLoad", p); }),
        StringCallBack([this, _id, _failCallBack](std::string text) {
            // Read before `_failCallBack` runs, because that callback may start another fetch and
            // change what LastSongFailure tells.
            bool network = NetworkFailed();
            lastFailText_ = text;
            if (_failCallBack) _failCallBack();
            UIPanelManager::Instance().ClosePanel(PanelType::DownLoadPanel);
            SongFailed(_id, text, network);
        }));
}

void AudioManager::PlayAuditionMusic(int songId, FloatCallBack progressCallBack, CallBack callBack) {
    if (mayPreview && !mayPreview()) return;
    AudioSource* preview = bgmAudioSource.Get();
    // The same song, still loaded on the preview source, starts again from sample 0 without a
    // fetch; `callBack` runs at once and `progressCallBack` not at all.
    if (preview && auditionAudioID == songId && preview->clip() && preview->clip()->loaded()) {
        preview->Stop();
        preview->SetLoop(true);
        preview->SetTimeSamples(0);
        RefreshMusicSetting();
        preview->Play();
        if (callBack) callBack();
        return;
    }
    // Each fetch takes its own number: if song A got 4 and song B then 5, A arrives with 4 against
    // 5 and is dropped. StopAudionMusic moves the count to 6, so B would be dropped as well.
    int ticket = ++previewTicket_;
    AssetBundleManager::Instance().DownLoadSong(
        songId,
        AudioClipCallBack([this, songId, callBack, ticket](std::shared_ptr<AudioClip> clip) {
            AudioSource* src = bgmAudioSource.Get();
            if (!src) return;
            FreeClip(src->clip(), clip);
            lastAudioClip = clip;
            src->Stop();
            if (ticket != previewTicket_ || (mayPreview && !mayPreview())) {
                // Stopped or replaced meanwhile, or a run is on its way and owns the sound now.
                // The dropped song's samples are not kept in memory (the request cache would hold
                // them); a later preview reads the device copy again.
                AudioSource* music = audioSource.Get();
                // The music source may hold this very clip, and destroying it then would take the
                // run's song away.
                if (clip && !(music && music->clip() == clip)) clip->Destroy();
                return;
            }
            auditionAudioID = songId;
            src->SetClip(clip);
            src->SetLoop(true);
            RefreshMusicSetting();
            src->Play();
            if (callBack) callBack();
        }),
        FloatCallBack([progressCallBack](float p) {
            if (progressCallBack) progressCallBack(p);
        }),
        StringCallBack([this, songId](std::string text) { SongFailed(songId, text, NetworkFailed()); }));
}

void AudioManager::StopAudionMusic() {
    ++previewTicket_;   // a preview still on its way stays silent
    if (AudioSource* src = bgmAudioSource.Get()) src->Stop();
}

void AudioManager::RefreshMusicSetting() {
    // Any stored value other than 1 mutes, the same rule PlayAudio uses for effects.
    bool mute = UserDataManager::Instance().Music() != 1;
    if (AudioSource* src = audioSource.Get()) src->SetMute(mute);
    if (AudioSource* src = bgmAudioSource.Get()) src->SetMute(mute);
}

void AudioManager::Play(float pitch) {
    AudioSource* src = audioSource.Get();
    if (!src) return;
    src->SetLoop(false);
    src->SetPitch(pitch);
    RefreshMusicSetting();
    src->Play();
}

void AudioManager::FollowClock(double musicSeconds, float pitch) {
    AudioSource* src = audioSource.Get();
    if (!src) return;
    // Loop, pitch and mute are set up only while the source is not yet following; later frames
    // just pass the new time.
    if (!src->following()) {
        src->SetLoop(false);
        src->SetPitch(pitch);
        RefreshMusicSetting();
    }
    src->FollowClock(musicSeconds);
}

void AudioManager::Pause() {
    if (AudioSource* src = audioSource.Get()) src->Pause();
}

void AudioManager::Stop() {
    AudioSource* src = audioSource.Get();
    if (!src) return;
    src->Stop();
    // Pitch and volume go back to 1 so that the next song does not start with this run's values.
    src->SetPitch(1);
    src->SetVolume(1);
}

void AudioManager::PlayAudio(const std::string& audio) {
    // Only a stored 1 is on: a damaged value shows "off" on the settings screens and is obeyed so.
    if (UserDataManager::Instance().Sound() != 1) return;
    std::shared_ptr<AudioClip> clip;
    if (auto it = clipDic.find(audio); it != clipDic.end()) clip = it->second;
    if (!clip) clip = AudioClip::LoadResource(Format("Audio/{0}", audio));
    if (!clip) {
        engine::Log::Error("the audio clip is not exist: " + audio);
        return;
    }
    AudioSource* first = clipSource.Get();
    // The first effect source is taken while it is idle; otherwise the effect goes to the second
    // one, whether that is busy or not.
    AudioSource* target = first && !first->isPlaying() ? first : soundSource.Get();
    if (target) target->PlayOneShot(clip);
}

float AudioManager::PlayingTime() const {
    AudioSource* src = audioSource.Get();
    return src ? src->time() : 0;
}
void AudioManager::SetPlayingTime(float seconds) {
    if (AudioSource* src = audioSource.Get()) src->SetTime(seconds);
}
bool AudioManager::IsAudioPlaying() const {
    AudioSource* src = audioSource.Get();
    return src && src->isPlaying();
}
