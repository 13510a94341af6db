/*
 * Measures how far each tap lands from its nearest beat and turns those errors into an offset
 * stored for the current sound route. Begin opens a round; from then on the registered per-frame
 * Update drives it, advancing the clock, steering the click source, passing presses to Tap and
 * calling EndRound when the beats are over. EndRound stores an accepted result and moves from
 * sound to picture, starts another round, or gives up. Beats, flashes and taps all read one clock,
 * which StartRound zeroes.
 */
#include "gameplay/Calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/MonoUpdateManager.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "gameplay/AudioRoutes.h"

using namespace engine;

namespace {
// Marks a beat without a tap. NaN never equals itself, so readers test with isfinite.
const double kNone = std::numeric_limits<double>::quiet_NaN();

// Works on a copy because it sorts. An even count averages the middle pair: 1, 3, 5, 9 gives 4.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The click track: a short bright tick on every beat, then a little silence.
std::shared_ptr<AudioClip> ClickTrack() {
    constexpr int rate = 48000;
    const double length = Calibration::Lead + Calibration::Period * Calibration::Beats + 0.5;
    std::vector<int16_t> pcm(size_t(length * rate), 0);
    for (int b = 0; b < Calibration::Beats; ++b) {
        size_t start = size_t(std::lround((Calibration::Lead + Calibration::Period * b) * rate));
        // Each tick is 960 samples, 20 ms, by which time the decay is down to about 3%.
        for (int i = 0; i < rate / 50 && start + size_t(i) < pcm.size(); ++i) {
            double t = double(i) / rate;
            pcm[start + size_t(i)] = int16_t(14000 * std::exp(-t * 180) * std::sin(2 * M_PI * 1760 * t));
        }
    }
    return AudioClip::Create("CalibrationClicks", rate, 1, std::move(pcm));
}

// A press that a button of the screen took is that button's, not a beat.
bool OnButton(int pointerId) {
    // The pressed object may be a child of the button, so its parents are searched too.
    for (SceneObject* o = EventSystem::PressedThisFrame(pointerId); o; o = o->parent())
        if (o->GetComponent<Button>()) return true;
    return false;
}
}  // namespace

// Example: 60, 65, 70, 70, 75, 80, 200 has median 70 and median deviation 5, so the limit is 15
// and 200 drops out. The other six average 70 with a spread of about 6.5, which is accepted.
Calibration::Result Calibration::Evaluate(std::vector<double> errorsMs) {
    Result r;
    errorsMs.erase(std::remove_if(errorsMs.begin(), errorsMs.end(), [](double e) { return !std::isfinite(e); }),
                   errorsMs.end());
    if (errorsMs.empty()) return r;
    double median = Median(errorsMs);
    std::vector<double> dev;
    for (double e : errorsMs) dev.push_back(std::fabs(e - median));
    double limit = 3 * Median(dev);
    std::vector<double> kept;
    // The limit is 0 when over half the errors are equal; <= still keeps those, where < would keep
    // none.
    for (double e : errorsMs)
        if (std::fabs(e - median) <= limit) kept.push_back(e);
    double sum = 0;
    for (double e : kept) sum += e;
    r.used = int(kept.size());
    r.offsetMs = r.used ? sum / r.used : 0;
    double sq = 0;
    for (double e : kept) sq += (e - r.offsetMs) * (e - r.offsetMs);
    r.spreadMs = r.used ? std::sqrt(sq / r.used) : 0;
    r.accepted = r.used >= MinTaps && r.spreadMs < MaxSpreadMs;
    return r;
}

void Calibration::Init() {
    // Checks Exists first so that a late callback does not reach for an instance that is gone.
    update_ = CallBack([] {
        if (Calibration::Exists()) Calibration::Instance().Update();
    });
    MonoUpdateManager::RegisterUpdate(update_);
}

void Calibration::Dispose() {
    MonoUpdateManager::RemoveUpdate(update_);
    if (AudioSource* src = clicks_.Get()) src->Stop();
}

AudioSource* Calibration::Clicks() {
    if (AudioSource* src = clicks_.Get()) return src;
    SceneObject* obj = SceneObject::Create("CalibrationClicks");
    auto* src = obj->AddComponent<AudioSource>();
    src->SetClip(ClickTrack());
    clicks_ = src;
    return src;
}

void Calibration::Begin(Kind k) {
    kind = k;
    finished_ = false;
    attempts_ = 0;
    status_.clear();
    StartRound();
}

// Leaves status_ alone, so the last outcome stays readable during the new round. The clicks start
// from Update, not here.
void Calibration::StartRound() {
    running_ = true;
    ++round_;
    ++attempts_;
    clock_ = 0;
    taps_.assign(Beats, kNone);
    if (AudioSource* src = Clicks()) {
        src->Stop();
        src->SetLoop(false);
    }
}

