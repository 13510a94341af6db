/*
 * Keeps the player's own imported songs: checks an MP3, charts it, stores it and puts it in the
 * game's song catalogue. Import makes the cheap checks on the main thread, then hands a Job to a
 * worker that reads, hashes, decodes, analyses and writes the files. OnUpdaten polls the job each
 * frame and calls Finish, which joins the worker and alone changes the song list for an import.
 * The list is loaded on first use and registered once the configuration is loaded. Songs also
 * travel inside a carried save, with their charts but without their audio.
 */
#include "gameplay/MySongsManager.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/MessageManager.h"
#include "core/MonoUpdateManager.h"
#include "data/ContentBuilder.h"
#include "data/SaveTransfer.h"
#include "data/SongConfigScriptObject.h"
#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "engine/AsyncWork.h"
#include "engine/Engine.h"
#include "engine/FileUtil.h"
#include "engine/JsonDepth.h"
#include "engine/Log.h"
#include "engine/NumberText.h"
#include "engine/Time.h"
#include "engine/audio/AudioClip.h"
#include "gameplay/Convert2Song.h"
#include "platform/MusicAnalyzer.h"
#include "services/ConfigData.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

namespace mysongs {

const char* const TipNotMp3 = "导入失败：这不是一首 MP3 歌曲";
const char* const TipTooLong = "导入失败：歌曲超过 10 分钟";
const char* const TipTooBig = "导入失败：文件太大（最多 32 MB）";
const char* const TipSilent = "导入失败：这首歌听不到声音";
const char* const TipNoBeat = "导入失败：这首歌里找不到节拍";
const char* const TipNoFile = "导入失败：读不到这个文件";
const char* const TipBusy = "正在导入另一首歌曲，请稍候";
const char* const TipNotStored = "导入失败：歌曲无法保存";
const char* const TipDropHint = "把 MP3 歌曲拖到游戏窗口里即可导入";

std::string SongName(const std::string& fileName) {
    std::string base = fileName;
    if (auto slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
    // A dot in first place is no extension, so ".mp3" stays whole instead of leaving an empty
    // name.
    if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base = base.substr(0, dot);
    // Whole UTF-8 characters only; control characters, separators and broken bytes are dropped.
    std::string out;
    int chars = 0;
    for (size_t i = 0; i < base.size() && chars < 40;) {
        const unsigned char c = static_cast<unsigned char>(base[i]);
        // The lead byte tells the length of the character: 0xE6 starts one of 3 bytes. A stray
        // continuation byte gives 0 and is dropped.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        bool ok = len > 0 && i + len <= base.size();
        // The bytes after the first must have the form 10xxxxxx, or the character is broken.
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(base[i + k]) >> 6) == 0x2;
        if (!ok) {
            // Skips one byte, not the claimed length, so a good character right after a broken one
            // is still found.
            ++i;
            continue;
        }
        if (len == 1 && (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '"' || c == ',')) {
            ++i;
            continue;
        }
        out.append(base, i, len);
        i += len;
        // Counts characters, not bytes: 40 Chinese characters of 3 bytes each make a name of 120
        // bytes.
        ++chars;
    }
    // Trimming comes after the filter, since dropped characters can leave spaces at the ends. A
    // name with nothing left gets the default one.
    const auto first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
    out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
    return out.empty() ? std::string("我的歌曲") : out;
}

namespace {
// Reads the chart's CSV rows, all or nothing: one bad row gives an empty chart, which the callers
// take as unplayable. A blank line counts as a bad row.
std::vector<SongConfig> ParseChart(const std::string& text) {
    std::vector<SongConfig> chart;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);   // the header
    while (std::getline(in, line)) {
        SongConfig r;
        float* floats[] = {&r.time, &r.posx, &r.bpm};
        int32_t* ints[] = {&r.id, &r.type, &r.other};
        std::stringstream ls(line);
        std::string cell;
        int column = 0;
        bool ok = true;
        while (std::getline(ls, cell, ',') && ok) {
            const char* b = cell.data();
            const char* e = b + cell.size();
            // The even columns 0, 2 and 4 are the integers id, type and other, found at column /
            // 2; the odd ones 1, 3 and 5 are the floats time, posx and bpm.
            if (column == 0 || column == 2 || column == 4) ok = std::from_chars(b, e, *ints[column / 2]).ec == std::errc();
            else if (column < 6) ok = engine::FloatFromChars(b, e, *floats[column == 1 ? 0 : column == 3 ? 1 : 2]).ec == std::errc();
            ++column;
        }
        // Both a short row and one with a seventh cell are refused; cells beyond the sixth are
        // counted but not read.
        if (!ok || column != 6) return {};
        chart.push_back(r);
    }
    return chart;
}

// A hold is counted at its end row, so its other rows add nothing. One Tap and one DoubleLongEnd
// make 3 tiles.
int TileCount(const std::vector<SongConfig>& chart) {
    int n = 0;
    for (const auto& r : chart) {
        if (r.type == SongNoteType::Tap || r.type == SongNoteType::LongEnd) n += 1;
        if (r.type == SongNoteType::DoubleTap || r.type == SongNoteType::DoubleLongEnd) n += 2;
    }
    return n;
}
}  // namespace

