#pragma once
// Stores JSON records encrypted (text form of the file cipher): the file `name` in the save
// folder ("json" in the writable data folder, UTF-8 with a byte-order mark) and the same text
// in the stored preferences under the key `name`. Every file write goes to a temporary file,
// is synced and renamed over the old one, so a crash never leaves a torn save.
//
// Each write stores a write counter ("saveCount", after the record's own fields) in both copies,
// so when one copy could not be written the other is known to be newer. Reading takes the newer
// sound copy (the file on a tie) and rewrites the other when it is older, missing or damaged.
// Text that does not decrypt or parse is never taken for a record: a damaged file is kept aside
// as "name.damaged" ("name.damaged-2", ...; a damaged preference copy under the key of the same
// name) and an error is logged; only when no sound copy is left is a new record started.
// A copy that cannot be read at all (no permission, an I/O error, a folder in its place) is not
// damaged: it is left where it is, and when no other sound copy can be taken the reader says so
// and the caller must not write the record this session, so the copy is there once mended.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class JsonDataTool {
public:
    // Records need: a default constructor (the new record), and the free functions
    // std::string ToJsonText(const T&) and bool FromJsonText(std::string_view, T&, std::string*).
    // True when both copies were written; false with `error` when either failed.
    template <class T>
    static bool WriteJson(const std::string& name, const T& record, std::string* error = nullptr) {
        return WriteText(name, ToJsonText(record), error, 0);
    }
    // The same, stored under write counter `count` instead of the next one (a record carried in
    // from another device keeps the counter it was saved with).
    template <class T>
    static bool WriteJsonCounted(const std::string& name, const T& record, int64_t count, std::string* error) {
        return WriteText(name, ToJsonText(record), error, count);
    }

    // The stored record, or a new one (then written) when there is no sound copy. When a copy
    // could not be read and no other one was taken, `unreadable` is set and the new record is
    // not written.
    template <class T>
    static std::unique_ptr<T> ReadJson(const std::string& name, bool* unreadable = nullptr) {
        auto record = std::make_unique<T>();
        Outcome outcome = ReadStored(name, [&](std::string_view json, std::string* error) {
            return FromJsonText(json, *record, error);
        });
        if (unreadable) *unreadable = outcome == Outcome::Unreadable;
        if (outcome == Outcome::Rewrite) WriteJson(name, *record);
        return record;
    }

    // The file behind `name`.
    static std::string FilePath(const std::string& name);
    // The write counter of the last copy read or written under `name` (0: none yet).
    static int64_t WriteCount(const std::string& name);
    // How the last read of `name` went: a sound copy taken, no copy at all (a first start),
    // copies there but none of them sound, so a new record was started over damaged ones, or a
    // copy that could not be read at all (left as it is).
    enum class ReadOutcome { None, Sound, Fresh, StartedOverDamaged, Unreadable };
    static ReadOutcome LastRead(const std::string& name);
    // Benchmarks switch the disk sync off to measure the write itself.
    static void SetSyncWrites(bool sync);

    // The stored text of a JSON text (encrypted, Base64), or nothing when encryption fails.
    static bool Encode(std::string_view json, std::string* stored, std::string* error);

private:
    using Decoder = std::function<bool(std::string_view json, std::string* error)>;
    // Rewrite: the copies should be written again (a new record, or one copy not the newest).
    enum class Outcome { Taken, Rewrite, Unreadable };
    // `count` 0: the next counter.
    static bool WriteText(const std::string& name, const std::string& json, std::string* error, int64_t count);
    static Outcome ReadStored(const std::string& name, const Decoder& decode);
};