void Calibration::Cancel() {
    running_ = false;
    if (AudioSource* src = clicks_.Get()) src->Stop();
}

int Calibration::BeatsTapped() const {
    return int(std::count_if(taps_.begin(), taps_.end(), [](double e) { return std::isfinite(e); }));
}

int Calibration::BeatsPlayed() const {
    if (clock_ < Lead) return 0;
    // Capped because the clock runs on for a period after the last beat.
    return std::min(Beats, int((clock_ - Lead) / Period) + 1);
}

bool Calibration::FlashOn() const {
    if (!running_ || kind != Kind::Visual || clock_ < Lead) return false;
    int beat = int((clock_ - Lead) / Period);
    return beat < Beats && clock_ - BeatTime(beat) < FlashSeconds;
}

// Rounding to the nearest beat keeps errors within 300 ms either way: a tap at 2.27 s belongs to
// beat 2 (2.2 s), error +0.07 s. The first tap on a beat wins.
void Calibration::Tap(double lagSeconds) {
    double at = clock_ - lagSeconds;
    int beat = int(std::lround((at - Lead) / Period));
    if (beat < 0 || beat >= Beats || std::isfinite(taps_[size_t(beat)])) return;
    taps_[size_t(beat)] = at - BeatTime(beat);
}

void Calibration::Update() {
    if (!running_) return;
    double dt = Time::deltaTime;
    if (!(dt > 0) || dt > 1) return;   // away: the round waits
    clock_ += dt;
    // Sound test: the clicks follow the test's clock to the sample; the picture test is silent.
    if (AudioSource* src = clicks_.Get()) {
        if (kind == Kind::Audio)
            src->FollowClock(clock_);
        else if (src->isPlaying() || src->following())
            src->Stop();
    }
    // Clamped to this frame's step, so an event is never dated after now or before the frame's
    // span.
    auto lagOf = [&](double eventTime) { return std::clamp(Time::time - eventTime, 0.0, dt); };
    for (const Touch& t : Input::touches())
        if (t.phase == TouchPhase::Began && !OnButton(t.fingerId)) Tap(lagOf(t.time));
    // Skipped when the mouse already simulates touches, or one click would count twice.
    if (!Input::simulateTouchWithMouse && Input::GetMouseButtonDown(0) && !OnButton(-1)) Tap(0);
    if (Input::GetKeyDown(Key::Space)) Tap(lagOf(Input::GetKeyTime(Key::Space)));
    // The extra period leaves room for a late tap on the last beat.
    if (clock_ > BeatTime(Beats - 1) + Period) EndRound();
}

void Calibration::EndRound() {
    running_ = false;
    if (AudioSource* src = clicks_.Get()) src->Stop();
    std::vector<double> counted;
    // Untapped beats stay NaN through the scaling and Evaluate removes them.
    for (int b = Dropped; b < Beats; ++b) counted.push_back(taps_[size_t(b)] * 1000);
    last_ = Evaluate(counted);
    const char* what = kind == Kind::Audio ? "audio" : "visual";
    std::string route = AudioRoutes::Current();
    char line[200];
    if (last_.accepted) {
        // Avoids printing "-0.0"; the stored offset keeps its exact value.
        double shown = std::fabs(last_.offsetMs) < 0.05 ? 0 : last_.offsetMs;
        std::snprintf(line, sizeof line, "calibration: %s offset %+.1f ms on %s", what, shown, route.c_str());
        Log::Info(line);
        if (kind == Kind::Audio) AudioRoutes::SetAudio(route, last_.offsetMs);
        else AudioRoutes::SetVisual(route, last_.offsetMs);
        std::snprintf(line, sizeof line, "%s %+.1f ms", kind == Kind::Audio ? "声音延迟" : "画面延迟", shown);
        status_ = line;
        if (kind == Kind::Audio) {
            // The picture test gets its own count of attempts.
            kind = Kind::Visual;
            attempts_ = 0;
            StartRound();
            status_ = line;
        } else {
            finished_ = true;
        }
        return;
    }
    std::snprintf(line, sizeof line, "calibration: %s taps spread %.1f ms over %d taps, asking again", what,
                  last_.spreadMs, last_.used);
    Log::Info(line);
    // Giving up stores nothing for this test, and a failed sound test also ends the run before the
    // picture test.
    if (attempts_ >= MaxRounds) {
        Log::Info(std::string("calibration: ") + what + " offset not set, the taps never settled");
        status_ = "校准未完成";
        finished_ = true;
        return;
    }
    status_ = "节拍不稳，再来一次";
    StartRound();
}
