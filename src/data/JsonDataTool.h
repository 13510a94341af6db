#pragma once
// Stores JSON records encrypted (text form of the file cipher): the file `name` in the save
// folder ("json" in the writable data folder, UTF-8 with a byte-order mark) and the same text
// in the stored preferences under the key `name`. Every file write goes to a temporary file,
// is synced and renamed over the old one, so a crash never leaves a torn save.
//
// Reading takes the file; the preference copy stands in when the file is missing, cannot be
// read or is damaged. Text that does not decrypt or parse is never taken for a record: a damaged
// file is kept aside as "name.damaged" (a damaged preference copy under the key "name.damaged")
// and an error is logged; only when no sound copy is left is a new record started.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class JsonDataTool {
public:
    // Records need: a default constructor (the new record), and the free functions
    // std::string ToJsonText(const T&) and bool FromJsonText(std::string_view, T&, std::string*).
    template <class T>
    static void WriteJson(const std::string& name, const T& record) {
        WriteText(name, ToJsonText(record));
    }

    // The stored record, or a new one (then written) when there is no sound copy.
    template <class T>
    static std::unique_ptr<T> ReadJson(const std::string& name) {
        auto record = std::make_unique<T>();
        Source from = ReadStored(name, [&](std::string_view json, std::string* error) {
            return FromJsonText(json, *record, error);
        });
        if (from != Source::File) WriteJson(name, *record);
        return record;
    }

    // The file behind `name`.
    static std::string FilePath(const std::string& name);
    // Benchmarks switch the disk sync off to measure the write itself.
    static void SetSyncWrites(bool sync);

    // The stored text of a JSON text (encrypted, Base64), or nothing when encryption fails.
    static bool Encode(std::string_view json, std::string* stored, std::string* error);

private:
    enum class Source { File, PreferenceCopy, NewRecord };
    using Decoder = std::function<bool(std::string_view json, std::string* error)>;
    static void WriteText(const std::string& name, const std::string& json);
    static Source ReadStored(const std::string& name, const Decoder& decode);
};