// Runs on the import's worker, so it touches no manager and reports only through `progress` and
// its result. An empty tip in the result means success; otherwise tip is the text for the player
// and why the one for the log.
Charted ChartImportedSong(std::string_view bytes, uint32_t seed, std::atomic<float>* progress) {
    auto report = [&](float p) {
        if (progress) progress->store(p);
    };
    Charted out;
    std::string error;
    auto clip = engine::AudioClip::DecodeMp3(bytes, "import", &error);
    if (!clip || clip->samples() == 0) {
        out.tip = TipNotMp3;
        out.why = "not an MP3 (" + error + ")";
        return out;
    }
    out.seconds = clip->length();
    if (out.seconds > MaxSeconds) {
        out.tip = TipTooLong;
        out.why = "longer than ten minutes";
        return out;
    }
    report(0.3f);
    const platform::MonoSignal mono = platform::MixToMono(*clip);
    // Frees the decoded audio before the analysis, which needs only the mono mix; ten minutes of
    // samples take a lot of memory.
    clip.reset();
    double sum = 0;
    for (float s : mono.samples) sum += double(s) * s;
    // Loudness as the mean square in decibels: a steady level of 0.001 gives -60. The 1e-20 keeps
    // pure silence at -200 instead of the logarithm of zero, and max(1, ...) avoids dividing by
    // zero without samples.
    const double rmsDb = 10 * std::log10(sum / double(std::max<size_t>(1, mono.samples.size())) + 1e-20);
    if (rmsDb < -60) {
        out.tip = TipSilent;
        out.why = "silent";
        return out;
    }
    platform::MusicAnalyzer analyzer;
    platform::AnalysisResult analysis = analyzer.Analyze(mono, 6);
    report(0.9f);
    const double bpm = analysis.beats.empty() ? 0 : analysis.beats.back().bpm;
    // The finite and positive test guards the division 60 / bpm below, which turns 120 BPM into
    // 0.5 seconds a beat.
    if (analysis.onsets.size() < 8 || !std::isfinite(bpm) || !(bpm > 0)) {
        out.tip = TipNoBeat;
        out.why = "no notes or beat found";
        return out;
    }
    Convert2Song tool(analyzer, "/nonexistent", "/nonexistent", seed);
    out.chartText = tool.BuildChart(analysis.onsets, 60.0 / bpm, analysis.strengths, {ChartLevel::Normal, 1.0});
    // The chart is read back from its text, so what is checked here is exactly what a later start
    // reads from the stored file.
    out.chart = ParseChart(out.chartText);
    std::vector<std::string> errors;
    if (out.chart.empty() || !content::CheckChart("import", out.chart, &errors)) {
        out.tip = TipNoBeat;
        out.why = "no playable chart";
        return out;
    }
    out.bpm = bpm;
    out.tiles = TileCount(out.chart);
    return out;
}

}  // namespace mysongs

