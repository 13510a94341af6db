#include "engine/web/Web.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/web/AssetBundle.h"
#include "engine/web/WebRequest.h"

namespace engine {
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
};

}  // namespace detail

using detail::WebTransfer;
using Kind = WebRequest::Kind;

namespace {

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

// A transfer on the web thread.
struct NetTransfer {
    std::shared_ptr<WebTransfer> t;
    CURL* easy = nullptr;
    std::string body;
    bool outOfMemory = false;
    bool tooLarge = false;
    std::string saveError;
    std::shared_ptr<TempFile> saved;
    char errbuf[CURL_ERROR_SIZE] = {0};
};

std::string TooLarge(uint64_t limit) { return "the response is larger than " + std::to_string(limit) + " bytes"; }

struct Core {
    std::mutex m;
    // Web thread.
    std::thread net;
    CURLM* multi = nullptr;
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
    // Main thread only.
    std::unordered_map<const WebTransfer*, WebRequest*> live;
    bool pumping = false;
};

// Never destroyed: the web threads may still run while the process exits without Shutdown.
Core& C() {
    static Core* c = new Core;
    return *c;
}

void PostResult(Core& c, WebResult r) {
    std::lock_guard<std::mutex> lock(c.m);
    c.results.push_back(std::move(r));
}

std::string ReadLocalFile(const std::string& path, std::string* out, uint64_t limit = FileLimit::Any) {
    std::string why;
    auto bytes = ReadFile(path, limit, &why);
    if (!bytes) return why;
    *out = std::move(*bytes);
    return "";
}

std::string FileNameStem(const std::string& address) {
    std::string s = address.substr(0, address.find_first_of("?#"));
    size_t slash = s.find_last_of('/');
    if (slash != std::string::npos) s = s.substr(slash + 1);
    size_t dot = s.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
}

// Turns a body into the kind of result asked for (worker thread).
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

void WorkerMain() {
    Core& c = C();
    for (;;) {
        WebJob job;
        {
            std::unique_lock<std::mutex> lock(c.m);
            c.workCv.wait(lock, [&] { return c.workerStop || !c.jobs.empty(); });
            if (c.workerStop) return;
            job = std::move(c.jobs.front());
            c.jobs.pop_front();
        }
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

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* nt = static_cast<NetTransfer*>(user);
    size_t n = size * count;
    WebTransfer& t = *nt->t;
    if (t.cancel) return 0;
    uint64_t got = t.received;
    if (got + n > t.maxBytes) {   // stop at the limit, whatever the header said
        nt->tooLarge = true;
        return 0;
    }
    try {
        if (got == 0) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(nt->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
                t.total = uint64_t(length);
            if (!t.saveTo.empty()) {
                size_t slash = t.saveTo.find_last_of('/');
                if (slash != std::string::npos && slash > 0) MakeDirectories(t.saveTo.substr(0, slash));
                nt->saved = std::make_shared<TempFile>();
                if (!nt->saved->Create(t.saveTo, &nt->saveError)) {
                    nt->saved.reset();
                    return 0;
                }
            }
        }
        nt->body.append(data, n);
    } catch (const std::bad_alloc&) {
        nt->outOfMemory = true;
        return 0;
    }
    if (nt->saved && !nt->saved->Write(std::string_view(data, n), &nt->saveError)) return 0;
    t.received += n;
    return n;
}

CURL* MakeEasy(NetTransfer& nt, const std::shared_ptr<const std::string>& ca) {
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    nt.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, nt.t->address.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves https (nor turns an address into a plain one).
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ca) {
        curl_blob blob{const_cast<char*>(ca->data()), ca->size(), CURL_BLOB_COPY};
        curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
    }
    // A declared length over the limit is refused before the body.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(nt.t->maxBytes));
    if (nt.t->timeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, nt.t->timeoutMs);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Velmora");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &nt);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nt.errbuf);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &nt);
    return e;
}

void FinishTransfer(Core& c, NetTransfer& nt, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(nt.easy, CURLINFO_RESPONSE_CODE, &status);
    if (nt.t->cancel) return;
    WebResult r;
    r.transfer = nt.t;
    r.responseCode = status;
    if (code != CURLE_OK) {
        r.failed = true;
        if (nt.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            r.error = TooLarge(nt.t->maxBytes);
        else if (nt.outOfMemory)
            r.error = "out of memory for the response";
        else if (!nt.saveError.empty())
            r.error = "cannot write " + nt.t->saveTo + ": " + nt.saveError;
        else if (code == CURLE_UNSUPPORTED_PROTOCOL)
            r.error = "a redirect may only go to https";
        else
            r.error = nt.errbuf[0] ? std::string(nt.errbuf) : std::string(curl_easy_strerror(code));
    } else if (status != 200) {
        r.failed = true;
        r.error = "HTTP " + std::to_string(status);
    }
    if (r.failed) nt.saved.reset();   // a broken download leaves nothing behind
    bool plain = (nt.t->kind == Kind::Bytes || nt.t->kind == Kind::Text) && nt.t->saveTo.empty();
    if (r.failed || plain) {
        if (!r.failed) r.body = std::move(nt.body);
        PostResult(c, std::move(r));
        return;
    }
    // Decoding and saving take long: the worker does them, so other transfers keep moving.
    WebJob job;
    job.transfer = nt.t;
    job.haveBody = true;
    job.body = std::move(nt.body);
    job.responseCode = status;
    job.saved = std::move(nt.saved);
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.jobs.push_back(std::move(job));
    }
    c.workCv.notify_one();
}

void NetMain() {
    Core& c = C();
    std::vector<std::unique_ptr<NetTransfer>> active;
    auto drop = [&](size_t i) {
        curl_multi_remove_handle(c.multi, active[i]->easy);
        curl_easy_cleanup(active[i]->easy);
        active.erase(active.begin() + long(i));
    };
    for (;;) {
        std::vector<std::shared_ptr<WebTransfer>> adds;
        std::shared_ptr<const std::string> ca;
        {
            std::lock_guard<std::mutex> lock(c.m);
            if (c.netStop) break;
            adds.swap(c.toAdd);
            ca = c.caBlob;
        }
        for (auto& t : adds) {
            if (t->cancel) continue;
            auto nt = std::make_unique<NetTransfer>();
            nt->t = t;
            if (!MakeEasy(*nt, ca) || curl_multi_add_handle(c.multi, nt->easy) != CURLM_OK) {
                if (nt->easy) curl_easy_cleanup(nt->easy);
                WebResult r;
                r.transfer = t;
                r.failed = true;
                r.error = "cannot start the request";
                PostResult(c, std::move(r));
                continue;
            }
            active.push_back(std::move(nt));
        }
        for (size_t i = active.size(); i-- > 0;)
            if (active[i]->t->cancel) drop(i);

        int running = 0;
        curl_multi_perform(c.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(c.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            NetTransfer* nt = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &nt);
            CURLcode code = msg->data.result;
            for (size_t i = 0; i < active.size(); ++i)
                if (active[i].get() == nt) {
                    FinishTransfer(c, *nt, code);
                    drop(i);
                    break;
                }
        }
        curl_multi_poll(c.multi, nullptr, 0, 1000, nullptr);
    }
    while (!active.empty()) drop(active.size() - 1);
}

void StartThreads() {
    Core& c = C();
    if (c.net.joinable()) return;
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    c.multi = curl_multi_init();
    c.netStop = false;
    c.workerStop = false;
    c.net = std::thread(NetMain);
    c.worker = std::thread(WorkerMain);
}

bool IsPrefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Main-thread plumbing that reaches into WebRequest.
struct WebAccess {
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
        uint64_t got = q.transfer_->received, total = q.transfer_->total;
        q.received_ = got;
        q.progress_ = total > 0 ? float(std::min(got, total)) / float(total) : 0.f;
    }
    static void Start(WebRequest& q) {
        Core& c = C();
        auto t = std::make_shared<WebTransfer>();
        t->kind = q.kind_;
        t->saveTo = q.saveTo;
        t->maxBytes = q.maxBytes ? q.maxBytes : WebRequest::DefaultLimit(q.kind_);
        if (q.timeout > 0 && std::isfinite(q.timeout))
            t->timeoutMs = long(std::clamp(double(q.timeout) * 1000.0, 1.0, 1e9));
        q.transfer_ = t;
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
        StartThreads();
        if (t->local) {
            WebJob job;
            job.transfer = t;
            {
                std::lock_guard<std::mutex> lock(c.m);
                c.jobs.push_back(std::move(job));
            }
            c.workCv.notify_one();
        } else {
            {
                std::lock_guard<std::mutex> lock(c.m);
                c.toAdd.push_back(t);
            }
            curl_multi_wakeup(c.multi);
        }
    }
    static void Detach(WebRequest& q) {
        if (!q.transfer_) return;
        Core& c = C();
        q.transfer_->cancel = true;
        c.live.erase(q.transfer_.get());
        if (c.multi && !q.transfer_->local) curl_multi_wakeup(c.multi);
        q.transfer_.reset();
    }
    static bool Pending(const WebRequest& q) { return !q.doneCalled_; }
    static void CallDone(WebRequest& q) {
        if (q.doneCalled_) return;
        q.doneCalled_ = true;
        auto cb = std::move(q.onDone);
        if (cb) cb(q);   // may destroy q
    }
    static void ShutDown(WebRequest& q) {
        q.Finish(true, "the web layer shut down");
        q.doneCalled_ = true;
        q.transfer_.reset();
    }
};

