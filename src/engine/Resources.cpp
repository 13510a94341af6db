#include "engine/Resources.h"

#include "engine/GlobalResets.h"

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <future>
#include <map>

#include "engine/Application.h"
#include "engine/AsyncWork.h"
#include "engine/Engine.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/Texture.h"
#include "engine/Time.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include "engine/web/WebRequest.h"
#endif

namespace engine {
namespace {
struct PendingTexture {
    std::string path;
    std::future<std::shared_ptr<Texture>> decoded;
    int askedFrame = 0;
    std::vector<Resources::TextureCallBack> listeners;
};
struct Cache {
    std::map<std::string, std::shared_ptr<Texture>> textures;
    std::map<std::string, std::unique_ptr<SceneObject>> templates;
    std::vector<std::unique_ptr<PendingTexture>> pending;   // few at a time: a list is enough
};
Cache& C() {
    static Cache c;
    return c;
}
}  // namespace

std::string Resources::FindFile(const std::string& path, const std::vector<std::string>& extensions) {
    if (path.empty() || path.find("..") != std::string::npos) return "";
    std::string base = Application::resourcesPath() + "/" + path;
    for (auto& ext : extensions)
        if (FileExists(base + ext)) return base + ext;
    return "";
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
    std::string file = FindFile(path, {".json", ".txt", ".bytes", ""});
    if (file.empty()) return std::nullopt;
    return ReadFile(file, FileLimit::Config);
}

namespace {
std::vector<std::unique_ptr<PendingTexture>>::iterator FindPending(const std::string& path) {
    auto& pending = C().pending;
    return std::find_if(pending.begin(), pending.end(), [&](const auto& p) { return p->path == path; });
}

// Takes a finished (or waited for) decode out of the list into the cache, then tells its
// listeners; they may ask for more textures meanwhile.
void Complete(std::vector<std::unique_ptr<PendingTexture>>::iterator it) {
    std::unique_ptr<PendingTexture> job = std::move(*it);
    C().pending.erase(it);
    std::shared_ptr<Texture> tex = job->decoded.get();
    // The entry was made when the decode was asked for, so a picture arriving mid-run allocates
    // nothing here; a missing one leaves no entry.
    auto entry = C().textures.find(job->path);
    if (tex && entry != C().textures.end())
        entry->second = tex;
    else if (tex)
        C().textures.emplace(job->path, tex);
    else if (entry != C().textures.end())
        C().textures.erase(entry);
    for (auto& listener : job->listeners)
        if (listener) listener(tex);
}
}  // namespace

std::shared_ptr<Texture> Resources::LoadTexture(const std::string& path) {
    auto& cache = C().textures;
    auto it = cache.find(path);
    if (it != cache.end() && it->second) return it->second;
    if (auto p = FindPending(path); p != C().pending.end()) {
        Complete(p);
        it = cache.find(path);
        return it == cache.end() ? nullptr : it->second;
    }
    std::string file = FindFile(path, {".png", ".jpg"});
    if (file.empty()) return nullptr;
    auto tex = Texture::LoadFile(file);
    if (tex) cache.emplace(path, tex);
    return tex;
}

#if defined(__EMSCRIPTEN__)
namespace {
// A page leaves the pictures only some screens show out of its preloaded files: they come from
// the page's "lazy/" folder when first asked for, and are kept where the others are.
std::map<std::string, std::unique_ptr<WebRequest>>& Fetches() {
    static auto* m = new std::map<std::string, std::unique_ptr<WebRequest>>;
    return *m;
}
}  // namespace

bool Resources::FetchFromPage(const std::string& path, TextureCallBack& done) {
    if (path.empty() || path.find("..") != std::string::npos) return false;
    std::string page = emscripten_run_script_string("location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '')");
    if (page.rfind("http", 0) != 0) return false;
    auto& fetches = Fetches();
    if (fetches.count(path)) {
        // Already on the way: this listener waits for the same picture.
        auto& q = *fetches[path];
        auto before = std::move(q.onDone);
        q.onDone = [before = std::move(before), path, done = std::move(done)](WebRequest& r) mutable {
            if (before) before(r);
            LoadTextureAsync(path, std::move(done));
        };
        return true;
    }
    auto q = std::make_unique<WebRequest>(page + "lazy/Resources/" + path + ".png", WebRequest::Kind::Bytes);
    q->saveTo = Application::resourcesPath() + "/" + path + ".png";
    q->maxBytes = FileLimit::Bundle;
    q->onDone = [path, done = std::move(done)](WebRequest& r) mutable {
        if (r.failed()) Log::Warning("the picture " + path + " could not be fetched: " + r.error());
        // Found now, or known missing: either way the listener hears once.
        auto keep = std::move(Fetches()[path]);
        Fetches().erase(path);
        if (r.failed()) {
            if (done) done(nullptr);
        } else {
            LoadTextureAsync(path, std::move(done));
        }
    };
    WebRequest* raw = q.get();
    fetches[path] = std::move(q);
    raw->Send();
    return true;
}
#endif

void Resources::LoadTextureAsync(const std::string& path, TextureCallBack done) {
    auto& cache = C().textures;
    if (auto it = cache.find(path); it != cache.end() && it->second) {
        if (done) done(it->second);
        return;
    }
    if (auto p = FindPending(path); p != C().pending.end()) {
        (*p)->listeners.push_back(std::move(done));
        return;
    }
    std::string file = FindFile(path, {".png", ".jpg"});
#if defined(__EMSCRIPTEN__)
    if (file.empty() && FetchFromPage(path, done)) return;
#endif
    if (file.empty()) {
        if (done) done(nullptr);
        return;
    }
    auto job = std::make_unique<PendingTexture>();
    job->path = path;
    job->askedFrame = Time::frameCount;
    // Decoding touches only the file and the new pixels (texture ids are handed out under a lock).
    job->decoded = std::async(std::launch::async, [file] { return Texture::LoadFile(file); });
    job->listeners.push_back(std::move(done));
    C().pending.push_back(std::move(job));
    cache.emplace(path, nullptr);   // filled when it arrives
}

void Resources::PumpLoads() {
    auto& pending = C().pending;
    for (size_t i = 0; i < pending.size();) {
        if (AsyncWork::Due(pending[i]->askedFrame) &&
            pending[i]->decoded.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            Complete(pending.begin() + long(i));   // a listener may add to the list: look again from here
        else
            ++i;
    }
}

bool Resources::LoadsPending() { return !C().pending.empty(); }

namespace {
// Lockstep: every picture asked for so far is decoded (or time ran out).
bool WaitForDecodes(double deadline) {
    for (auto& p : C().pending) {
        const double left = deadline - Engine::realTime();
        if (left <= 0 || p->decoded.wait_for(std::chrono::duration<double>(left)) != std::future_status::ready)
            return false;
    }
    return true;
}
const AsyncWait kWait{WaitForDecodes};
}  // namespace

const SceneObject* Resources::LoadTemplate(const std::string& path) {
    auto& cache = C().templates;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second.get();
    std::string file = FindFile(path, {".json"});
    if (file.empty()) return nullptr;
    auto text = ReadFile(file, FileLimit::Config);
    if (!text) return nullptr;
    std::string error;
    std::unique_ptr<SceneObject> tree = Template::Parse(*text, file, &error);
    if (!tree) {
        Log::Error(error);
        return nullptr;
    }
    const SceneObject* raw = tree.get();
    cache.emplace(path, std::move(tree));
    return raw;
}

std::vector<std::string> Resources::ListFolder(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::path root = Application::resourcesPath();
    for (auto& entry : std::filesystem::directory_iterator(root / folder, ec)) {
        if (!entry.is_regular_file()) continue;
        auto rel = std::filesystem::relative(entry.path(), root, ec);
        rel.replace_extension();
        out.push_back(rel.generic_string());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void Resources::ClearCache() {
    for (auto& p : C().pending)
        if (p->decoded.valid()) p->decoded.wait();
    C().pending.clear();
    C().textures.clear();
    C().templates.clear();
}

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::Storage, [] { engine::Resources::ClearCache(); }};
}  // namespace