namespace {
using json = nlohmann::json;

std::string Folder() { return engine::Application::persistentDataPath() + "/MySongs/"; }
std::string ListPath() { return Folder() + "songs.json"; }
std::string ChartPath(int32_t id) { return Folder() + std::to_string(id) + ".csv"; }
std::string AudioPath(int32_t id) { return engine::Application::persistentDataPath() + "/Song/" + std::to_string(id) + ".mp3"; }

// Gives 16 hexadecimal digits, padded with zeros; the buffer's 17th byte holds the terminator.
// Import relies on that fixed width when it takes the first 8 digits as a seed.
std::string Hash(std::string_view bytes) {
    uint64_t h = 1469598103934665603ull;   // FNV-1a: tells one file from another, nothing more
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// One decimal for display: 127.96 shows as 128.0.
std::string Bpm1(double bpm) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", bpm);
    return buf;
}

// One song as the list (and a carried save) writes it; id and name checked by the caller.
MySongsManager::Song SongFromJson(const json& e) {
    MySongsManager::Song s;
    s.id = e["id"].get<int32_t>();
    // SongName cuts off the last extension, so one is added for it to cut. Without it a stored
    // name such as "No. 5" would shrink to "No".
    s.name = mysongs::SongName(e["name"].get<std::string>() + ".mp3");
    s.bpm = e.value("bpm", json(0)).is_number() ? e["bpm"].get<double>() : 0;
    s.tiles = e.value("tiles", json(0)).is_number_integer() ? e["tiles"].get<int>() : 0;
    s.seconds = e.value("seconds", json(0)).is_number() ? e["seconds"].get<double>() : 0;
    s.hash = e.value("hash", json("")).is_string() ? e["hash"].get<std::string>() : "";
    return s;
}

// Builds the catalogue entry of an imported song, with lock type and price both 0.
SongConfigure RecordOf(const MySongsManager::Song& s) {
    SongConfigure r;
    r.id = s.id;
    r.songName = s.name;
    r.songInfo = "我的歌曲 · " + Bpm1(s.bpm) + " BPM";
    r.songSign = "mine";
    r.level = "normal";
    r.lockType = 0;
    r.gold = 0;
    r.inLocal = 0;
    r.speed = 1;
    return r;
}

void ShowTip(const std::string& text) {
    // The panel is opened before the text is broadcast, so that it can be there to receive it.
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    MessageManager::BroadMessage("OnHandleTipMessage", text);
}
}  // namespace

// One import, shared by the manager and the worker's lambda, so it lives until both have let go of
// it.
struct MySongsManager::Job {
    // Set before the worker starts, read-only while it runs.
    std::string path, name, audioPath, chartPath;
    int32_t id = 0;
    int askedFrame = 0;
    // A copy, so the worker can look for duplicates without reading the song list the main thread
    // owns.
    std::vector<std::pair<std::string, int32_t>> known;   // (hash, id) of the songs already there
    // The worker's answer, read once `done` is set.
    std::atomic<float> progress{0};
    // Stored last by the worker: once the main thread reads true here, the plain fields below are
    // complete and can be read without a lock.
    std::atomic<bool> done{false};
    mysongs::Charted result;
    std::string hash;
    int32_t existing = -1;
};

void MySongsManager::Init() {
    update_ = CallBack([] {
        // Looks the instance up on each call instead of holding a pointer, so a callback that
        // outlives the manager does nothing.
        if (MySongsManager::Exists()) MySongsManager::Instance().OnUpdaten();
    });
    MonoUpdateManager::RegisterUpdate(update_);
    // Hands the save transfer three steps for this part: write the songs out, check a received
    // list without changing anything, and take it in.
    SaveTransfer::RegisterPart({SaveTransfer::ImportedSongsKey, [] { return MySongsManager::Instance().CarriedJson(); },
                                &MySongsManager::CheckCarried, [](std::string_view json, std::string* error) {
                                    return MySongsManager::Instance().TakeCarried(json, error);
                                }});
}

// Writes every song together with its whole chart text, since the chart's file does not travel.
// The MP3 is not included.
std::string MySongsManager::CarriedJson() {
    json list = json::array();
    for (const auto& s : Songs()) {
        auto chart = engine::ReadFile(ChartPath(s.id), engine::FileLimit::Config);
        if (!chart) continue;   // a song without its chart cannot travel
        list.push_back({{"id", s.id}, {"name", s.name}, {"bpm", s.bpm}, {"tiles", s.tiles}, {"seconds", s.seconds},
                        {"hash", s.hash}, {"chart", *chart}});
    }
    return list.dump();
}

