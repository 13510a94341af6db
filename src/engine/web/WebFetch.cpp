// Transfers in a page: the browser's fetch, on the main thread, between frames. The browser
// checks certificates against its own store and follows redirects itself; the page's own rules
// (mixed content, CORS) apply on top.
#if defined(__EMSCRIPTEN__)
#include <emscripten/fetch.h>

#include <cstring>

#include "engine/web/WebCore.h"

namespace engine::detail {
namespace {

// Starts one browser fetch per request and turns its outcome into a WebResult for the pump or a
// body for DeliverBody. StartTransfer registers a heap record in Running and passes it to the
// browser as userData; the success or error callback reports, then frees it through Done.
// Cancelling and stopping mark the record as closing first, because closing an unfinished fetch
// calls its error callback. The map needs no lock, since all of this runs on the main thread.
struct Fetch {
    std::shared_ptr<WebTransfer> t;
    emscripten_fetch_t* fetch = nullptr;
    bool closing = false;   // closed by us: its error callback reports nothing
};

std::unordered_map<const WebTransfer*, Fetch*>& Running() {
    static auto* m = new std::unordered_map<const WebTransfer*, Fetch*>;
    return *m;
}

// The close comes before the delete because it may call OnError, which still reads f. Callers must
// not touch f afterwards.
void Done(Fetch* f) {
    Running().erase(f->t.get());
    emscripten_fetch_close(f->fetch);
    delete f;
}

void OnProgress(emscripten_fetch_t* fetch) {
    auto* f = static_cast<Fetch*>(fetch->userData);
    if (f->closing) return;
    // A length the browser does not know arrives as 0, so total then keeps its own "unknown"
    // value.
    if (fetch->totalBytes > 0) f->t->total = fetch->totalBytes;
    f->t->received = fetch->dataOffset + fetch->numBytes;
}

void OnSuccess(emscripten_fetch_t* fetch) {
    auto* f = static_cast<Fetch*>(fetch->userData);
    WebCore& c = Core();
    std::shared_ptr<WebTransfer> t = f->t;
    long status = fetch->status;
    if (!t->cancel) {
        // Size is judged before status, so an oversized 206 reports the limit, not "HTTP 206".
        if (uint64_t(fetch->numBytes) > t->maxBytes) {
            WebResult r;
            r.transfer = t;
            r.responseCode = status;
            r.failed = true;
            r.error = TooLarge(t->maxBytes);
            PostResult(c, std::move(r));
        } else if (status != 200) {
            WebResult r;
            r.transfer = t;
            r.responseCode = status;
            r.failed = true;
            r.error = "HTTP " + std::to_string(status);
            PostResult(c, std::move(r));
        } else {
            // Both counters end at the real size, even when no length was declared or no progress
            // event covered the last bytes.
            t->total = uint64_t(fetch->numBytes);
            t->received = uint64_t(fetch->numBytes);
            DeliverBody(c, t, std::string(fetch->data, size_t(fetch->numBytes)), status, nullptr);
        }
    }
    Done(f);
}

void OnError(emscripten_fetch_t* fetch) {
    auto* f = static_cast<Fetch*>(fetch->userData);
    // Done is already running further up the stack and will delete f; calling it again here would
    // free f twice.
    if (f->closing) return;
    std::shared_ptr<WebTransfer> t = f->t;
    if (!t->cancel) {
        WebResult r;
        r.transfer = t;
        r.responseCode = fetch->status;
        r.failed = true;
        // Status 0: the browser refused or lost it (network, CORS, mixed content, timeout).
        r.error = fetch->status == 0 ? std::string("the browser could not fetch ") + t->address
                                     : "HTTP " + std::to_string(fetch->status);
        PostResult(Core(), std::move(r));
    }
    Done(f);
}

}  // namespace

void StartTransfer(WebCore& c, const std::shared_ptr<WebTransfer>& t) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = t->timeoutMs > 0 ? (unsigned long)t->timeoutMs : 0;
    attr.onsuccess = OnSuccess;
    attr.onerror = OnError;
    attr.onprogress = OnProgress;
    auto* f = new Fetch{t};
    attr.userData = f;
    Running()[t.get()] = f;
    f->fetch = emscripten_fetch(&attr, t->address.c_str());
    // With no handle there is nothing to close, so the registration is undone by hand instead of
    // through Done.
    if (!f->fetch) {
        Running().erase(t.get());
        delete f;
        WebResult r;
        r.transfer = t;
        r.failed = true;
        r.error = "cannot start the request";
        PostResult(c, std::move(r));
    }
}

void CancelTransfer(WebCore&, WebTransfer& t) {
    auto it = Running().find(&t);
    if (it == Running().end()) return;
    Fetch* f = it->second;
    f->closing = true;
    Done(f);
}

void StopTransfers(WebCore&) {
    // Done erases the entry, so each round takes begin() afresh.
    while (!Running().empty()) {
        Fetch* f = Running().begin()->second;
        f->closing = true;
        Done(f);
    }
}

std::string CombinedCA(const std::string&) { return ""; }

}  // namespace engine::detail
#endif
