#pragma once
// Stored preferences: a small key/value store in the writable data folder ("prefs.json"),
// rewritten atomically after every change so that nothing is lost when the app is killed.
#include <string>
#include <vector>

namespace engine {

class Prefs {
public:
    // Points the store at a folder and loads it. A damaged file (or a pipe, a device) is kept
    // aside as "prefs.json.damaged" ("prefs.json.damaged-2", ... when that is taken) and the
    // store starts empty (logged). If it cannot be moved, or the file cannot be read at all (no
    // permission, an I/O error, a folder, a file too large), the store starts empty and does not
    // write over it this session.
    static void Open(const std::string& folder);
    static void Close();
    // This session does not write the file; Unreadable: because it could not be read.
    static bool ReadOnly();
    static bool Unreadable();

    static bool HasKey(const std::string& key);
    // The keys that begin with `prefix`, in stored order.
    static std::vector<std::string> KeysWithPrefix(const std::string& prefix);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static int GetInt(const std::string& key, int fallback = 0);
    static float GetFloat(const std::string& key, float fallback = 0);
    static bool SetString(const std::string& key, const std::string& value);
    static bool SetInt(const std::string& key, int value);
    static bool SetFloat(const std::string& key, float value);
    static bool DeleteKey(const std::string& key);
    static bool DeleteAll();   // the changes return whether the file was written
    static bool Save();   // already done after every change; true when the file is written
    static std::string FilePath();
};

}  // namespace engine