// ---- WebRequest ----

uint64_t WebRequest::DefaultLimit(Kind kind) {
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

void WebRequest::Finish(bool failed, std::string error) {
    done_ = true;
    failed_ = failed;
    error_ = std::move(error);
}

// ---- Web ----

void Web::Pump() {
    Core& c = C();
    if (c.pumping) return;
    c.pumping = true;
    std::vector<WebResult> results;
    {
        std::lock_guard<std::mutex> lock(c.m);
        results.swap(c.results);
    }
    std::vector<const WebTransfer*> finished;
    for (WebResult& r : results) {
        auto it = c.live.find(r.transfer.get());
        if (it == c.live.end()) continue;   // aborted or destroyed meanwhile
        WebRequest& q = *it->second;
        WebAccess::Apply(q, r);
        finished.push_back(r.transfer.get());
    }
    for (auto& [t, q] : c.live) WebAccess::UpdateProgress(*q);
    // Callbacks last: each may start, abort or destroy requests, so look every one up afresh.
    for (const WebTransfer* t : finished) {
        auto it = c.live.find(t);
        if (it == c.live.end()) continue;
        WebRequest* q = it->second;
        if (WebAccess::Pending(*q)) WebAccess::CallDone(*q);
    }
    // Finished requests no longer need their place among the live ones.
    for (auto it = c.live.begin(); it != c.live.end();) {
        if (it->second->isDone()) {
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
    Core& c = C();
    auto set = [&](std::shared_ptr<const std::string> blob) {
        std::lock_guard<std::mutex> lock(c.m);
        c.caBlob = std::move(blob);
    };
    if (path.empty()) {
        set(nullptr);
        return true;
    }
    std::string extra;
    std::string why = ReadLocalFile(path, &extra);
    if (why.empty() && extra.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        why = "no certificate in it";
    if (!why.empty()) {
        set(nullptr);
        Log::Error("web: cannot use the CA file " + path + ": " + why);
        return false;
    }
    // curl takes one CA bundle: the system's bundle with ours after it. (The system's CA folder,
    // when curl has one, still applies as well.)
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::string combined;
    if (CURL* e = curl_easy_init()) {
        char* systemBundle = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle)
            ReadLocalFile(systemBundle, &combined);
        curl_easy_cleanup(e);
    }
    if (!combined.empty() && combined.back() != '\n') combined += '\n';
    combined += extra;
    set(std::make_shared<const std::string>(std::move(combined)));
    return true;
}

void Web::Shutdown() {
    Core& c = C();
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.netStop = true;
        c.workerStop = true;
    }
    if (c.multi) curl_multi_wakeup(c.multi);
    c.workCv.notify_all();
    if (c.net.joinable()) c.net.join();
    if (c.worker.joinable()) c.worker.join();
    if (c.multi) {
        curl_multi_cleanup(c.multi);
        c.multi = nullptr;
    }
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

int Web::ActiveCount() {
    int n = 0;
    for (auto& [t, q] : C().live)
        if (!q->isDone()) ++n;
    return n;
}

}  // namespace engine
