#pragma once
// The web layer behind WebRequest. Transfers run on libcurl's multi interface in a web thread
// (in a page: the browser's fetch); local files are read, and audio clips and bundles decoded,
// on a worker thread. Neither thread
// calls game code or the log: results wait until Pump hands them over on the main thread.
// Certificates are checked by curl's normal rules (system CA store, host name); an extra CA
// file may be added, never verification switched off.
#include <string>

namespace engine {

class Web {
public:
    // Once per frame on the main thread: takes in finished transfers and decodes, updates every
    // request's progress, then calls the onDone of requests that finished. Never blocks.
    static void Pump();

    // Trusts the certificates in this PEM file as well as the system's ("" removes it). Applies
    // to requests sent afterwards. False, with the reason in the log, when the file cannot be read
    // or holds no certificate; the previous extra CA is dropped then.
    static bool SetExtraCA(const std::string& path);

    // Stops the web threads; running requests fail with "the web layer shut down". Later
    // requests start the threads again.
    static void Shutdown();

    // Requests sent and not yet finished (for tests and the debug overlay).
    static int ActiveCount();
};

}  // namespace engine
