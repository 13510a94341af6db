/*
 * Reads regular files under a size cap, and replaces files by writing a temporary neighbour and
 * renaming it over the target. A TempFile goes through Create, Write and Commit in that order;
 * until the rename succeeds the target keeps its old contents, and the destructor removes whatever
 * was not committed. Other helpers move a damaged file to a free name and clear temporary files
 * left behind by an earlier process. Failures come back as return values with an optional message.
 */
#include "engine/FileUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten/em_asm.h>
#endif

namespace engine {
namespace {
std::mutex g_failMutex;
std::string g_failPart;

bool WriteShouldFail(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_failMutex);
    // An empty part would be found in every path, so it is tested first and means that no write
    // fails.
    return !g_failPart.empty() && path.find(g_failPart) != std::string::npos;
}

// Reads errno, so call it before anything else that may overwrite it, such as a close.
std::string Why(const std::string& what) { return what + ": " + std::strerror(errno); }
}  // namespace

void FailWritesForTests(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_failMutex);
    g_failPart = part;
}

std::optional<std::string> ReadFile(const std::string& path, uint64_t maxBytes, std::string* error,
                                    ReadFault* fault) {
    // Fills whichever outputs the caller asked for and gives the empty result, so each failure
    // below is a single return.
    auto fail = [&](const std::string& what, ReadFault kind = ReadFault::Unreadable) -> std::optional<std::string> {
        if (error) *error = what;
        if (fault) *fault = kind;
        return std::nullopt;
    };
    if (fault) *fault = ReadFault::None;
    // Non-blocking, so a named pipe cannot hold start-up; only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int e = errno;
        return fail(std::string(std::strerror(e)), e == ENOENT ? ReadFault::Missing : ReadFault::Unreadable);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The text is taken before the close, which may change errno.
        std::string why = std::strerror(errno);
        ::close(fd);
        return fail(why);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return fail("is a folder, not a file");
        return fail("is not a regular file", ReadFault::NotAFile);
    }
    // Refused from the reported size, before any memory is reserved for the contents.
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return fail("is larger than " + std::to_string(maxBytes) + " bytes");
    }
    std::string out;
    out.reserve(size_t(st.st_size));
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string why = std::strerror(errno);
            ::close(fd);
            return fail(why);
        }
        if (n == 0) break;
        // Checked before appending, so `out` never holds more than `maxBytes`.
        if (out.size() + size_t(n) > maxBytes) {   // it grew while being read
            ::close(fd);
            return fail("is larger than " + std::to_string(maxBytes) + " bytes");
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

bool TempFile::Create(const std::string& path, std::string* error) {
    // Drops any earlier uncommitted file, so one TempFile can be used again.
    Discard();
    path_ = path;
    // The same folder means the same file system in the ordinary case, which rename needs to
    // replace the target in one step.
    std::string pattern = path + ".tmp-XXXXXX";
    if (WriteShouldFail(path)) {
        // Set by hand so that Why reports a full disk.
        errno = ENOSPC;
        if (error) *error = Why("cannot create " + pattern);
        return false;
    }
    // mkostemp creates with O_EXCL: an existing name, a link included, is never opened.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        if (error) *error = Why("cannot create " + pattern);
        return false;
    }
    // mkostemp has replaced the X's in `pattern` with the real name, which Commit and Discard
    // need.
    tmp_ = pattern;
    written_ = 0;
    ::fchmod(fd_, 0644);
    return true;
}

// A write may take only part of the bytes: of 10 it may accept 4, and the next pass then sends the
// remaining 6 from offset 4. On failure the partial file stays until Discard, and `written_`
// doesn't count this call.
bool TempFile::Write(std::string_view bytes, std::string* error) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = Why("cannot write " + tmp_);
            return false;
        }
        done += size_t(n);
    }
    written_ += bytes.size();
    return true;
}