bool MySongsManager::CheckCarried(std::string_view text, std::string* error) {
    // Parses without exceptions: broken text gives a discarded value, which is no array and so
    // fails the next test.
    json j = json::parse(text, nullptr, false);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_array()) return fail("the player's songs are not a list");
    std::vector<int32_t> ids;
    for (const auto& e : j) {
        if (!e.is_object() || !e.value("id", json()).is_number_integer() || !e.value("name", json()).is_string() ||
            !e.value("chart", json()).is_string())
            return fail("a song has no id, name or chart");
        int32_t id = e["id"].get<int32_t>();
        // Ids below FirstId are not for imported songs, and the same id twice would make two songs
        // share one chart file.
        if (id < mysongs::FirstId || std::find(ids.begin(), ids.end(), id) != ids.end())
            return fail("a song's id is not one of the player's: " + std::to_string(id));
        ids.push_back(id);
        std::vector<std::string> errors;
        auto chart = mysongs::ParseChart(e["chart"].get<std::string>());
        // Checked as strictly as a fresh import, so a chart that cannot be played is refused
        // before anything is stored.
        if (chart.empty() || !content::CheckChart(std::to_string(id), chart, &errors))
            return fail("the chart of song " + std::to_string(id) + " cannot be played");
    }
    return true;
}

bool MySongsManager::TakeCarried(std::string_view text, std::string* error) {
    // The whole list is checked before the first write, so one bad song keeps the others from
    // being stored as well. It also lets the loop below read id, name and chart without testing
    // them again.
    if (!CheckCarried(text, error)) return false;
    Load();
    bool listed = false;
    for (const auto& e : json::parse(text)) {
        Song song = SongFromJson(e);
        const std::string chartText = e["chart"].get<std::string>();
        engine::MakeDirectories(Folder());
        std::string why;
        if (!engine::AtomicWriteFile(ChartPath(song.id), chartText, &why)) {
            if (error) *error = "the chart of song " + std::to_string(song.id) + " cannot be stored: " + why;
            return false;
        }
        if (!engine::FileExists(AudioPath(song.id))) {
            // Its MP3 stayed on the other device: kept until the player brings the file.
            engine::MakeDirectories(Folder() + "carried/");
            json kept = e;
            // The chart already has its own file by now, so the note kept for the song leaves it
            // out.
            kept.erase("chart");
            engine::AtomicWriteFile(Folder() + "carried/" + std::to_string(song.id) + ".json", kept.dump(1), &why);
            engine::Log::Info("my song " + std::to_string(song.id) + " came with the save, waiting for its MP3");
            continue;
        }
        // A song with the same id is replaced in place, keeping its position in the list; taking
        // the same save twice makes no duplicates.
        auto same = std::find_if(songs_.begin(), songs_.end(), [&](const Song& s) { return s.id == song.id; });
        if (same != songs_.end())
            *same = song;
        else
            songs_.push_back(song);
        // Before the configuration is loaded there is no catalogue to enter; OnUpdaten then
        // registers the song with the rest of the list.
        if (ConfigData::Instance().Loaded()) Register(song, mysongs::ParseChart(chartText));
        listed = true;
    }
    // Written once after the loop, and only when some song had its audio here.
    if (listed && !WriteList(error)) return false;
    if (listed && changed_) changed_();
    return true;
}

MySongsManager::~MySongsManager() {
    // Destroying a thread that is still joinable ends the program, so a running import is waited
    // for.
    if (worker_.joinable()) worker_.join();
}

void MySongsManager::Dispose() {
    // The worker is joined before its job is let go, and clearing both flags makes the next use
    // load and register the list again.
    if (worker_.joinable()) worker_.join();
    job_.reset();
    songs_.clear();
    loaded_ = registered_ = false;
}

// The reference is to the live list: an import, a removal or a carried save changes what it shows
// and can move its elements.
const std::vector<MySongsManager::Song>& MySongsManager::Songs() {
    Load();
    return songs_;
}

bool MySongsManager::IsMySong(int32_t id) {
    Load();
    return std::any_of(songs_.begin(), songs_.end(), [id](const Song& s) { return s.id == id; });
}

