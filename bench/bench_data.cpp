// Data layer hot paths: loading the song table at start-up and writing the save record, which
// the game does after every change.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "core/Settings.h"
#include "data/ByteSerialize.h"
#include "data/Cipher.h"
#include "data/JsonDataTool.h"
#include "data/SaveTransfer.h"
#include "data/UserDataManager.h"
#include "core/Singleton.h"
#include "data/SongConfigure.h"
#include "data/UserData.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Prefs.h"

namespace {
void UseKey() {
    SettingsValues v = Settings::Get();
    v.cipherKey = "Vm3lo7aK";
    v.cipherIV = "t1leIV08";
    Settings::Set(v);
}

Bytes SongTableFile(int rows) {
    TableOf<SongConfigure> table;
    for (int i = 0; i < rows; ++i) {
        SongConfigure s;
        s.id = 1000 + i;
        s.songName = "欢乐颂 第" + std::to_string(i) + "首";
        s.songInfo = "贝多芬 · 第九交响曲";
        s.songSign = i % 3 == 0 ? "recommend" : i % 3 == 1 ? "new" : "hot";
        s.icon = "song_" + std::to_string(s.id);
        s.level = i % 2 ? "normal" : "easy";
        s.lockType = i % 4;
        s.gold = 300;
        s.inLocal = i % 2;
        s.speed = 1.1f;
        table.InsertOrAssign(s.id, s);
    }
    return *Cipher::Encrypt(std::span<const uint8_t>(*ByteSerialize::WriteTable<SongConfigure>(table)));
}

UserData RecordWithSongs(int songs) {
    UserData d;
    for (int i = 0; i < songs; ++i) d.AddSong(1000 + i, i % 4, 1000 + i * 37);
    for (int i = 0; i < 20; ++i) d.UpdateCollectList(1000 + i);
    d.totalGold = 123456;
    return d;
}

// A scratch writable data folder for the save benchmarks.
struct SaveFolder {
    std::string root;
    SaveFolder() {
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        root = mkdtemp(pattern);
        engine::AppConfig c;
        c.persistentDir = root;
        c.assetsDir = root;
        engine::Application::Configure(c);
        UseKey();
        engine::Log::SetConsoleEnabled(false);
    }
    ~SaveFolder() {
        engine::Prefs::Close();
        JsonDataTool::SetSyncWrites(true);
        std::filesystem::remove_all(root);
    }
};
}  // namespace

// Decrypt and parse a 1000-row song table, as the game does at start-up.
static void BM_SongTableLoad1000Rows(benchmark::State& state) {
    UseKey();
    Bytes file = SongTableFile(1000);
    for (auto _ : state) {
        auto table = ReadTableFile<SongConfigure>(file);
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * 1000);   // items: rows
}
BENCHMARK(BM_SongTableLoad1000Rows)->Unit(benchmark::kMicrosecond);

// Serialise and encrypt a save record (no file). Arg: owned songs.
static void BM_SaveEncode(benchmark::State& state) {
    UseKey();
    UserData d = RecordWithSongs(int(state.range(0)));
    std::string stored;
    for (auto _ : state) {
        JsonDataTool::Encode(ToJsonText(d), &stored, nullptr);
        benchmark::DoNotOptimize(stored);
    }
    state.counters["bytes"] = double(stored.size());
}
BENCHMARK(BM_SaveEncode)->Arg(14)->Arg(500)->Unit(benchmark::kMicrosecond);

// One save write without the disk sync: serialise, encrypt, write the temporary file and rename
// it over the save. The preference copy is kept in memory only here (the store is closed).
// Arg: owned songs (14 is the whole shipped song list, 500 the stress case).
static void BM_SaveWriteNoSync(benchmark::State& state) {
    SaveFolder folder;
    engine::Prefs::Close();
    JsonDataTool::SetSyncWrites(false);
    UserData d = RecordWithSongs(int(state.range(0)));
    for (auto _ : state) {
        d.UpdateGold(1);
        JsonDataTool::WriteJson("corvanite.mavoki", d);
    }
}
BENCHMARK(BM_SaveWriteNoSync)->Arg(14)->Arg(500)->Unit(benchmark::kMicrosecond);

// The same write as the game does it: save file and preference file, each synced to disk.
static void BM_SaveWrite500SongsSynced(benchmark::State& state) {
    SaveFolder folder;
    engine::Prefs::Open(folder.root);
    UserData d = RecordWithSongs(500);
    for (auto _ : state) {
        d.UpdateGold(1);
        JsonDataTool::WriteJson("corvanite.mavoki", d);
    }
}
BENCHMARK(BM_SaveWrite500SongsSynced)->Unit(benchmark::kMicrosecond);

// Read the save back: file, decrypt, parse.
static void BM_SaveRead500Songs(benchmark::State& state) {
    SaveFolder folder;
    engine::Prefs::Close();
    JsonDataTool::SetSyncWrites(false);
    JsonDataTool::WriteJson("corvanite.mavoki", RecordWithSongs(500));
    for (auto _ : state) {
        auto record = JsonDataTool::ReadJson<UserData>("corvanite.mavoki");
        if (record->songList.size() != 500) state.SkipWithError("the record did not read back");
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_SaveRead500Songs)->Unit(benchmark::kMicrosecond);

// Carrying the record: export to one file and import it back, for a player with the 14 shipped
// songs owned and 3 imported songs whose charts (600 rows each) travel with the save. The export
// is written synced, as the settings screen does it; the import reads, checks and stores.
namespace {
std::string ImportedSongsJson() {
    std::string j = "[";
    for (int s = 0; s < 3; ++s) {
        j += std::string(s ? "," : "") + "{\"id\":" + std::to_string(90001 + s) + ",\"name\":\"my song " +
             std::to_string(s) + "\",\"chart\":[";
        for (int r = 0; r < 600; ++r)
            j += std::string(r ? "," : "") + "{\"id\":" + std::to_string(r + 1) + ",\"time\":" +
                 std::to_string(0.5 + r * 0.3) + ",\"type\":11,\"posx\":" + std::to_string(r % 4 - 2 ? r % 4 - 2 : 1) +
                 ",\"other\":0,\"bpm\":0.5}";
        j += "]}";
    }
    return j + "]";
}
}  // namespace

static void BM_SaveExportImport14Songs3Imported(benchmark::State& state) {
    SaveFolder folder;
    engine::Prefs::Open(folder.root);
    const std::string songs = ImportedSongsJson();
    SaveTransfer::RegisterPart({SaveTransfer::ImportedSongsKey, [&] { return songs; }, nullptr, nullptr});
    UserDataManager::Instance().ReplaceRecord(RecordWithSongs(14), 0, nullptr);
    const std::string file = folder.root + "/velmora-save-bench.json";
    const bool import = state.range(0) == 1;
    SaveTransfer::Export(file);
    size_t bytes = 0;
    for (auto _ : state) {
        SaveTransfer::Result r = import ? SaveTransfer::Import(file) : SaveTransfer::Export(file);
        if (!r.ok || r.songs != 14 || r.importedSongs != 3) state.SkipWithError(r.detail.c_str());
        bytes = std::filesystem::file_size(file);
    }
    state.counters["file_bytes"] = double(bytes);
    SaveTransfer::ClearParts();
    SingletonRegistry::ResetAll();
}
BENCHMARK(BM_SaveExportImport14Songs3Imported)->Arg(0)->Arg(1)->ArgNames({"import"})->Unit(benchmark::kMillisecond);
