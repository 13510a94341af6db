/*
 * Turns the player's record into one checksummed JSON text and back again. Export saves the live
 * record, has Encode build the text and writes it to disk; Import reads a file, passes it through
 * Decode, then hands the result to UserDataManager and after that to the registered parts. Decode
 * changes nothing but its output arguments, so a refusal there leaves the game as it was. The
 * parts sit in one shared table, so a feature has to register before an export or import that
 * should include its data.
 */
#include "data/SaveTransfer.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "data/JsonDataTool.h"
#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/JsonDepth.h"
#include "engine/Log.h"

using Json = nlohmann::ordered_json;

namespace {
// Built on the first call, so a registration made during static initialisation also finds a
// constructed map.
std::map<std::string, SaveTransfer::Part>& Parts() {
    static std::map<std::string, SaveTransfer::Part> parts;
    return parts;
}

std::string Sha256Hex(std::string_view text) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The high four bits come first: the byte 0xa7 picks hex[10] and hex[7], giving "a7".
    for (uint8_t b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// The checksum covers the whole object except itself, in its compact form.
std::string ChecksumOf(Json doc) {
    // doc is a copy, so the caller's document keeps its key. ordered_json dumps keys in insertion
    // order, so reordering the keys of a file changes the sum, while changing its indentation does
    // not.
    doc.erase("checksum");
    return "sha256:" + Sha256Hex(doc.dump());
}

// Falls back to `empty` when the key is unregistered or its part has no save function. The text is
// returned unchecked; callers parse it and test its kind.
std::string PartText(const char* key, const char* empty) {
    auto it = Parts().find(key);
    if (it == Parts().end() || !it->second.save) return empty;
    return it->second.save();
}

// One step per older version, each bringing a document to the next version's form.
// Version 0, the first exports, carried the save alone.
bool MigrateFrom0(Json& doc) {
    // Fills in only what is absent, so a document that already has the key keeps its own value.
    if (!doc.contains(SaveTransfer::OffsetsKey)) doc[SaveTransfer::OffsetsKey] = Json::object();
    if (!doc.contains(SaveTransfer::ImportedSongsKey)) doc[SaveTransfer::ImportedSongsKey] = Json::array();
    return true;
}
// Entry v takes a document from version v to v + 1. The array is sized by Version, so raising
// Version needs a new step here; an entry left out would be a null pointer for Decode to call.
constexpr bool (*kMigrations[SaveTransfer::Version])(Json&) = {MigrateFrom0};

std::string Stamp(const LocalDateTime& t) {
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return s;
}

// Works on a copy of the result, so fields filled earlier, such as path, survive the refusal.
SaveTransfer::Result Refused(SaveTransfer::Result r, const char* tip, const std::string& detail) {
    r.ok = false;
    r.tip = tip;
    r.detail = detail;
    return r;
}
}  // namespace

// Encode writes and Import applies just OffsetsKey and ImportedSongsKey. A part under a new key
// needs handling in Encode, Decoded, Decode and Import besides its registration.
void SaveTransfer::RegisterPart(Part part) {
    std::string key = part.key;
    Parts()[key] = std::move(part);
}
void SaveTransfer::ClearParts() { Parts().clear(); }

std::string SaveTransfer::FileName(const LocalDateTime& d) {
    char name[40];
    // Zero padding makes text order equal date order, which NewestIn relies on: "2026-09-30" sorts
    // before "2026-10-01".
    std::snprintf(name, sizeof name, "velmora-save-%04d-%02d-%02d.json", d.year, d.month, d.day);
    return name;
}

std::string SaveTransfer::ExportFolder() { return engine::Application::persistentDataPath() + "/export/"; }

std::string SaveTransfer::NewestIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads do not throw: a folder that cannot be opened gives an end iterator,
    // the loop is skipped and the result is "".
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with("velmora-save-") && name.ends_with(".json") && it->is_regular_file(ec))
            names.push_back(name);
    }
    if (names.empty()) return "";
    // The date in the name sorts as text; a later write of the same name is the same file.
    return (std::filesystem::path(folder) / *std::max_element(names.begin(), names.end())).string();
}

