#pragma once
// File helpers that never leave a torn file behind, never follow a planted link when writing,
// and read only regular files of a sane size.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Size limits for the kinds of outside files the game reads.
namespace FileLimit {
constexpr uint64_t Settings = 1u << 20;         // settings.json
constexpr uint64_t Preferences = 16u << 20;     // prefs.json (holds a copy of the save)
constexpr uint64_t Save = 8u << 20;             // the save record
constexpr uint64_t Config = 64u << 20;          // templates, tables, charts, atlases, scripts
constexpr uint64_t Song = 64u << 20;            // one song's audio
constexpr uint64_t Bundle = 256u << 20;         // an asset bundle
constexpr uint64_t Any = 512u << 20;            // everything else
}  // namespace FileLimit

// Why a file could not be read. Unreadable: there, but the game may not or cannot read it now
// (no permission, an I/O error, a folder in its place, larger than the game reads); its bytes may
// still be good, so it is not to be written over. NotAFile: a pipe, a device or a socket.
enum class ReadFault { None, Missing, Unreadable, NotAFile };

// Whole file as bytes, or nothing when it cannot be read. Only regular files are read (a pipe,
// a device or a folder is refused without blocking); a file over `maxBytes` is refused. `error`
// then says plainly what is wrong, without any of the file's text, and `fault` what kind it is.
std::optional<std::string> ReadFile(const std::string& path, uint64_t maxBytes = FileLimit::Any,
                                    std::string* error = nullptr, ReadFault* fault = nullptr);

// A temporary file beside `path` with a unique name ("<path>.tmp-XXXXXX"), created exclusively
// so a link planted there is never followed. Commit syncs (when asked) and renames it over
// `path`; anything else removes it.
class TempFile {
public:
    TempFile() = default;
    ~TempFile() { Discard(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool Create(const std::string& path, std::string* error);
    bool Write(std::string_view bytes, std::string* error);
    bool Commit(bool sync, std::string* error);
    void Discard();
    int fd() const { return fd_; }
    const std::string& name() const { return tmp_; }
    uint64_t written() const { return written_; }

private:
    std::string path_, tmp_;
    int fd_ = -1;
    uint64_t written_ = 0;
};

// Writes to a unique temporary file in the same folder, syncs (when `sync`), then renames over
// `path`. The old file stays whole if anything fails; returns false and sets `error` then.
bool AtomicWriteFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     bool sync = true);

// Moves a damaged file out of the way as "path.damaged", or "path.damaged-2", ... when that is
// taken, never replacing an earlier copy. False with `error` when it could not be moved.
bool KeepAside(const std::string& path, std::string* asideName, std::string* error);
// The first free name of that series ("" test: `taken` says whether a name is in use).
std::string AsideName(const std::string& base, const std::function<bool(const std::string&)>& taken);

// Removes temporary files of `path` left by a process that was killed mid-write. Call only while
// nothing writes `path`.
void RemoveStaleTempFiles(const std::string& path);

bool FileExists(const std::string& path);
bool MakeDirectories(const std::string& path);   // like mkdir -p; true if it exists afterwards

// Tests: make writes of files whose path contains `part` fail as a full disk does ("" ends it).
void FailWritesForTests(const std::string& part);

}  // namespace engine
