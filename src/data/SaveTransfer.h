#pragma once
// The player's whole record as one file they can carry to another device: the save, and the
// parts other features keep beside it (per-route audio offsets, imported songs' charts; their
// MP3s stay behind). The file ("velmora-save-YYYY-MM-DD.json") is plain JSON:
//
//   { "format": "velmora-save", "version": 1, "exported": "2026-12-25 18:04:11",
//     "save": { the record's own keys in field order, then "saveCount" },
//     "offsets": { ... }, "importedSongs": [ ... ],
//     "checksum": "sha256:<hex of the SHA-256 of the object without this key, compact form>" }
//
// Import reads and checks the whole file first (size, JSON, format, version, checksum, the
// record and every part) and replaces nothing until all of it holds; a file that fails any check
// is refused with a tip for the player and the reason in the log. A file of an older version is
// migrated step by step to today's form before the checks of the record; a newer one is refused.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/LocalTime.h"
#include "data/UserData.h"

class SaveTransfer {
public:
    static constexpr const char* Format = "velmora-save";
    static constexpr int Version = 1;
    static constexpr uint64_t MaxBytes = 32u << 20;

    // Player texts.
    static constexpr const char* ExportedTip = "存档已导出";
    static constexpr const char* ImportedTip = "存档已导入";
    static constexpr const char* DamagedTip = "存档文件已损坏或不完整，进度没有改变";
    static constexpr const char* NewerTip = "这个存档来自更新版本的游戏，请先更新游戏，进度没有改变";
    static constexpr const char* NotASaveTip = "这不是游戏的存档文件，进度没有改变";
    static constexpr const char* UnreadableTip = "无法读取存档文件，进度没有改变";
    static constexpr const char* WriteFailedTip = "存档无法写入，进度没有改变";
    static constexpr const char* NoFileTip = "没有找到可导入的存档文件";

    // A part of the record kept by a feature above this layer. `save` gives its JSON text (an
    // object for "offsets", an array for "importedSongs"); `check` says whether a carried text
    // can be taken; `apply` takes it (called only after every check of the file has passed).
    struct Part {
        std::string key;
        std::function<std::string()> save;
        std::function<bool(std::string_view json, std::string* error)> check;
        std::function<bool(std::string_view json, std::string* error)> apply;
    };
    // The parts every file has; an unregistered one is carried empty.
    static constexpr const char* OffsetsKey = "offsets";
    static constexpr const char* ImportedSongsKey = "importedSongs";
    static void RegisterPart(Part part);   // replaces a part of the same key
    static void ClearParts();

    struct Result {
        bool ok = false;
        std::string tip;      // for the player
        std::string detail;   // for the log: what was wrong, or what was done
        std::string path;     // the file written or read
        int songs = 0;        // owned songs in the record
        int importedSongs = 0;
    };

    static std::string FileName(const LocalDateTime& date);   // "velmora-save-2026-12-25.json"
    // The folder the settings screen exports to and imports from (the data folder's "export/").
    static std::string ExportFolder();
    // The newest "velmora-save-*.json" in `folder`, or "" when there is none.
    static std::string NewestIn(const std::string& folder);

    // The file's text for the live record (the record must be loaded).
    static std::string Encode(const UserData& record, int64_t saveCount);
    // Writes the live record to `path`, or into the folder `path` names under FileName(today).
    static Result Export(const std::string& path);

    struct Decoded {
        UserData record;
        int64_t saveCount = 0;
        int version = 0;   // as found in the file, before migration
        std::string offsets = "{}";
        std::string importedSongs = "[]";
    };
    // Reads and checks a file's text (nothing is changed). False with the tip and the reason.
    static bool Decode(std::string_view text, Decoded& out, Result& result);
    // Reads `path`, checks it whole, then replaces the live record and the parts.
    static Result Import(const std::string& path);
};