void MySongsManager::Load() {
    if (loaded_) return;
    // Set before the reading, since IsMySong below calls Load again; set at the end, that call
    // would recurse without end. A failed load is not tried again either.
    loaded_ = true;
    songs_.clear();
    if (!engine::FileExists(ListPath())) return;
    std::string error;
    auto text = engine::ReadFile(ListPath(), engine::FileLimit::Config, &error);
    json j = text ? json::parse(*text, nullptr, false) : json();
    if (!text || j.is_discarded() || !j.is_object() || !j.contains("songs") || !j["songs"].is_array()) {
        // A damaged list is kept aside, never overwritten by the next import.
        std::string aside;
        engine::KeepAside(ListPath(), &aside, &error);
        engine::Log::Error("the list of my songs is damaged, kept as " + aside);
        return;
    }
    for (const auto& e : j["songs"]) {
        if (!e.is_object() || !e.value("id", json()).is_number_integer() || !e.value("name", json()).is_string()) continue;
        Song s = SongFromJson(e);
        // IsMySong searches the songs read so far, so of two entries with one id the first is
        // kept.
        if (s.id < mysongs::FirstId || IsMySong(s.id)) continue;
        songs_.push_back(std::move(s));
    }
}

// Writes songs_ as it stands. Finish and Remove change the list first and take the change back
// when this returns false, so memory and disk agree.
bool MySongsManager::WriteList(std::string* error) {
    json list = json::array();
    for (const auto& s : songs_)
        list.push_back({{"id", s.id}, {"name", s.name}, {"bpm", s.bpm}, {"tiles", s.tiles}, {"seconds", s.seconds}, {"hash", s.hash}});
    engine::MakeDirectories(Folder());
    // Renamed into place whole, without waiting for the disk: this runs in a frame, and the files
    // it names were synced by the worker.
    return engine::AtomicWriteFile(ListPath(), json{{"songs", list}}.dump(1), error, false);
}

// A song needs both entries, its record in the catalogue and its chart in the chart set; Remove
// takes both away again.
void MySongsManager::Register(const Song& song, std::vector<SongConfig> chart) {
    ConfigData::Instance().songConfigureDic[song.id] = RecordOf(song);
    SongConfigScriptObject::Instance().PutSongConfig(song.id, std::move(chart));
}

void MySongsManager::OnUpdaten() {
    // Runs once, in the first frame that finds the configuration loaded.
    if (!registered_ && ConfigData::Instance().Loaded()) {
        registered_ = true;
        // The chart set is read now, at start-up, not in the frame an import finishes.
        SongConfigScriptObject::Instance();
        Load();
        std::vector<Song> kept;
        for (const auto& s : songs_) {
            std::vector<std::string> errors;
            auto text = engine::ReadFile(ChartPath(s.id), engine::FileLimit::Config);
            auto chart = text ? mysongs::ParseChart(*text) : std::vector<SongConfig>{};
            // A song with a missing or unplayable chart, or without its MP3, is left out of the
            // list in memory. The list file is not rewritten here.
            if (chart.empty() || !content::CheckChart(ChartPath(s.id), chart, &errors) || !engine::FileExists(AudioPath(s.id))) {
                engine::Log::Error("my song is missing its chart or audio, not listed: " + std::to_string(s.id));
                continue;
            }
            Register(s, std::move(chart));
            kept.push_back(s);
        }
        songs_ = std::move(kept);
        engine::Log::Info("my songs: " + std::to_string(songs_.size()) + " listed");
        if (changed_) changed_();
    }
    // The frame of the request decides when the result may be used, so even a job already done
    // waits until Due allows it.
    if (!job_ || !engine::AsyncWork::Due(job_->askedFrame)) return;
    if (job_->done.load()) {
        Finish();
        return;
    }
    // In lockstep the charting's progress would tell the machine's speed.
    if (engine::AsyncWork::Lockstep()) return;
    const float p = job_->progress.load();
    // Broadcasts only a changed value. Import sets shownProgress_ to -1, which no progress equals,
    // so the first poll reports.
    if (p != shownProgress_) {
        shownProgress_ = p;
        MessageManager::BroadMessage("OnHandleDownLoad", p);
    }
}