// The order matters: contents are synced and closed before the rename, so with `sync` the target's
// name never points at data that was not yet flushed. Each failure up to the rename discards the
// temporary file.
bool TempFile::Commit(bool sync, std::string* error) {
    if (fd_ < 0) {
        if (error) *error = "no temporary file for " + path_;
        return false;
    }
    if (sync && ::fsync(fd_) != 0) {
        if (error) *error = Why("cannot sync " + tmp_);
        Discard();
        return false;
    }
    int fd = fd_;
    // Cleared before the close, so the Discard on failure cannot close the same descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        if (error) *error = Why("cannot close " + tmp_);
        Discard();
        return false;
    }
    if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
        if (error) *error = Why("cannot rename " + tmp_);
        Discard();
        return false;
    }
    // The temporary name is gone after the rename; forgetting it keeps the destructor from
    // unlinking it.
    tmp_.clear();
    if (sync) {
        // Make the rename itself durable.
        std::string dir = std::filesystem::path(path_).parent_path().string();
        int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened is no failure, since the new file is already in place.
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
#if defined(__EMSCRIPTEN__)
        // In a page the data folder is a copy in memory of the browser's storage: a durable
        // write is one that reaches it (the page coalesces the syncs).
        MAIN_THREAD_ASYNC_EM_ASM({
            if (Module.velmoraSync) Module.velmoraSync();
        });
#endif
    }
    return true;
}

// Harmless to repeat: both members are reset, so a second call finds nothing to close or unlink.
void TempFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

bool AtomicWriteFile(const std::string& path, std::string_view bytes, std::string* error, bool sync) {
    TempFile tmp;
    // Stops at the first step that fails; `tmp` then removes its file as it goes out of scope.
    return tmp.Create(path, error) && tmp.Write(bytes, error) && tmp.Commit(sync, error);
}

std::string AsideName(const std::string& base, const std::function<bool(const std::string&)>& taken) {
    std::string candidate = base + ".damaged";
    // With \"a.damaged\" and \"a.damaged-2\" both taken, the result is \"a.damaged-3\".
    for (int i = 2; taken(candidate); ++i) candidate = base + ".damaged-" + std::to_string(i);
    return candidate;
}

bool KeepAside(const std::string& path, std::string* asideName, std::string* error) {
    std::string aside = AsideName(path, [](const std::string& name) {
        struct stat st {};
        // lstat looks at the name itself, so a link whose target is missing still counts as taken.
        return ::lstat(name.c_str(), &st) == 0;
    });
    // Set before the move is tried, so the caller gets the name even when the move fails.
    if (asideName) *asideName = aside;
    // link + unlink: an earlier copy under the same name is never replaced, even by a race.
    if (::link(path.c_str(), aside.c_str()) != 0) {
        // The browser's file systems have no hard links and answer EMLINK.
        if (errno != EPERM && errno != EXDEV && errno != ENOTSUP && errno != EMLINK) {
            if (error) *error = Why("cannot keep " + path + " aside as " + aside);
            return false;
        }
        // A file system without hard links: the free name was just checked.
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            if (error) *error = Why("cannot keep " + path + " aside as " + aside);
            return false;
        }
        return true;
    }
    // If this fails, both names refer to the same file, and the original is still in place.
    if (::unlink(path.c_str()) != 0) {
        if (error) *error = Why("cannot move " + path + " out of the way");
        return false;
    }
    return true;
}

void RemoveStaleTempFiles(const std::string& path) {
    std::filesystem::path p(path);
    std::string prefix = p.filename().string() + ".tmp-";
    std::error_code ec;
    auto dir = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    // The error-code forms don't throw, so a missing or unreadable folder just ends the loop.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Exactly six characters must follow the prefix. For \"settings.json\" the prefix has 18
        // characters, so only names of 24 match, and \"settings.json.tmp-backup1\" with 25 is
        // kept.
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink(it->path().c_str());   // unlink never follows a link
    }
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool MakeDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Asks about the folder itself, because create_directories also returns false when it already
    // existed.
    return std::filesystem::is_directory(path, ec);
}

}  // namespace engine
