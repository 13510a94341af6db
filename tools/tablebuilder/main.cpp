// The table builder: content/tables/{song,scene,blockcolor}.csv -> checked records -> the
// table files StreamingAssets/Configs/{sheet}.bytes, encrypted with the key of the settings
// file. Any problem in any table fails the build and writes nothing.
//
//   velmora_tablebuilder --settings assets/settings.json --tables content/tables --out DIR
#include <cstdio>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "data/ContentBuilder.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"

namespace {
// A finished table file waiting in memory; nothing reaches the disk until all tables have passed.
struct Output {
    std::string path;
    Bytes bytes;
};

// Takes one table from CSV to encrypted bytes and adds it to outputs only when each step has
// succeeded. The sheet name in T::excelInfo gives both the source name and the target name.
template <class T>
bool Build(const std::string& tables, const std::string& out, const Cipher::Key& key,
           bool (*check)(const TableOf<T>&, std::vector<std::string>*), std::vector<Output>* outputs,
           std::vector<std::string>* errors) {
    const std::string sheet = T::excelInfo.Sheet;
    auto table = content::ReadTableSource<T>(tables + "/" + sheet + ".csv", errors);
    // The order matters: check gets the table by reference, so it must not run when reading gave
    // none.
    if (!table || !check(*table, errors)) return false;
    std::string error;
    auto file = content::EncryptTable<T>(*table, key, &error);
    if (!file) {
        errors->push_back(sheet + ": " + error);
        return false;
    }
    // Read it back the way the game will, so a table that cannot load never ships.
    auto plain = Cipher::DecryptBytes(key, *file, &error);
    // When decryption fails, the parse is skipped and back stays empty, so both failures end in
    // the one test below, which also compares the row counts.
    auto back = plain ? ByteSerialize::ReadTable<T>(*plain, &error) : std::nullopt;
    if (!back || back->size() != table->size()) {
        errors->push_back(sheet + ": the written table does not read back: " + error);
        return false;
    }
    outputs->push_back({out + "/" + sheet + ".bytes", std::move(*file)});
    std::printf("%s: %zu rows\n", sheet.c_str(), table->size());
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::string settings, tables, out;
    // Arguments are taken in pairs. An unknown flag is passed over with its value, a flag without
    // a value at the end is ignored, and a repeated flag keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--settings") settings = argv[i + 1];
        else if (flag == "--tables") tables = argv[i + 1];
        else if (flag == "--out") out = argv[i + 1];
    }
    if (settings.empty() || tables.empty() || out.empty()) {
        std::fprintf(stderr, "usage: %s --settings FILE --tables DIR --out DIR\n", argv[0]);
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    std::string error;
    if (!Settings::Load(settings, "", "", &error)) {
        std::fprintf(stderr, "tablebuilder: %s\n", error.c_str());
        return 1;
    }
    // The key comes from the settings, so it is fetched only once they have loaded.
    Cipher::Key key = Cipher::SettingsKey();

    std::vector<Output> outputs;
    std::vector<std::string> errors;
    // The three calls run regardless of each other's result, so one run can report the problems of
    // several tables.
    Build<SongConfigure>(tables, out, key, content::CheckSongs, &outputs, &errors);
    Build<SceneConfigure>(tables, out, key, content::CheckScenes, &outputs, &errors);
    Build<BlockColor>(tables, out, key, content::CheckBlockColors, &outputs, &errors);
    // Everything is settled before the output directory is even created.
    if (!errors.empty()) {
        for (const auto& e : errors) std::fprintf(stderr, "tablebuilder: %s\n", e.c_str());
        return 1;
    }
    if (!engine::MakeDirectories(out)) {
        std::fprintf(stderr, "tablebuilder: cannot create %s\n", out.c_str());
        return 1;
    }
    for (const auto& o : outputs) {
        std::string bytes(o.bytes.begin(), o.bytes.end());
        if (!engine::AtomicWriteFile(o.path, bytes, &error, false)) {
            std::fprintf(stderr, "tablebuilder: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