// Starts an import and returns at once; true means only that the worker is running. Its outcome
// comes later through Finish. The checks go from cheap to dear, and each refusal shows its own
// tip.
bool MySongsManager::Import(const std::string& path) {
    Load();
    const std::string name = mysongs::SongName(path);
    if (job_) {
        ShowTip(mysongs::TipBusy);
        return false;
    }
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::error_code ec;
    // The error_code forms are used so that an unreadable path ends in the tip below and not in an
    // exception.
    const bool regular = std::filesystem::is_regular_file(path, ec);
    const auto size = regular ? std::filesystem::file_size(path, ec) : 0;
    if (!regular || ec) {
        lastFailed_ = true;
        Fail(mysongs::TipNoFile, "cannot be read");
        return false;
    }
    if (ext != ".mp3") {
        lastFailed_ = true;
        Fail(mysongs::TipNotMp3, "not an .mp3 file");
        return false;
    }
    if (size > mysongs::MaxBytes) {
        lastFailed_ = true;
        Fail(mysongs::TipTooBig, "over 32 MB");
        return false;
    }
    auto job = std::make_shared<Job>();
    job->path = path;
    job->name = name;
    int32_t id = mysongs::FirstId;
    // A new id: never one of a song the player has (or had: its best score stays in the save).
    while (IsMySong(id) || UserDataManager::Instance().IsExistSong(id)) ++id;
    job->id = id;
    job->askedFrame = engine::Time::frameCount;
    job->audioPath = AudioPath(id);
    job->chartPath = ChartPath(id);
    for (const auto& s : songs_) job->known.emplace_back(s.hash, s.id);
    job_ = job;
    lastFailed_ = false;
    shownProgress_ = -1;
    UIPanelManager::Instance().OpenPanel(PanelType::DownLoadPanel);
    MessageManager::BroadMessage("OnHandleDownLoad", 0.0f);
    // The lambda holds the job and not the manager, so the worker shares nothing else with the
    // main thread. Finish has joined the previous worker by now; assigning over a joinable thread
    // would end the program.
    worker_ = std::thread([job] {
        std::string error;
        // The size limit is given again, as the file may have grown since it was checked.
        auto bytes = engine::ReadFile(job->path, mysongs::MaxBytes, &error);
        if (!bytes) {
            job->result.tip = mysongs::TipNoFile;
            job->result.why = "cannot be read (" + error + ")";
            job->done.store(true);
            return;
        }
        job->hash = Hash(*bytes);
        // The same bytes under another file name are found here, before the slow decoding, and
        // nothing is written.
        for (const auto& [hash, known] : job->known)
            if (hash == job->hash) {
                job->existing = known;
                job->done.store(true);
                return;
            }
        job->progress.store(0.1f);
        // The first 8 hexadecimal digits fit 32 bits exactly. Taking the seed from the content
        // gives the same file the same seed on each import.
        uint32_t seed = uint32_t(std::stoull(job->hash.substr(0, 8), nullptr, 16));
        job->result = mysongs::ChartImportedSong(*bytes, seed, &job->progress);
        if (job->result.tip.empty()) {
            // Both files or neither; the folders only once there is a song to keep.
            engine::MakeDirectories(std::filesystem::path(job->audioPath).parent_path().string());
            engine::MakeDirectories(std::filesystem::path(job->chartPath).parent_path().string());
            // If either write fails, both paths are removed, with errors ignored because one of
            // the files may not exist.
            if (!engine::AtomicWriteFile(job->audioPath, *bytes, &error) ||
                !engine::AtomicWriteFile(job->chartPath, job->result.chartText, &error)) {
                std::error_code ec;
                std::filesystem::remove(job->audioPath, ec);
                std::filesystem::remove(job->chartPath, ec);
                job->result.tip = mysongs::TipNotStored;
                job->result.why = "cannot be stored (" + error + ")";
            }
        }
        job->progress.store(1.0f);
        job->done.store(true);
    });
    return true;
}