std::string SaveTransfer::Encode(const UserData& record, int64_t saveCount) {
    Json doc;
    doc["format"] = Format;
    doc["version"] = Version;
    doc["exported"] = Stamp(LocalTime::LocalNow());
    Json save = Json::parse(ToJsonText(record));
    save["saveCount"] = saveCount;
    doc["save"] = std::move(save);
    // With exceptions off, text that does not parse becomes a discarded value. That is neither an
    // object nor an array, so the tests below replace it with an empty container of the right
    // kind.
    Json offsets = Json::parse(PartText(OffsetsKey, "{}"), nullptr, false);
    Json songs = Json::parse(PartText(ImportedSongsKey, "[]"), nullptr, false);
    doc[OffsetsKey] = offsets.is_object() ? offsets : Json::object();
    doc[ImportedSongsKey] = songs.is_array() ? songs : Json::array();
    // Has to stay the last key set: a key added or changed after it would not be covered, and
    // Decode would refuse the file.
    doc["checksum"] = ChecksumOf(doc);
    return doc.dump(2) + "\n";
}

SaveTransfer::Result SaveTransfer::Export(const std::string& path) {
    Result r;
    std::error_code ec;
    // A path that does not exist is no directory, so it is taken as the name of the file to write.
    r.path = std::filesystem::is_directory(path, ec) ? (std::filesystem::path(path) / FileName(LocalTime::LocalNow())).string()
                                                      : path;
    UserDataManager& save = UserDataManager::Instance();
    save.Save();   // what changed this frame goes into the file too
    const UserData& record = save.Record();
    std::string text = Encode(record, JsonDataTool::WriteCount(UserDataManager::FileName));
    std::string why;
    if (!engine::AtomicWriteFile(r.path, text, &why)) return Refused(r, WriteFailedTip, "cannot write " + r.path + ": " + why);
    r.ok = true;
    r.tip = ExportedTip;
    r.songs = int(record.songList.size());
    Json songs = Json::parse(PartText(ImportedSongsKey, "[]"), nullptr, false);
    r.importedSongs = songs.is_array() ? int(songs.size()) : 0;
    r.detail = "exported the record to " + r.path + " (" + std::to_string(r.songs) + " songs, " +
               std::to_string(r.importedSongs) + " imported songs, " + std::to_string(text.size()) + " bytes)";
    return r;
}

