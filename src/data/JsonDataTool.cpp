#include "data/JsonDataTool.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "data/Cipher.h"
#include "data/DataConstants.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Prefs.h"

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
bool g_sync = true;

std::string_view SkipBom(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

// Decrypts stored text and hands the JSON to the record's parser.
bool DecodeStored(std::string_view stored, const std::function<bool(std::string_view, std::string*)>& decode,
                  std::string* error) {
    auto json = Cipher::Decrypt(stored, error);
    if (!json) return false;
    return decode(*json, error);
}

// The first free name of "path.damaged", "path.damaged-2", ...
std::string AsideName(const std::string& path) {
    std::string candidate = path + ".damaged";
    for (int i = 2; std::filesystem::exists(candidate); ++i) candidate = path + ".damaged-" + std::to_string(i);
    return candidate;
}

void KeepFileAside(const std::string& path, const std::string& why) {
    std::string aside = AsideName(path);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec)
        engine::Log::Error("the save file is damaged and could not be kept aside: " + path + ": " + why + " (" +
                           ec.message() + ")");
    else
        engine::Log::Error("the save file is damaged, kept aside as " + aside + ": " + why);
}

void KeepPreferenceAside(const std::string& name, const std::string& text, const std::string& why) {
    std::string key = name + ".damaged";
    engine::Prefs::SetString(key, text);
    engine::Log::Error("the preference copy of the save is damaged, kept aside under " + key + ": " + why);
}
}  // namespace

std::string JsonDataTool::FilePath(const std::string& name) { return DataConstants::JsonDataPath() + name; }

void JsonDataTool::SetSyncWrites(bool sync) { g_sync = sync; }

bool JsonDataTool::Encode(std::string_view json, std::string* stored, std::string* error) {
    auto text = Cipher::Encrypt(json, error);
    if (!text) return false;
    *stored = std::move(*text);
    return true;
}

void JsonDataTool::WriteText(const std::string& name, const std::string& json) {
    std::string stored, error;
    if (!Encode(json, &stored, &error)) {
        // Nothing is written: an empty or partial text would replace a good save.
        engine::Log::Error("the save record could not be encrypted: " + error);
        return;
    }
    std::string folder = DataConstants::JsonDataPath();
    if (!engine::MakeDirectories(folder)) {
        engine::Log::Error("the save folder could not be created: " + folder);
    } else {
        std::string bytes;
        bytes.reserve(kBom.size() + stored.size());
        bytes.append(kBom).append(stored);
        if (!engine::AtomicWriteFile(FilePath(name), bytes, &error, g_sync))
            engine::Log::Error("the save file could not be written: " + error);
    }
    engine::Prefs::SetString(name, stored);
}

JsonDataTool::Source JsonDataTool::ReadStored(const std::string& name, const Decoder& decode) {
    const std::string path = FilePath(name);
    const std::string prefText = engine::Prefs::GetString(name);
    std::string error;

    auto tryPreference = [&]() -> bool {
        if (prefText.empty()) return false;
        std::string why;
        if (DecodeStored(prefText, decode, &why)) return true;
        KeepPreferenceAside(name, prefText, why);
        return false;
    };
    auto startNew = [&]() {
        engine::Log::Error("no sound copy of the save is left, a new record is started " + name);
        return Source::NewRecord;
    };

    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // First start, or the file was lost: a sound preference copy still holds the progress.
        if (!prefText.empty()) {
            if (tryPreference()) {
                engine::Log::Info("the save file is missing, restored from the preference copy " + name);
                return Source::PreferenceCopy;
            }
            return startNew();
        }
        return Source::NewRecord;
    }

    auto fileText = engine::ReadFile(path);
    if (!fileText) {
        engine::Log::Info("the save file could not be read: " + path + ": " + std::strerror(errno) +
                          "; the preference copy is " + prefText);
        if (tryPreference()) return Source::PreferenceCopy;
        KeepFileAside(path, "unreadable");
        return startNew();
    }
    if (DecodeStored(SkipBom(*fileText), decode, &error)) return Source::File;

    KeepFileAside(path, error);
    if (tryPreference()) {
        engine::Log::Info("the save record is restored from the preference copy " + name);
        return Source::PreferenceCopy;
    }
    return startNew();
}
