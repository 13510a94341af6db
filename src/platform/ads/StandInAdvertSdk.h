#pragma once
// Stands in for the advertising mediation SDK on the desktop and in tests. It fakes the network:
// loads answer after `loadSeconds`, adverts are drawn by the stand-in itself on a canvas above
// every layer — a full-screen card with a countdown, then a close button (a rewarded video can be
// skipped early, which leaves its reward unverified), and a banner strip at the bottom.
// Configured by StandInOptions, which the host fills from the settings `adFill` ("all", "none" or
// a list of placement ids whose loads fail), `adShowFails` (placement ids whose show fails),
// `adVideoSeconds` and `adInitFails`. RecordingAdvertSdk also keeps every call and event in order.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/AdvertSdk.h"

namespace ads {

struct StandInOptions {
    bool fillNone = false;                   // adFill "none": every load fails
    std::vector<std::string> failingLoads;   // adFill as a list
    std::vector<std::string> failingShows;   // adShowFails
    float videoSeconds = 5;                  // adVideoSeconds: countdown of a card
    bool initFails = false;                  // adInitFails
    float loadSeconds = 0.25f;               // a load's answer comes this much later
    float eventSeconds = 0;                  // shown/closed/verify events come this much later
};

class StandInAdvertSdk : public AdvertSdk {
public:
    explicit StandInAdvertSdk(StandInOptions options = {});
    ~StandInAdvertSdk() override;

    void Init(const AdConfig& config, std::function<void()> onSuccess, FailedCallBack onFailure) override;
    std::unique_ptr<AdLoader> CreateLoader() override;
    void Update(float unscaledSeconds) override;

    StandInOptions& options();
    // What the card's buttons do (tests and scripts): skip early, or close after the countdown.
    // False when no card is up or the button is not shown.
    bool PressSkip();
    bool PressClose();
    bool CardShown() const;
    bool BannerShown() const;
    // Seconds left on the card's countdown (0 when done or no card).
    float CardSecondsLeft() const;

    struct Core;

protected:
    // Every call and event, as one line ("LoadRewardVideo 947700003", "shown RewardVideo#2").
    virtual void Record(const std::string&) {}

private:
    std::shared_ptr<Core> core_;
};

class RecordingAdvertSdk : public StandInAdvertSdk {
public:
    using StandInAdvertSdk::StandInAdvertSdk;
    const std::vector<std::string>& calls() const { return calls_; }
    // How many recorded lines start with `prefix`.
    int Count(const std::string& prefix) const;
    void Clear() { calls_.clear(); }

protected:
    void Record(const std::string& line) override { calls_.push_back(line); }

private:
    std::vector<std::string> calls_;
};

}  // namespace ads