// Blocks the caller in steps of 1 ms until the worker is done or the deadline passes; false means
// it is still running. It does not finish the import: that is left to OnUpdaten.
bool MySongsManager::WaitForImport(double deadline) const {
    while (job_ && !job_->done.load()) {
        if (engine::Engine::realTime() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace {
// Made at start-up, before any manager need exist; asking Exists first keeps the wait from
// creating one.
const engine::AsyncWait kWait{[](double deadline) {
    return !MySongsManager::Exists() || MySongsManager::Instance().WaitForImport(deadline);
}};
}  // namespace

// The progress panel is closed before the tip opens, so the two do not overlap. Closing is
// harmless to a refusal made before the panel was opened by this import.
void MySongsManager::Fail(const std::string& tip, const std::string& why) {
    lastFailed_ = true;
    engine::Log::Error("import failed: " + why);
    UIPanelManager::Instance().ClosePanel(PanelType::DownLoadPanel);
    ShowTip(tip);
}

void MySongsManager::Finish() {
    // The worker has already set `done`, so this join waits only for its last moments.
    if (worker_.joinable()) worker_.join();
    // Taking the job out of job_ ends the busy state on every path below, failures included.
    std::shared_ptr<Job> job = std::move(job_);
    job_.reset();
    // The file is already a song of the player's: it is reported as the imported one, and the list
    // and files stay as they are.
    if (job->existing >= 0) {
        auto it = std::find_if(songs_.begin(), songs_.end(), [&](const Song& s) { return s.id == job->existing; });
        engine::Log::Info("import: " + (it != songs_.end() ? it->name : job->name) + " is already song " +
                          std::to_string(job->existing));
        lastImported_ = job->existing;
        UIPanelManager::Instance().ClosePanel(PanelType::DownLoadPanel);
        return;
    }
    if (!job->result.tip.empty()) {
        Fail(job->result.tip, job->result.why + ": " + job->name);
        return;
    }
    Song song;
    song.id = job->id;
    song.name = job->name;
    song.bpm = job->result.bpm;
    song.tiles = job->result.tiles;
    song.seconds = job->result.seconds;
    song.hash = job->hash;
    songs_.push_back(song);
    std::string error;
    if (!WriteList(&error)) {
        // Takes back the song just added and removes its two files, so a failed import leaves
        // neither an entry nor stray files.
        songs_.pop_back();
        std::error_code ec;
        std::filesystem::remove(job->audioPath, ec);
        std::filesystem::remove(job->chartPath, ec);
        Fail(mysongs::TipNotStored, "the list cannot be written (" + error + "): " + job->name);
        return;
    }
    // The chart is moved out of the job, which is not needed afterwards. This comes after the list
    // is written, so a song that could not be saved is not offered for play.
    Register(song, std::move(job->result.chart));
    lastImported_ = song.id;
    engine::Log::Info("import: " + song.name + " as song " + std::to_string(song.id) + ", " +
                      std::to_string(song.tiles) + " tiles, " + Bpm1(song.bpm) + " BPM");
    MessageManager::BroadMessage("OnHandleDownLoad", 1.0f);
    UIPanelManager::Instance().ClosePanel(PanelType::DownLoadPanel);
    if (changed_) changed_();
}

// Returns false both for an id that is not in the list and for a list that cannot be written; in
// either case the song's files are untouched.
bool MySongsManager::Remove(int32_t id) {
    Load();
    auto it = std::find_if(songs_.begin(), songs_.end(), [id](const Song& s) { return s.id == id; });
    if (it == songs_.end()) return false;
    // Copied because erase invalidates the iterator; the copy serves the way back and the log
    // line.
    const Song removed = *it;
    const auto at = it - songs_.begin();
    songs_.erase(it);
    std::string error;
    if (!WriteList(&error)) {
        // Puts the song back at its old position, so a failed removal does not reorder the list.
        songs_.insert(songs_.begin() + at, removed);
        engine::Log::Error("the list of my songs cannot be written: " + error);
        return false;
    }
    std::error_code ec;
    // The files go only after the list no longer names them. Stopped in between, the removal
    // leaves unused files, not a listed song without its audio.
    std::filesystem::remove(AudioPath(id), ec);
    std::filesystem::remove(ChartPath(id), ec);
    ConfigData::Instance().songConfigureDic.erase(id);
    SongConfigScriptObject::Instance().RemoveSongConfig(id);
    engine::Log::Info("my songs: removed " + removed.name + " (song " + std::to_string(id) + ")");
    if (changed_) changed_();
    return true;
}
