#pragma once
// One GET request: a remote address (http/https through libcurl) or a local file (a plain path
// or "file://" followed by the path). The owner keeps the request and reads it each frame, or
// sets onDone. Main thread only; Web::Pump (Web.h) moves the request along once per frame.
//
// Redirects are followed to https addresses only ("a redirect may only go to https").
// A request ends in one of three ways:
//  - success: status 200 (a local file that reads counts as 200) and the body, converted by kind;
//  - failure: failed() with error() set: the network's own text, "HTTP <status>" for any status
//    other than 200, or "cannot read file <path>: <reason>";
//  - Abort(): failed() with error "aborted"; onDone is not called.
// A body that is not the kind asked for (an audio clip that does not decode, a damaged bundle)
// is still a success of the transfer: the result is null and contentError() says why.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class AudioClip;
class AssetBundle;
class AssetBundleManifest;
namespace detail { struct WebTransfer; }

class WebRequest {
public:
    enum class Kind { Bytes, Text, AudioClip, AssetBundle, Manifest };

    explicit WebRequest(std::string url, Kind kind = Kind::Bytes);
    ~WebRequest();   // aborts a running request
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    static std::unique_ptr<WebRequest> Get(std::string url, Kind kind = Kind::Bytes);

    // Seconds the whole transfer may take (0: no limit); set before Send.
    float timeout = 0;
    // When set, a successful body is also stored in this file before the request counts as done:
    // streamed to a unique temporary file beside it while it arrives, synced, then renamed into
    // place (parent folders are made) once it is of the kind asked for (an audio clip that
    // decodes, a bundle that reads; any body for Bytes and Text). A broken or unusable download
    // never leaves a file there; a file that cannot be written fails the request with
    // "cannot write <path>: <reason>". Set before Send.
    std::string saveTo;
    // The most bytes the body may have (0: the kind's limit, DefaultLimit). A declared length
    // over it fails the request before the body, a longer body as soon as it passes the limit:
    // "the response is larger than N bytes". Set before Send.
    uint64_t maxBytes = 0;
    static uint64_t DefaultLimit(Kind kind);
    // Called once from Web::Pump when the request succeeds or fails (not after Abort). The
    // callback may destroy the request.
    std::function<void(WebRequest&)> onDone;

    void Send();
    void Abort();

    const std::string& url() const { return url_; }
    Kind kind() const { return kind_; }
    bool sent() const { return sent_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    float progress() const { return progress_; }        // download progress, 0 to 1
    uint64_t downloadedBytes() const { return received_; }
    long responseCode() const { return responseCode_; } // 0 until the status is known
    const std::string& error() const { return error_; }

    // Results, valid once isDone() without failure.
    const std::string& bytes() const { return body_; }   // Bytes and Text
    std::string_view text() const { return body_; }
    const std::shared_ptr<engine::AudioClip>& audioClip() const { return clip_; }
    const std::shared_ptr<engine::AssetBundle>& assetBundle() const { return bundle_; }
    const std::shared_ptr<engine::AssetBundleManifest>& manifest() const { return manifest_; }
    const std::string& contentError() const { return contentError_; }

private:
    friend class Web;
    friend struct WebAccess;
    void Finish(bool failed, std::string error);

    std::string url_;
    Kind kind_;
    bool sent_ = false;
    bool done_ = false;
    bool failed_ = false;
    bool doneCalled_ = false;
    float progress_ = 0;
    uint64_t received_ = 0;
    long responseCode_ = 0;
    std::string error_;
    std::string body_;
    std::shared_ptr<engine::AudioClip> clip_;
    std::shared_ptr<engine::AssetBundle> bundle_;
    std::shared_ptr<engine::AssetBundleManifest> manifest_;
    std::string contentError_;
    std::shared_ptr<detail::WebTransfer> transfer_;   // shared with the web threads while it runs
};

}  // namespace engine
