#pragma once
// What the three parts of the web layer share: the main-thread pump (Web.cpp), the worker that
// reads local files and decodes bodies (WebWorker.cpp), and the transfers (WebTransfers.cpp
// through libcurl on its own thread; WebFetch.cpp through the browser's fetch in a page).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/web/WebRequest.h"

namespace engine {
class AudioClip;
class AssetBundle;
class AssetBundleManifest;
class TempFile;

namespace detail {

// What the main thread and the web threads share about one request.
struct WebTransfer {
    std::string address;   // the remote URL, or the local path
    bool local = false;
    WebRequest::Kind kind = WebRequest::Kind::Bytes;
    long timeoutMs = 0;
    std::string saveTo;
    uint64_t maxBytes = 0;
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> total{0};   // 0 while unknown
    // For a headless run's lockstep: the frame that sent it, the order of sending, and whether its
    // result waits for the pump.
    int askedFrame = 0;
    uint64_t order = 0;
    std::atomic<bool> answered{false};
};

struct WebResult {
    std::shared_ptr<WebTransfer> transfer;
    bool failed = false;
    std::string error;
    long responseCode = 0;
    std::string body;
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<AssetBundle> bundle;
    std::shared_ptr<AssetBundleManifest> manifest;
    std::string contentError;
};

// Work for the worker thread: read a local file and/or convert a body.
struct WebJob {
    std::shared_ptr<WebTransfer> transfer;
    bool haveBody = false;
    std::string body;
    long responseCode = 200;
    std::shared_ptr<TempFile> saved;   // the body streamed beside saveTo, when it is set
};

struct WebCore {
    std::mutex m;
    // Transfers.
    bool netStop = false;
    std::vector<std::shared_ptr<WebTransfer>> toAdd;
    std::shared_ptr<const std::string> caBlob;   // extra CA (with the system bundle), or null
    // Worker thread.
    std::thread worker;
    std::condition_variable workCv;
    std::deque<WebJob> jobs;
    bool workerStop = false;
    // Finished work, waiting for Pump.
    std::vector<WebResult> results;
    std::condition_variable resultCv;   // a result was posted
    uint64_t sent = 0;                  // requests sent so far (main thread)
    // Main thread only.
    std::unordered_map<const WebTransfer*, WebRequest*> live;
    bool pumping = false;
};

// Never destroyed: the web threads may still run while the process exits without Shutdown.
WebCore& Core();
void PostResult(WebCore& c, WebResult r);
std::string TooLarge(uint64_t limit);
std::string ReadLocalFile(const std::string& path, std::string* out, uint64_t limit);

// The worker (WebWorker.cpp).
void StartWorker(WebCore& c);
void QueueJob(WebCore& c, WebJob job);
void StopWorker(WebCore& c);

// A finished download: plain bodies go straight to the pump, the others (decoding, saving)
// to the worker, so other transfers keep moving.
void DeliverBody(WebCore& c, const std::shared_ptr<WebTransfer>& t, std::string body, long status,
                 std::shared_ptr<TempFile> saved);

// The transfers (WebTransfers.cpp or WebFetch.cpp). Main thread.
void StartTransfer(WebCore& c, const std::shared_ptr<WebTransfer>& t);
void CancelTransfer(WebCore& c, WebTransfer& t);   // t.cancel is already set
void StopTransfers(WebCore& c);
// The CA bundle the transfers use with `extra` added ("" when the transfers do not take one).
std::string CombinedCA(const std::string& extra);

}  // namespace detail
}  // namespace engine
