#pragma once
// The stand-in SDKs draw their own dialogs, cards and banners above the game, as a phone SDK's own
// activity would: each on a canvas of its own at a sorting order above the game's three layers.
// Both also answer on a later frame through `SdkCalls`. Main thread only.
#include <deque>
#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace platform {

// An SDK's answers, run on the main thread on a later frame, never inside the call that caused them.
// The queue lives in the SDK, so a queued answer holds its SDK weakly: a strong hold would keep
// the SDK, and every callback still queued, alive for good once the game drops it.
class SdkCalls {
public:
    void Later(double delaySeconds, std::function<void()> run) { queue_.push_back({now_ + delaySeconds, std::move(run)}); }
    void Advance(double seconds) { now_ += seconds; }
    // Runs what is due; what those calls queue waits for a later frame. The caller keeps the SDK
    // alive meanwhile: a call may install another SDK.
    void RunDue();

private:
    struct Due {
        double at;
        std::function<void()> run;
    };
    double now_ = 0;
    std::deque<Due> queue_;
};

// The SDK's overlay canvas, made on first use and kept in `overlay`; sized like the game's canvases.
engine::SceneObject* SdkOverlay(engine::Handle<engine::SceneObject>& overlay, const char* name, int sortingOrder);

// A view under `parent` from the template at `templatePath`. Without its template the view still
// works as a plain dark sheet, and "the <what> template is missing: <path>" is logged.
engine::SceneObject* SdkView(engine::SceneObject* parent, const std::string& templatePath, const std::string& name,
                             const char* what);

}  // namespace platform
