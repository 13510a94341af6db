// The web layer's worker thread: reads local files and turns bodies into clips and bundles,
// then stores them where asked. It never calls game code or the log.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/FileUtil.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/web/AssetBundle.h"
#include "engine/web/WebCore.h"

namespace engine::detail {
namespace {

using Kind = WebRequest::Kind;

std::string FileNameStem(const std::string& address) {
    std::string s = address.substr(0, address.find_first_of("?#"));
    size_t slash = s.find_last_of('/');
    if (slash != std::string::npos) s = s.substr(slash + 1);
    size_t dot = s.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
}

// Turns a body into the kind of result asked for.
void Convert(WebResult& r, Kind kind, std::string body, const std::atomic<bool>& cancel) {
    switch (kind) {
    case Kind::Bytes:
    case Kind::Text:
        r.body = std::move(body);
        break;
    case Kind::AudioClip:
        // Once, here on the worker, at the device's rate (the mixer's interpolation would dull and
        // alias a 44.1 kHz song played at 48 kHz); shipped songs already are.
        r.clip = AudioClip::DecodeSong(body, FileNameStem(r.transfer->address), Audio::kOutputRate, &r.contentError,
                                       &cancel);
        break;
    case Kind::AssetBundle:
        r.bundle = AssetBundle::LoadFromMemory(std::move(body), &r.contentError);
        break;
    case Kind::Manifest:
        if (auto bundle = AssetBundle::LoadFromMemory(std::move(body), &r.contentError))
            r.manifest = bundle->LoadManifest(&r.contentError);
        break;
    }
}

// VELMORA_WORKER_DELAY_MS: every job waits this long first, a slow or busy machine for tests of
// what must not depend on the machine's speed.
int JobDelayMs() {
    const char* v = std::getenv("VELMORA_WORKER_DELAY_MS");
    return v ? std::clamp(std::atoi(v), 0, 5000) : 0;
}

void WorkerMain() {
    WebCore& c = Core();
    static const int delayMs = JobDelayMs();
    for (;;) {
        WebJob job;
        {
            std::unique_lock<std::mutex> lock(c.m);
            c.workCv.wait(lock, [&] { return c.workerStop || !c.jobs.empty(); });
            if (c.workerStop) return;
            job = std::move(c.jobs.front());
            c.jobs.pop_front();
        }
        if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        WebTransfer& t = *job.transfer;
        if (t.cancel) continue;
        WebResult r;
        r.transfer = job.transfer;
        if (!job.haveBody) {
            std::string why = ReadLocalFile(t.address, &job.body, t.maxBytes);
            if (!why.empty()) {
                r.failed = true;
                r.error = "cannot read file " + t.address + ": " + why;
                PostResult(c, std::move(r));
                continue;
            }
            t.total = job.body.size();
            t.received = job.body.size();
        }
        r.responseCode = job.responseCode;
        std::string body = t.saveTo.empty() || job.saved ? std::string() : job.body;
        Convert(r, t.kind, std::move(job.body), t.cancel);
        if (t.cancel) continue;   // dropped here, so the main thread never frees it
        if (!t.saveTo.empty()) {
            // Only a body of the kind asked for replaces the stored file.
            bool usable = t.kind == Kind::Bytes || t.kind == Kind::Text ||
                          (t.kind == Kind::AudioClip && r.clip) || (t.kind == Kind::AssetBundle && r.bundle) ||
                          (t.kind == Kind::Manifest && r.manifest);
            std::string why;
            bool stored = !usable;
            if (usable) {
                size_t slash = t.saveTo.find_last_of('/');
                if (slash != std::string::npos && slash > 0) MakeDirectories(t.saveTo.substr(0, slash));
                stored = job.saved ? job.saved->Commit(true, &why) : AtomicWriteFile(t.saveTo, body, &why);
            }
            job.saved.reset();   // removes what was not committed
            if (!stored) {
                WebResult failed;
                failed.transfer = job.transfer;
                failed.responseCode = r.responseCode;
                failed.failed = true;
                failed.error = "cannot write " + t.saveTo + ": " + why;
                PostResult(c, std::move(failed));
                continue;
            }
        }
        PostResult(c, std::move(r));
    }
}

}  // namespace

void StartWorker(WebCore& c) {
    if (c.worker.joinable()) return;
    c.workerStop = false;
    c.worker = std::thread(WorkerMain);
}

void QueueJob(WebCore& c, WebJob job) {
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.jobs.push_back(std::move(job));
    }
    c.workCv.notify_one();
}

void StopWorker(WebCore& c) {
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.workerStop = true;
    }
    c.workCv.notify_all();
    if (c.worker.joinable()) c.worker.join();
}

void DeliverBody(WebCore& c, const std::shared_ptr<WebTransfer>& t, std::string body, long status,
                 std::shared_ptr<TempFile> saved) {
    bool plain = (t->kind == Kind::Bytes || t->kind == Kind::Text) && t->saveTo.empty();
    if (plain) {
        WebResult r;
        r.transfer = t;
        r.responseCode = status;
        r.body = std::move(body);
        PostResult(c, std::move(r));
        return;
    }
    WebJob job;
    job.transfer = t;
    job.haveBody = true;
    job.body = std::move(body);
    job.responseCode = status;
    job.saved = std::move(saved);
    QueueJob(c, std::move(job));
}

}  // namespace engine::detail
