// Transfers through libcurl's multi interface on a web thread of their own. Certificates are
// checked by curl's normal rules (system CA store, host name), with an extra CA file allowed.
#if !defined(__EMSCRIPTEN__)
#include <curl/curl.h>

#include "engine/FileUtil.h"
#include "engine/web/WebCore.h"

namespace engine::detail {
namespace {

// A transfer on the web thread.
struct NetTransfer {
    std::shared_ptr<WebTransfer> t;
    CURL* easy = nullptr;
    // Kept in full even while the body also streams to saved, because the worker converts from
    // memory.
    std::string body;
    bool outOfMemory = false;
    bool tooLarge = false;
    std::string saveError;
    std::shared_ptr<TempFile> saved;
    // curl writes here through a raw pointer, so the record must not move or be freed before its
    // easy handle is cleaned up.
    char errbuf[CURL_ERROR_SIZE] = {0};
};

// The main thread sets multi before the thread starts and clears it after the join, so the web
// thread can read it without a lock.
struct Net {
    std::thread thread;
    CURLM* multi = nullptr;
};

Net& N() {
    static Net* n = new Net;
    return *n;
}

// curl's global setup has to precede any other curl call. Both StartTransfer and CombinedCA may be
// first, hence the once flag.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl calls this on the web thread for each piece of the body. Returning less than n makes curl
// end the transfer with a write error; the flags and saveError set here tell FinishTransfer the
// real cause.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* nt = static_cast<NetTransfer*>(user);
    size_t n = size * count;
    WebTransfer& t = *nt->t;
    if (t.cancel) return 0;
    uint64_t got = t.received;
    // With a limit of 1000 and 900 bytes received, a piece of 200 is refused whole, while a piece
    // of 100 still fits.
    if (got + n > t.maxBytes) {   // stop at the limit, whatever the header said
        nt->tooLarge = true;
        return 0;
    }
    // An exception must not unwind through curl's C code, so running out of memory becomes a flag.
    try {
        // The first piece: the headers are in by now, so the declared length can be asked for. The
        // temporary file is also made only here, so a request that gets no body never creates one.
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
    // Counted last, so received covers only bytes that were fully taken.
    t.received += n;
    return n;
}

// Stores the handle in nt.easy as soon as it exists, so the caller can clean it up when adding it
// to the multi handle fails. The handle keeps pointers to nt, which must therefore outlive it.
CURL* MakeEasy(NetTransfer& nt, const std::shared_ptr<const std::string>& ca) {
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    nt.easy = e;
    curl_easy_setopt(e, CURLOPT_URL, nt.t->address.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for timeouts, which is not safe in a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves https (nor turns an address into a plain one).
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (ca) {
        // curl takes its own copy of the blob, so ca may be released once this returns.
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
    // Lets NetMain get from a finished easy handle back to its record.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &nt);
    return e;
}

// Turns curl's outcome into a posted result or a delivered body. The caller still owns the handle
// and drops it afterwards; a cancelled transfer reports nothing.
void FinishTransfer(WebCore& c, NetTransfer& nt, CURLcode code) {
    long status = 0;
    curl_easy_getinfo(nt.easy, CURLINFO_RESPONSE_CODE, &status);
    if (nt.t->cancel) return;
    WebResult r;
    r.transfer = nt.t;
    r.responseCode = status;
    if (code != CURLE_OK) {
        r.failed = true;
        // Our own reasons go first: a refusal in WriteBody reaches here as a general write error,
        // whose text would hide the cause.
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
    if (r.failed) {
        nt.saved.reset();   // a broken download leaves nothing behind
        PostResult(c, std::move(r));
        return;
    }
    DeliverBody(c, nt.t, std::move(nt.body), status, std::move(nt.saved));
}

void NetMain() {
    WebCore& c = Core();
    CURLM* multi = N().multi;
    std::vector<std::unique_ptr<NetTransfer>> active;
    // The handle leaves the multi before its cleanup, and the record goes last because the handle
    // points into it.
    auto drop = [&](size_t i) {
        curl_multi_remove_handle(multi, active[i]->easy);
        curl_easy_cleanup(active[i]->easy);
        active.erase(active.begin() + long(i));
    };
    for (;;) {
        std::vector<std::shared_ptr<WebTransfer>> adds;
        std::shared_ptr<const std::string> ca;
        {
            // The lock covers only the handover, so the main thread never waits for network work.
            // The copied ca pointer keeps that bundle alive if caBlob is replaced meanwhile.
            std::lock_guard<std::mutex> lock(c.m);
            if (c.netStop) break;
            adds.swap(c.toAdd);
            ca = c.caBlob;
        }
        for (auto& t : adds) {
            if (t->cancel) continue;
            auto nt = std::make_unique<NetTransfer>();
            nt->t = t;
            if (!MakeEasy(*nt, ca) || curl_multi_add_handle(multi, nt->easy) != CURLM_OK) {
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
        // Walks backwards because drop shifts later entries down: after dropping index 2, indices
        // 1 and 0 are still right.
        for (size_t i = active.size(); i-- > 0;)
            if (active[i]->t->cancel) drop(i);

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            NetTransfer* nt = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &nt);
            // The message does not survive removal of its handle, so the code is copied out before
            // drop.
            CURLcode code = msg->data.result;
            for (size_t i = 0; i < active.size(); ++i)
                if (active[i].get() == nt) {
                    FinishTransfer(c, *nt, code);
                    drop(i);
                    break;
                }
        }
        // Sleeps until a socket is ready, curl_multi_wakeup is called or a second has passed. A
        // wakeup sent before the poll begins still ends it at once, so a new request is not left
        // waiting.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    while (!active.empty()) drop(active.size() - 1);
}

}  // namespace

void StartTransfer(WebCore& c, const std::shared_ptr<WebTransfer>& t) {
    Net& n = N();
    if (!n.thread.joinable()) {
        GlobalInit();
        n.multi = curl_multi_init();
        // No lock is needed here, as the web thread does not exist yet.
        c.netStop = false;
        n.thread = std::thread(NetMain);
    }
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.toAdd.push_back(t);
    }
    // Comes after the push, so the woken thread finds the request in toAdd.
    curl_multi_wakeup(n.multi);
}

// Only wakes the web thread, which sees the cancel flag and drops the transfer itself; its handles
// must not be touched from here.
void CancelTransfer(WebCore&, WebTransfer&) {
    if (N().multi) curl_multi_wakeup(N().multi);
}

void StopTransfers(WebCore& c) {
    Net& n = N();
    {
        std::lock_guard<std::mutex> lock(c.m);
        c.netStop = true;
    }
    if (n.multi) curl_multi_wakeup(n.multi);
    // The multi handle may be freed only after the join, when NetMain has dropped its transfers.
    // The next StartTransfer then finds no joinable thread and builds both again.
    if (n.thread.joinable()) n.thread.join();
    if (n.multi) {
        curl_multi_cleanup(n.multi);
        n.multi = nullptr;
    }
}

std::string CombinedCA(const std::string& extra) {
    // curl takes one CA bundle: the system's bundle with ours after it. (The system's CA folder,
    // when curl has one, still applies as well.)
    GlobalInit();
    std::string combined;
    if (CURL* e = curl_easy_init()) {
        char* systemBundle = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_CAINFO, &systemBundle) == CURLE_OK && systemBundle)
            ReadLocalFile(systemBundle, &combined, FileLimit::Any);
        curl_easy_cleanup(e);
    }
    // Without the line break, the last END line of the system bundle would run into the first
    // BEGIN line of extra. With extra empty, the result is the system bundle alone.
    if (!combined.empty() && combined.back() != '\n') combined += '\n';
    combined += extra;
    return combined;
}

}  // namespace engine::detail
#endif