// On failure `r` holds the tip and reason, and `out` may be partly filled, so callers may use
// `out` only after true.
bool SaveTransfer::Decode(std::string_view text, Decoded& out, Result& r) {
    std::string why;
    // Depth is limited first because dump(), which the checksum needs, recurses once per level of
    // nesting.
    if (!engine::JsonDepthWithin(text, &why)) {
        r = Refused(r, DamagedTip, "the file is no JSON we read: " + why);
        return false;
    }
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        r = Refused(r, DamagedTip, "the file is not whole JSON (damaged or cut short)");
        return false;
    }
    if (!doc.is_object() || !doc.contains("format") || doc["format"] != Format) {
        r = Refused(r, NotASaveTip, "the file is no exported save (its \"format\" is not \"velmora-save\")");
        return false;
    }
    // An unsigned value too large for int64_t wraps to a negative one and is refused as well:
    // 18446744073709551615 reads as -1.
    if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int64_t>() < 0) {
        r = Refused(r, DamagedTip, "the file's \"version\" is missing or not a whole number");
        return false;
    }
    const int64_t version = doc["version"].get<int64_t>();
    // Tested before the checksum, so a newer file gets the tip to update the game even if its
    // checksum were formed differently. It also keeps the migration index within the table.
    if (version > Version) {
        r = Refused(r, NewerTip, "the file is of version " + std::to_string(version) + ", this game reads up to " +
                                     std::to_string(Version));
        return false;
    }
    // Compared on the document as read. Migration adds keys the stored sum never covered, so it
    // has to wait until after this test.
    if (!doc.contains("checksum") || !doc["checksum"].is_string() ||
        doc["checksum"].get<std::string>() != ChecksumOf(doc)) {
        r = Refused(r, DamagedTip, "the file's checksum does not match its content");
        return false;
    }
    // With Version at 1, a version 0 file runs step 0 and a version 1 file runs none.
    for (int64_t v = version; v < Version; ++v)
        if (!kMigrations[v](doc)) {
            r = Refused(r, DamagedTip, "the file of version " + std::to_string(v) + " could not be migrated");
            return false;
        }
    out.version = int(version);
    if (!doc.contains("save") || !doc["save"].is_object()) {
        r = Refused(r, DamagedTip, "the file holds no save record");
        return false;
    }
    Json& save = doc["save"];
    // The key is optional; without it out.saveCount keeps the value it came with, 0 in a fresh
    // Decoded.
    if (auto it = save.find("saveCount"); it != save.end()) {
        if (!it->is_number_integer() || it->get<int64_t>() < 0) {
            r = Refused(r, DamagedTip, "the save's \"saveCount\" is not a whole number");
            return false;
        }
        out.saveCount = it->get<int64_t>();
    }
    if (!FromJsonText(save.dump(), out.record, &why)) {
        r = Refused(r, DamagedTip, "the save record in the file is not sound: " + why);
        return false;
    }
    const Json& offsets = doc[OffsetsKey];
    const Json& songs = doc[ImportedSongsKey];
    if (!offsets.is_object() || !songs.is_array()) {
        r = Refused(r, DamagedTip, "the file's \"offsets\" is not an object or its \"importedSongs\" not a list");
        return false;
    }
    out.offsets = offsets.dump();
    out.importedSongs = songs.dump();
    for (auto& [key, part] : Parts()) {
        // A part without a check function accepts whatever passed the tests above.
        if (!part.check || !doc.contains(key)) continue;
        if (!part.check(doc[key].dump(), &why)) {
            r = Refused(r, DamagedTip, "the file's \"" + key + "\" cannot be taken: " + why);
            return false;
        }
    }
    r.songs = int(out.record.songList.size());
    r.importedSongs = int(songs.size());
    return true;
}

SaveTransfer::Result SaveTransfer::Import(const std::string& path) {
    Result r;
    r.path = path;
    std::string why;
    auto text = engine::ReadFile(path, MaxBytes, &why);
    if (!text) return Refused(r, UnreadableTip, "cannot read " + path + ": " + why);
    Decoded d;
    if (!Decode(*text, d, r)) return r;
    // Every check has passed: only now does anything change.
    if (!UserDataManager::Instance().ReplaceRecord(std::move(d.record), d.saveCount, &why))
        return Refused(r, WriteFailedTip, "the imported record could not be stored: " + why);
    // The record is already replaced when this runs, so a part that fails is logged and the import
    // still counts as done. An empty container dumps as exactly "{}" or "[]", which is how the
    // text comparison tells that an unregistered part had nothing to lose.
    auto apply = [&](const char* key, const std::string& json) {
        auto it = Parts().find(key);
        if (it != Parts().end() && it->second.apply) {
            if (!it->second.apply(json, &why)) engine::Log::Error("the save's \"" + std::string(key) + "\" was not taken: " + why);
        } else if (json != "{}" && json != "[]") {
            engine::Log::Info("the save's \"" + std::string(key) + "\" is carried but nothing here keeps it yet");
        }
    };
    apply(OffsetsKey, d.offsets);
    apply(ImportedSongsKey, d.importedSongs);
    r.ok = true;
    r.tip = ImportedTip;
    r.detail = "imported the record from " + path + " (version " + std::to_string(d.version) + ", " +
               std::to_string(r.songs) + " songs, " + std::to_string(r.importedSongs) + " imported songs)";
    return r;
}
