/*
 * Writes each JSON record with a counter, encrypted, to a file and to a preference, and on reading
 * picks between the two copies. ReadStored opens both, offers the sound ones to the caller's
 * decoder, sets damaged ones aside and tells ReadJson whether to write the record again. It leaves
 * the resulting counter in g_counts, from which WriteText takes the next one. So a name has to be
 * read before it is first written with the next counter: otherwise counting restarts at 1, and an
 * older copy left behind by a failed write would win the next read.
 */
#include "data/JsonDataTool.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/Cipher.h"
#include "data/DataConstants.h"
#include "engine/FileUtil.h"
#include "engine/JsonDepth.h"
#include "engine/Log.h"
#include "engine/Prefs.h"

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr const char* kCountKey = "saveCount";
bool g_sync = true;
std::map<std::string, int64_t> g_counts;
std::map<std::string, JsonDataTool::ReadOutcome> g_outcomes;

std::string_view SkipBom(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

// The record's JSON with the write counter after its own fields, in the same pretty form.
std::string WithCount(const std::string& json, int64_t count) {
    // The counter is spliced in as text, so the record's own text and key order stay as ToJsonText
    // made them. The last brace is the one closing the outer object.
    size_t close = json.find_last_of('}');
    if (close == std::string::npos) return json;
    // Drops the line break before the closing brace, so the comma lands right behind the last
    // value.
    size_t end = json.find_last_not_of(" \t\r\n", close == 0 ? 0 : close - 1);
    std::string head = json.substr(0, end == std::string::npos ? 0 : end + 1);
    // A record without fields, "{}", leaves just "{" here and gets no comma, which would make the
    // JSON invalid.
    bool empty = !head.empty() && head.back() == '{';
    return head + (empty ? "" : ",") + "\n  \"" + kCountKey + "\": " + std::to_string(count) + "\n}";
}

// One stored copy, decrypted: its JSON and write counter, or why it is no record.
struct Copy {
    bool present = false;
    bool unreadable = false;   // there, but not readable now: neither taken nor kept aside
    bool sound = false;
    std::string json;
    int64_t count = 0;
    std::string why;
};

// Each failed check returns early with `sound` still false. A true `sound` is provisional:
// ReadStored clears it again when the decoder refuses the text.
Copy Open(std::string_view stored) {
    Copy c;
    c.present = true;
    auto json = Cipher::Decrypt(stored, &c.why);
    if (!json) return c;
    // Checked ahead of the parse, so text nested too deep never reaches the parser.
    if (!engine::JsonDepthWithin(*json, &c.why)) return c;
    // The last argument turns exceptions off; bad text comes back as a discarded value instead.
    auto j = nlohmann::json::parse(*json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        c.why = "not valid JSON";
        return c;
    }
    // Without an integer counter the count stays 0, so a sound copy with a positive counter is
    // preferred.
    if (auto it = j.find(kCountKey); it != j.end() && it->is_number_integer()) c.count = it->get<int64_t>();
    c.json = std::move(*json);
    c.sound = true;
    return c;
}

void KeepFileAside(const std::string& path, const std::string& why) {
    std::string aside, error;
    if (engine::KeepAside(path, &aside, &error))
        engine::Log::Error("the save file is damaged, kept aside as " + aside + ": " + why);
    else
        engine::Log::Error("the save file is damaged and could not be kept aside: " + path + ": " + why + " (" + error +
                           ")");
}

// Copies the text and leaves the entry under `name` in place; a later write replaces it. The
// HasKey check keeps an earlier damaged copy from being overwritten.
void KeepPreferenceAside(const std::string& name, const std::string& text, const std::string& why) {
    std::string key = engine::AsideName(name, [](const std::string& k) { return engine::Prefs::HasKey(k); });
    engine::Prefs::SetString(key, text);
    engine::Log::Error("the preference copy of the save is damaged, kept aside under " + key + ": " + why);
}
}  // namespace

std::string JsonDataTool::FilePath(const std::string& name) { return DataConstants::JsonDataPath() + name; }

void JsonDataTool::SetSyncWrites(bool sync) { g_sync = sync; }

int64_t JsonDataTool::WriteCount(const std::string& name) {
    auto it = g_counts.find(name);
    return it == g_counts.end() ? 0 : it->second;
}

JsonDataTool::ReadOutcome JsonDataTool::LastRead(const std::string& name) {
    auto it = g_outcomes.find(name);
    return it == g_outcomes.end() ? ReadOutcome::None : it->second;
}

bool JsonDataTool::Encode(std::string_view json, std::string* stored, std::string* error) {
    auto text = Cipher::Encrypt(json, error);
    if (!text) return false;
    *stored = std::move(*text);
    return true;
}

