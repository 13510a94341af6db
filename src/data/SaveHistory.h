#pragma once
// Copies of good saves, so a save found damaged at start-up need not cost the player their
// progress: at most one copy per local date ("json/history/YYYY-MM-DD.mavoki", stored as the save
// file is: byte-order mark, then the encrypted record), the newest five kept, older ones removed.
// UserDataManager keeps a copy after the first good write of each day. Main thread only.
#include <string>
#include <vector>

#include "data/LocalTime.h"
#include "data/UserData.h"

class SaveHistory {
public:
    static constexpr int Keep = 5;

    static std::string Folder();   // the writable data folder's "json/history/"
    // The copy's file name for a local date ("2026-12-25.mavoki").
    static std::string FileName(const LocalDateTime& date);

    // Stores `record` as today's copy unless today already has one, then removes all but the
    // newest five. False (with `error`) when the copy could not be written; the save itself is
    // never touched.
    static bool KeepToday(const UserData& record, std::string* error = nullptr);
    // Whether today already has its copy.
    static bool HasToday();

    // The dates of the copies there, newest first (file names without the ending).
    static std::vector<std::string> Dates();
    // The newest copy that decrypts and parses; false when there is none. `date` says whose.
    static bool LoadNewest(UserData& record, std::string* date = nullptr);
};
