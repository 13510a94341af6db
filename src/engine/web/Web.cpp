/*
 * Starts web requests on the main thread and hands their results back there. Send makes a
 * WebTransfer, lists it in the core's `live` table and passes it on as a local file job or a
 * network transfer. Answers arrive through PostResult under the core's mutex; Pump takes them out,
 * copies them into their requests, runs the callbacks and drops finished entries. Abort and the
 * destructor remove a request from `live`, so a late answer finds no one. Shutdown stops the
 * transfers and the worker before it empties the shared lists.
 */
#include "engine/web/Web.h"

#include "engine/GlobalResets.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/AsyncWork.h"
#include "engine/Engine.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/web/WebCore.h"
#include "engine/web/WebRequest.h"

// The main-thread side of the web layer: requests start here, and Pump hands finished ones back.
namespace engine {
namespace detail {

// Never deleted, so it is still there for a WebRequest destroyed during static destruction, whose
// destructor may reach it through Detach.
WebCore& Core() {
    static WebCore* c = new WebCore;
    return *c;
}

// `answered` is set under the lock together with the push, because WaitForResults tests it under
// the same lock. The notify comes after the unlock, so a woken waiter need not block on the mutex
// again.
void PostResult(WebCore& c, WebResult r) {
    {
        std::lock_guard<std::mutex> lock(c.m);
        r.transfer->answered = true;
        c.results.push_back(std::move(r));
    }
    c.resultCv.notify_all();
}

std::string TooLarge(uint64_t limit) { return "the response is larger than " + std::to_string(limit) + " bytes"; }

// Returns the reason for a failure, or an empty string on success; `out` is written only on
// success.
std::string ReadLocalFile(const std::string& path, std::string* out, uint64_t limit) {
    std::string why;
    auto bytes = ReadFile(path, limit, &why);
    if (!bytes) return why;
    *out = std::move(*bytes);
    return "";
}

}  // namespace detail

using namespace detail;
using Kind = WebRequest::Kind;

namespace {
// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool IsPrefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
}  // namespace

// Main-thread plumbing that reaches into WebRequest.
struct WebAccess {
    // Stores the outcome without calling onDone; Pump does that once all results are in place. A
    // failed request keeps the progress it last showed.
    static void Apply(WebRequest& q, WebResult& r) {
        q.responseCode_ = r.responseCode;
        q.body_ = std::move(r.body);
        q.clip_ = std::move(r.clip);
        q.bundle_ = std::move(r.bundle);
        q.manifest_ = std::move(r.manifest);
        q.contentError_ = std::move(r.contentError);
        if (!r.failed) q.progress_ = 1;
        q.received_ = r.transfer->received;
        q.Finish(r.failed, std::move(r.error));
    }
    static void UpdateProgress(WebRequest& q) {
        if (q.done_ || !q.transfer_) return;
        // Read once, so that received_ and progress_ come from the same reading. An unknown total
        // of 0 shows as progress 0; 50 of 200 bytes shows as 0.25.
        uint64_t got = q.transfer_->received, total = q.transfer_->total;
        q.received_ = got;
        q.progress_ = total > 0 ? float(std::min(got, total)) / float(total) : 0.f;
    }
    static void Start(WebRequest& q) {
        WebCore& c = Core();
        auto t = std::make_shared<WebTransfer>();
        t->kind = q.kind_;
        t->saveTo = q.saveTo;
        t->maxBytes = q.maxBytes ? q.maxBytes : WebRequest::DefaultLimit(q.kind_);
        // Seconds become milliseconds: 2.5 gives 2500, and 0.0001 is raised to 1. Zero, negative,
        // infinite or NaN values leave the transfer's own timeoutMs in place.
        if (q.timeout > 0 && std::isfinite(q.timeout))
            t->timeoutMs = long(std::clamp(double(q.timeout) * 1000.0, 1.0, 1e9));
        t->askedFrame = Time::frameCount;
        t->order = c.sent++;
        q.transfer_ = t;
        // Listed before the address is judged, so that a bad address is also answered through Pump
        // and onDone never runs inside Send.
        c.live[t.get()] = &q;
        const std::string& url = q.url_;
        std::string failure;
        if (url.empty()) {
            failure = "empty address";
        } else if (IsPrefix(url, "file://")) {
            t->local = true;
            t->address = url.substr(7);
        } else if (IsPrefix(url, "http://") || IsPrefix(url, "https://")) {
            t->address = url;
        } else if (url.find("://") != std::string::npos) {
            failure = "unsupported address scheme";
        } else {
            t->local = true;
            t->address = url;
        }
        if (!failure.empty()) {
            WebResult r;
            r.transfer = t;
            r.failed = true;
            r.error = failure;
            PostResult(c, std::move(r));
            return;
        }
        StartWorker(c);
        if (t->local) {
            WebJob job;
            job.transfer = t;
            QueueJob(c, std::move(job));
        } else {
            StartTransfer(c, t);
        }
    }
    // Cuts the link between request and transfer in both directions. The entry must leave `live`
    // before the pointer is reset, since that pointer is its key. It does nothing when there is no
    // transfer, so it can be called again.
    static void Detach(WebRequest& q) {
        if (!q.transfer_) return;
        WebCore& c = Core();
        q.transfer_->cancel = true;
        c.live.erase(q.transfer_.get());
        if (!q.transfer_->local) CancelTransfer(c, *q.transfer_);
        q.transfer_.reset();
    }
    static bool Pending(const WebRequest& q) { return !q.doneCalled_; }
    static void CallDone(WebRequest& q) {
        if (q.doneCalled_) return;
        // Set before the call, so a callback that pumps or aborts cannot bring about a second one.
        q.doneCalled_ = true;
        // Moved to a local first: the callback may destroy q, and a function object must not be
        // destroyed while it runs.
        auto cb = std::move(q.onDone);
        if (cb) cb(q);   // may destroy q
    }
    // Ends the request as failed without calling onDone. With transfer_ gone, the later destructor
    // returns early from Detach and leaves the core alone.
    static void ShutDown(WebRequest& q) {
        q.Finish(true, "the web layer shut down");
        q.doneCalled_ = true;
        q.transfer_.reset();
    }
};

// ---- WebRequest ----

uint64_t WebRequest::DefaultLimit(Kind kind) {
    // Bytes and Text share the limit at the end, which a kind not listed here would get as well.
    switch (kind) {
    case Kind::AudioClip: return FileLimit::Song;
    case Kind::AssetBundle:
    case Kind::Manifest: return FileLimit::Bundle;
    case Kind::Bytes:
    case Kind::Text: break;
    }
    return FileLimit::Config;
}

WebRequest::WebRequest(std::string url, Kind kind) : url_(std::move(url)), kind_(kind) {}

WebRequest::~WebRequest() { WebAccess::Detach(*this); }

std::unique_ptr<WebRequest> WebRequest::Get(std::string url, Kind kind) {
    return std::make_unique<WebRequest>(std::move(url), kind);
}

void WebRequest::Send() {
    // A request is sent at most once; further calls do nothing.
    if (sent_) return;
    sent_ = true;
    WebAccess::Start(*this);
}

void WebRequest::Abort() {
    doneCalled_ = true;   // an aborted request calls nothing, even if its result came this frame
    if (done_) return;
    WebAccess::Detach(*this);
    body_.clear();
    Finish(true, "aborted");
}

// Records the outcome only; the callback is left to WebAccess::CallDone.
void WebRequest::Finish(bool failed, std::string error) {
    done_ = true;
    failed_ = failed;
    error_ = std::move(error);
}

// ---- Web ----

void Web::Pump() {
    WebCore& c = Core();
    // A callback that calls Pump returns here at once, so the loops below are never entered twice.
    if (c.pumping) return;
    c.pumping = true;
    std::vector<WebResult> results;
    {
        // Held only while results are sorted out. Callbacks run without it, as one that sends a
        // request with a bad address locks the same mutex in PostResult.
        std::lock_guard<std::mutex> lock(c.m);
        results.swap(c.results);
        if (AsyncWork::Lockstep()) {
            // Only answers due on this frame, in the order they were asked for: which thread
            // finished first must not show.
            auto notDue = std::stable_partition(results.begin(), results.end(),
                                                [](const WebResult& r) { return AsyncWork::Due(r.transfer->askedFrame); });
            // Answers not yet due go back for a later Pump. If orders 3, 1 and 2 arrived and 2 is
            // not due, this call delivers 1, then 3.
            c.results.insert(c.results.begin(), std::make_move_iterator(notDue), std::make_move_iterator(results.end()));
            results.erase(notDue, results.end());
            std::stable_sort(results.begin(), results.end(),
                             [](const WebResult& a, const WebResult& b) { return a.transfer->order < b.transfer->order; });
        }
    }
    // These pointers serve as lookup keys. `results` still holds the transfers, so a request
    // started in a callback cannot get the address of one of them.
    std::vector<const WebTransfer*> finished;
    for (WebResult& r : results) {
        auto it = c.live.find(r.transfer.get());
        if (it == c.live.end()) continue;   // aborted or destroyed meanwhile
        WebRequest& q = *it->second;
        WebAccess::Apply(q, r);
        finished.push_back(r.transfer.get());
    }
    // In lockstep a transfer's progress would tell the machine's speed: it shows at its answer.
    if (!AsyncWork::Lockstep())
        for (auto& [t, q] : c.live) WebAccess::UpdateProgress(*q);
    // Callbacks last: each may start, abort or destroy requests, so look every one up afresh.
    for (const WebTransfer* t : finished) {
        auto it = c.live.find(t);
        if (it == c.live.end()) continue;
        WebRequest* q = it->second;
        // A request aborted by an earlier callback after its result was applied is still listed,
        // but is no longer pending.
        if (WebAccess::Pending(*q)) WebAccess::CallDone(*q);
    }
    // Finished requests no longer need their place among the live ones.
    for (auto it = c.live.begin(); it != c.live.end();) {
        if (it->second->isDone()) {
            // Saved before the erase makes the iterator invalid. Resetting transfer_ then lets the
            // request's destructor skip Detach's work.
            WebRequest* q = it->second;
            it = c.live.erase(it);
            q->transfer_.reset();
        } else {
            ++it;
        }
    }
    c.pumping = false;
}

bool Web::SetExtraCA(const std::string& path) {
    WebCore& c = Core();
    // Replaces the pointer under the lock and leaves the old text unchanged, so a holder of the
    // old pointer still reads a whole blob.
    auto set = [&](std::shared_ptr<const std::string> blob) {
        std::lock_guard<std::mutex> lock(c.m);
        c.caBlob = std::move(blob);
    };
    if (path.empty()) {
        set(nullptr);
        return true;
    }
    std::string extra;
    std::string why = ReadLocalFile(path, &extra, FileLimit::Any);
    // Looks only for the PEM header and does not parse the certificate. On any failure the blob is
    // cleared, so an earlier extra CA does not stay in force.
    if (why.empty() && extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        why = "no certificate in it";
    if (!why.empty()) {
        set(nullptr);
        Log::Error("web: cannot use the CA file " + path + ": " + why);
        return false;
    }
    std::string combined = CombinedCA(extra);
    set(std::make_shared<const std::string>(std::move(combined)));
    return true;
}

void Web::Shutdown() {
    WebCore& c = Core();
    // Both are stopped before the lists are emptied, so that they do not add to them afterwards.
    StopTransfers(c);
    StopWorker(c);
    // Swapped out under the lock but destroyed at the end of the function, so freeing large bodies
    // does not hold the mutex.
    std::vector<WebResult> dropped;
    {
        std::lock_guard<std::mutex> lock(c.m);
        dropped.swap(c.results);
        c.jobs.clear();
        c.toAdd.clear();
    }
    auto live = std::move(c.live);
    c.live.clear();
    for (auto& [t, q] : live) WebAccess::ShutDown(*q);
}

namespace {
// Lockstep: every request sent so far has its result posted (or time ran out).
bool WaitForResults(double deadline) {
    WebCore& c = Core();
    std::unique_lock<std::mutex> lock(c.m);
    for (;;) {
        // With no live requests this is true at once. Finished requests count as ready as well as
        // those whose answer waits for Pump.
        bool ready = std::all_of(c.live.begin(), c.live.end(),
                                 [](const auto& e) { return e.second->isDone() || e.first->answered; });
        if (ready) return true;
        const double left = deadline - Engine::realTime();
        if (left <= 0) return false;
        // Sleeps at most 0.05 s at a time, so the deadline is checked against Engine::realTime
        // again: 0.12 s left means waits of about 0.05, 0.05 and 0.02. The mutex is released
        // during each wait.
        c.resultCv.wait_for(lock, std::chrono::duration<double>(std::min(left, 0.05)));
    }
}
const AsyncWait kWait{WaitForResults};
}  // namespace

int Web::ActiveCount() {
    int n = 0;
    for (auto& [t, q] : Core().live)
        if (!q->isDone()) ++n;
    return n;
}

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::Services, [] { engine::Web::Shutdown(); }};
}  // namespace