bool JsonDataTool::WriteText(const std::string& name, const std::string& json, std::string* error, int64_t given) {
    auto fail = [&](const std::string& what) {
        engine::Log::Error(what);
        if (error) *error = what;
        return false;
    };
    int64_t count = given > 0 ? given : WriteCount(name) + 1;
    std::string stored, why;
    if (!Encode(WithCount(json, count), &stored, &why)) {
        // Nothing is written: an empty or partial text would replace a good save.
        return fail("the save record could not be encrypted: " + why);
    }
    // Recorded before either copy is written, so a number is not used again after a partial
    // failure: if the file write fails at 8 and the preference stores 8, the next write gets 9 and
    // outranks both.
    g_counts[name] = count;
    std::string fileError;
    std::string folder = DataConstants::JsonDataPath();
    if (!engine::MakeDirectories(folder)) {
        fileError = "the save folder could not be created: " + folder;
    } else {
        std::string bytes;
        bytes.reserve(kBom.size() + stored.size());
        // Only the file carries the byte-order mark. The preference gets the bare text, so
        // ReadStored strips the mark from the file alone.
        bytes.append(kBom).append(stored);
        if (!engine::AtomicWriteFile(FilePath(name), bytes, &why, g_sync))
            fileError = "the save file could not be written: " + why;
    }
    if (!fileError.empty()) engine::Log::Error(fileError);
    // The preference copy is written in any case: its counter marks it as the newer one. A store
    // that keeps its file untouched this session (logged when it was opened) holds no copy.
    if (engine::Prefs::ReadOnly()) {
        // With read-only preferences the file alone decides the result.
        if (!fileError.empty()) {
            if (error) *error = fileError;
            return false;
        }
        return true;
    }
    if (!engine::Prefs::SetString(name, stored)) {
        std::string what = "the preference copy of the save could not be written " + name;
        if (!fileError.empty()) what = fileError + "; " + what;
        return fail(what);
    }
    if (!fileError.empty()) {
        if (error) *error = fileError;
        return false;
    }
    return true;
}

JsonDataTool::Outcome JsonDataTool::ReadStored(const std::string& name, const Decoder& decode) {
    const std::string path = FilePath(name);
    const std::string prefText = engine::Prefs::GetString(name);
    engine::RemoveStaleTempFiles(path);

    Copy file, pref;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // there and is not mistaken for a first start.
    bool fileThere = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    if (fileThere) {
        std::string why;
        engine::ReadFault fault = engine::ReadFault::None;
        auto text = engine::ReadFile(path, engine::FileLimit::Save, &why, &fault);
        if (text) {
            file = Open(SkipBom(*text));
        } else {
            file.present = true;
            file.why = "unreadable: " + why;
            // A pipe or a device is no save; anything else may hold a sound record once mended.
            file.unreadable = fault != engine::ReadFault::NotAFile;
            if (file.unreadable)
                engine::Log::Error("the save file could not be read: " + path + ": " + why);
        }
    }
    if (!prefText.empty()) pref = Open(prefText);
    // An unreadable store proves nothing about what it holds. Marking the copy present and
    // unreadable keeps the outcome from being Fresh when the file gives no record either.
    if (engine::Prefs::Unreadable()) {
        pref.present = true;
        pref.unreadable = true;
    }

    // The newer sound copy first; the file on a tie.
    Copy* order[2] = {&file, &pref};
    // With the file at 7 and the preference at 8 the preference is tried first; at 8 and 8 the
    // file stays in front.
    if (pref.sound && (!file.sound || pref.count > file.count)) std::swap(order[0], order[1]);
    Copy* taken = nullptr;
    for (Copy* c : order) {
        if (!c->sound) continue;
        // Decoding fills the caller's record, so the loop stops at the first success. A copy
        // refused here is valid JSON but not this record, and is kept aside below like a damaged
        // one. A copy the loop does not reach keeps the soundness Open gave it.
        if (decode(c->json, &c->why)) {
            taken = c;
            break;
        }
        c->sound = false;
    }
    // Has to happen before returning: on Rewrite the caller writes both copies, which would
    // replace the damaged data.
    if (file.present && !file.sound && !file.unreadable) KeepFileAside(path, file.why);
    if (pref.present && !pref.sound && !pref.unreadable) KeepPreferenceAside(name, prefText, pref.why);

    if (!taken) {
        // A copy that parsed but was refused by the decoder still has its counter. Going on from
        // the higher one lets the new record outrank both: 4 and 6 here make the next write 7.
        g_counts[name] = std::max(file.count, pref.count);
        if (file.unreadable || pref.unreadable) {
            g_outcomes[name] = ReadOutcome::Unreadable;
            engine::Log::Error("the save could not be read, so this session's progress is not saved: " + name);
            return Outcome::Unreadable;
        }
        g_outcomes[name] = file.present || pref.present ? ReadOutcome::StartedOverDamaged : ReadOutcome::Fresh;
        if (file.present || pref.present)
            engine::Log::Error("no sound copy of the save is left, a new record is started " + name);
        return Outcome::Rewrite;
    }
    g_counts[name] = taken->count;
    g_outcomes[name] = ReadOutcome::Sound;
    // The file is enough only if the preference copy is sound and has the same counter. With the
    // file at 9 and the preference at 8, the rewrite stores both under 10.
    if (taken == &file) return pref.count != file.count || !pref.sound ? Outcome::Rewrite : Outcome::Taken;
    if (file.unreadable) {
        // Not written over at start: the next change is saved as usual.
        engine::Log::Info("the save record is taken from the preference copy, the file could not be read " + name);
        return Outcome::Taken;
    }
    if (!fileThere)
        engine::Log::Info("the save file is missing, restored from the preference copy " + name);
    else if (file.sound)
        engine::Log::Info("the preference copy of the save is newer than the file, restored from it " + name);
    else
        engine::Log::Info("the save record is restored from the preference copy " + name);
    return Outcome::Rewrite;
}
