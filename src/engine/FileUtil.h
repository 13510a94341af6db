#pragma once
// File helpers that never leave a torn file behind.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

// Writes to "path.tmp" in the same folder, flushes, syncs (when `sync`), then renames over `path`.
// The old file stays whole if anything fails; returns false and sets `error` then.
bool AtomicWriteFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     bool sync = true);

bool FileExists(const std::string& path);
bool MakeDirectories(const std::string& path);   // like mkdir -p; true if it exists afterwards

}  // namespace engine
