// Chart quality: for every song, the onsets the chart tool finds (and the committed chart's note
// times) against the score's true onsets, one-to-one within 50 ms; the tempo against the score's;
// the same on a hard copy (room reverb, noise 15 dB below the music, made with SoX) of the songs
// named by --hard. Prints a table; exit status 1 when a quality target is missed.
//
//   chartcheck [--songs DIR] [--audio DIR]... [--charts DIR] [--table song.csv] [--songscore PROGRAM] [--only ID]...
//              [--hard ID,ID] [--work DIR] [--methods a,b] [--threshold X] [--hop N] [--buffer N]
//              [--min-gap S] [--tempo onsets|aubio] [--tempo-again 0|1] [--no-refine] [--no-targets] [--tempo-only] [--dump DIR]
// --tempo-only judges the tempo alone (every song within 1 %). --tempo-again 0 keeps the tempo
// read before the grid pass (by default a beat split into six or eight notes is read again on
// the fuller onsets).
// --table (default: the song table beside the songs folder) gives each song's speed, at which the
// "overlaps" column counts tiles starting under the one before in their lane.
// --dump writes each piece's found onsets ({id}.onsets, seconds), their strengths ({id}.strengths)
// and tempo ({id}.tempo) to DIR.
// --candidates DIR writes what the grid pass weighed ({id}.cands: features, whether a note, whether
// admitted), for fitting its learned admission (tools/chartcheck/admission.py); --learned 0|1,
// --admission-weights b,w1,.. and --admission-bar P try that admission. --frames DIR writes what
// the onset activation reads of each frame ({id}.frames), for its trainer
// (tools/chartcheck/activation.py); --activation 0|1, --activation-pool P, --activation-near S.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/CSVConvertManager.h"
#include "data/ContentBuilder.h"
#include "data/SongConfig.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "platform/OnsetScore.h"
#include "engine/audio/AudioClip.h"
#include "platform/MusicAnalyzer.h"

namespace fs = std::filesystem;
using platform::OnsetScore;

namespace {

std::string ProgramDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Runs a program with its arguments (no shell) and returns what it printed, or nothing when
// it failed.
std::optional<std::string> RunProgram(const std::vector<std::string>& args, bool capture = true) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return std::nullopt;
    pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        dup2(pipefd[1], capture ? 1 : 2);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        try {
            if (!line.empty()) v.push_back(std::stod(line));
        } catch (...) {
        }
    }
    return v;
}

// The distinct note times of a chart file (a long tile's end shares its time with the next
// note), and how many tiles start while their lane still holds the one before, at the song's
// speed from the song table (a tap tile covers the beat period / speed seconds).
struct ChartFacts {
    std::vector<double> times;
    int overlaps = 0;
};

std::optional<ChartFacts> ReadChart(const std::string& path, float speed) {
    if (!fs::exists(path)) return std::nullopt;
    engine::LogCapture quiet;
    auto rows = CSVConvertManager::ReadCSVData<SongConfig>(path, true);
    if (rows.empty()) return std::nullopt;
    ChartFacts facts;
    std::set<double> times;
    std::vector<SongConfig> chart;
    for (const auto& [id, r] : rows) {
        times.insert(std::round(double(r.time) * 1e5) / 1e5);
        chart.push_back(r);
    }
    facts.times.assign(times.begin(), times.end());
    facts.overlaps = content::LaneOverlaps(chart, speed);
    return facts;
}

struct Truth {
    std::vector<double> onsets;
    double bpm = 0;
};

struct Row {
    std::string name;
    double seconds = 0;
    OnsetScore score;
    std::optional<OnsetScore> chart;
    int overlaps = 0;
    double bpm = 0, trueBpm = 0;
    double speed = 0;   // times real time, decoding and analysis
};

double TempoErrorPercent(const Row& r) { return r.trueBpm > 0 ? (r.bpm / r.trueBpm - 1) * 100 : 0; }

bool verbose = false;
std::string dumpDir;   // --dump: the found onsets and tempo of each piece, for other scorers
std::string candidatesDir;   // --candidates: what the grid pass weighed, each with whether it is a note
std::string framesDir;       // --frames: what the onset activation reads of each frame, for its trainer

std::optional<Row> Measure(const std::string& name, const std::string& audio, const Truth& truth,
                           const platform::MusicAnalyzer& analyzer, const std::string& chart, float speed = 1) {
    auto t0 = std::chrono::steady_clock::now();
    auto bytes = engine::ReadFile(audio);
    std::string error;
    auto clip = bytes ? engine::AudioClip::Decode(*bytes, name, &error) : nullptr;
    if (!clip) {
        std::fprintf(stderr, "chartcheck: %s is not audio\n", audio.c_str());
        return std::nullopt;
    }
    auto t1 = std::chrono::steady_clock::now();
    auto result = analyzer.Analyze(platform::MixToMono(*clip), 6);
    if (verbose)
        std::printf("  decode %.0f ms, analysis %.0f ms\n",
                    std::chrono::duration<double, std::milli>(t1 - t0).count(),
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Row r;
    r.name = name;
    r.seconds = result.length;
    r.score = platform::ScoreOnsets(truth.onsets, result.onsets);
    r.bpm = result.beats.empty() ? 0 : result.beats.back().bpm;
    r.trueBpm = truth.bpm;
    r.speed = elapsed > 0 ? result.length / elapsed : 0;
    if (!dumpDir.empty()) {
        std::string text;
        char buf[32];
        for (double t : result.onsets) {
            std::snprintf(buf, sizeof buf, "%.4f\n", t);
            text += buf;
        }
        const std::string id = name.substr(0, name.find(' ')) + (name.find(" hard") != std::string::npos ? "-hard" : "");
        engine::AtomicWriteFile(dumpDir + "/" + id + ".onsets", text, nullptr, false);
        text.clear();
        for (double v : result.strengths) {
            std::snprintf(buf, sizeof buf, "%.6g\n", v);
            text += buf;
        }
        engine::AtomicWriteFile(dumpDir + "/" + id + ".strengths", text, nullptr, false);
        std::snprintf(buf, sizeof buf, "%.3f\n", r.bpm);
        engine::AtomicWriteFile(dumpDir + "/" + id + ".tempo", buf, nullptr, false);
    }
    if (!candidatesDir.empty()) {
        // One line per candidate: its features, whether a true onset the first pass missed lies
        // within 50 ms of it, whether it was admitted, and its time.
        std::string text;
        for (const auto& n : platform::GridFeatureNames()) text += n + " ";
        text += "note admitted time\n";
        std::vector<double> open;
        for (double t : truth.onsets) {
            auto it = std::lower_bound(result.firstOnsets.begin(), result.firstOnsets.end(), t - 0.05);
            if (it == result.firstOnsets.end() || *it > t + 0.05) open.push_back(t);
        }
        char buf[48];
        for (const auto& c : result.candidates) {
            for (double v : c.features) {
                std::snprintf(buf, sizeof buf, "%.5g ", v);
                text += buf;
            }
            auto it = std::lower_bound(open.begin(), open.end(), c.time - 0.05);
            const bool note = it != open.end() && *it <= c.time + 0.05;
            std::snprintf(buf, sizeof buf, "%d %d %.4f\n", note ? 1 : 0, c.admitted ? 1 : 0, c.time);
            text += buf;
        }
        const std::string id = name.substr(0, name.find(' ')) + (name.find(" hard") != std::string::npos ? "-hard" : "");
        engine::AtomicWriteFile(candidatesDir + "/" + id + ".cands", text, nullptr, false);
    }
    if (!framesDir.empty() && !result.frames.empty()) {
        // A line "frames N columns C step S latency L", then the frames' floats, row by row.
        const size_t columns = result.frames.front().size();
        char head[128];
        std::snprintf(head, sizeof head, "frames %zu columns %zu step %.9g latency %.9g\n", result.frames.size(),
                      columns, result.frameStep, result.frameLatency);
        std::string bytes = head;
        for (const auto& f : result.frames)
            bytes.append(reinterpret_cast<const char*>(f.data()), std::min(f.size(), columns) * sizeof(float));
        const std::string id = name.substr(0, name.find(' ')) + (name.find(" hard") != std::string::npos ? "-hard" : "");
        engine::AtomicWriteFile(framesDir + "/" + id + ".frames", bytes, nullptr, false);
    }
    if (verbose) {
        // Unmatched onsets, true (-) and found (+), to see what the analysis misses.
        size_t i = 0, j = 0;
        const auto& tr = truth.onsets;
        const auto& fo = result.onsets;
        while (i < tr.size() || j < fo.size()) {
            if (i < tr.size() && j < fo.size() && std::fabs(fo[j] - tr[i]) <= 0.05) { ++i; ++j; }
            else if (j < fo.size() && (i >= tr.size() || fo[j] < tr[i])) std::printf("  + %.3f\n", fo[j++]);
            else std::printf("  - %.3f\n", tr[i++]);
        }
    }
    if (!chart.empty())
        if (auto facts = ReadChart(chart, speed)) {
            r.chart = platform::ScoreOnsets(truth.onsets, facts->times);
            r.overlaps = facts->overlaps;
        }
    return r;
}

// A hard copy: the song in a room (reverb) with pink noise 15 dB below the music's level.
std::optional<std::string> MakeHardCopy(const std::string& audio, const std::string& workDir, const std::string& id) {
    const std::string hard = workDir + "/" + id + "-hard.wav";
    std::error_code ec;
    if (fs::exists(hard, ec) && fs::last_write_time(hard, ec) > fs::last_write_time(audio, ec)) return hard;   // made before
    auto bytes = engine::ReadFile(audio);
    std::string error;
    auto clip = bytes ? engine::AudioClip::Decode(*bytes, id, &error) : nullptr;
    if (!clip) return std::nullopt;
    const auto& pcm = *clip->pcm();
    double sum = 0;
    for (int16_t s : pcm.samples) sum += double(s) * s;
    double rms = std::sqrt(sum / double(std::max<size_t>(1, pcm.samples.size()))) / 32768.0;
    // WAV of the clean decode for SoX.
    std::string wav;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav.push_back(char((v >> (8 * i)) & 0xff)); };
    auto put16 = [&](uint16_t v) { wav.push_back(char(v & 0xff)); wav.push_back(char(v >> 8)); };
    uint32_t dataBytes = uint32_t(pcm.samples.size() * 2);
    wav += "RIFF"; put32(36 + dataBytes); wav += "WAVEfmt "; put32(16); put16(1); put16(uint16_t(pcm.channels));
    put32(uint32_t(pcm.frequency)); put32(uint32_t(pcm.frequency * pcm.channels * 2)); put16(uint16_t(pcm.channels * 2));
    put16(16); wav += "data"; put32(dataBytes);
    wav.append(reinterpret_cast<const char*>(pcm.samples.data()), dataBytes);
    engine::MakeDirectories(workDir);
    // Working files carry the process id and the copy is renamed into place, so two checks at once never
    // read each other's half-written files.
    const std::string tag = "-" + std::to_string(::getpid());
    const std::string clean = workDir + "/" + id + tag + "-clean.wav", wet = workDir + "/" + id + tag + "-room.wav",
                      noise = workDir + "/" + id + tag + "-noise.wav", made = workDir + "/" + id + tag + "-hard.wav";
    if (!engine::AtomicWriteFile(clean, wav, &error, false)) return std::nullopt;
    const std::string seconds = std::to_string(clip->length());
    // SoX pink noise at "vol 1" has an RMS of about 0.22; scale it to 15 dB under the music.
    char vol[32];
    std::snprintf(vol, sizeof vol, "%.6f", rms * std::pow(10.0, -15.0 / 20.0) / 0.22);
    const std::string rate = std::to_string(pcm.frequency), ch = std::to_string(pcm.channels);
    // -R: the same noise every run, so a hard copy's score does not change from run to run.
    bool ok = RunProgram({"sox", "-q", "-R", clean, wet, "reverb", "50", "50", "80", "100", "20", "0"}, false) &&
              RunProgram({"sox", "-q", "-R", "-n", "-r", rate, "-c", ch, "-b", "16", noise, "synth", seconds,
                          "pinknoise", "vol", vol}, false) &&
              RunProgram({"sox", "-q", "-R", "-m", wet, noise, "-b", "16", made}, false);
    for (const auto& f : {clean, wet, noise}) fs::remove(f, ec);
    if (ok) {
        fs::rename(made, hard, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(made, ec);
        std::fprintf(stderr, "chartcheck: sox could not make the hard copy of %s\n", id.c_str());
        return std::nullopt;
    }
    return hard;
}

void PrintRow(const Row& r) {
    std::printf("| %-12s | %6.1f | %4d | %4d | %.4f | %.4f | %.4f | %+6.2f | %5.2f | %7.2f | %7.2f | %+6.2f | %6.0fx |",
                r.name.c_str(), r.seconds, r.score.truth, r.score.found, r.score.precision, r.score.recall,
                r.score.f, r.score.meanErrorMs, r.score.spreadMs, r.bpm, r.trueBpm, TempoErrorPercent(r), r.speed);
    if (r.chart) std::printf(" %.4f | %4d |\n", r.chart->f, r.overlaps);
    else std::printf("   -    |   -  |\n");
}

std::vector<std::string> Split(const std::string& s) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s + ",") {
        if (c == ',') {
            if (!cur.empty()) v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string build = ProgramDir();
    std::string songs = fs::path(build).parent_path().string() + "/content/songs";
    std::string charts, table;
    std::vector<std::string> audioDirs;
    std::string songscore = build + "/songscore";
    std::string truthDir;
    std::string work = build + "/Testing/chartcheck";
    std::set<std::string> only;
    std::vector<std::string> hard;
    bool targets = true, tempoOnly = false;
    platform::AnalyzerSettings settings;
    for (int i = 1; i < argc; ++i) {
        std::string f = argv[i];
        std::string v = i + 1 < argc ? argv[i + 1] : "";
        auto take = [&] { ++i; return v; };
        if (f == "--songs") songs = take();
        else if (f == "--audio") audioDirs.push_back(take());
        else if (f == "--charts") charts = take();
        else if (f == "--table") table = take();
        else if (f == "--songscore") songscore = take();
        else if (f == "--truth") truthDir = take();
        else if (f == "--only") only.insert(take());
        else if (f == "--hard") hard = Split(take());
        else if (f == "--work") work = take();
        else if (f == "--methods") settings.methods = Split(take());
        else if (f == "--threshold") settings.threshold = std::stod(take());
        else if (f == "--hop") settings.hopSize = std::stoi(take());
        else if (f == "--buffer") settings.bufferSize = std::stoi(take());
        else if (f == "--min-gap") settings.minGap = std::stod(take());
        else if (f == "--tempo") settings.tempo = take();
        else if (f == "--tempo-again") settings.tempoAgain = std::stoi(take()) != 0;
        else if (f == "--whitening") settings.whitening = true;
        else if (f == "--compression") settings.compression = std::stod(take());
        else if (f == "--min-rise") settings.minRiseDb = std::stod(take());
        else if (f == "--gate") settings.gateDb = std::stod(take());
        else if (f == "--rise-window") settings.riseWindow = std::stod(take());
        else if (f == "--walk-back") settings.walkBack = std::stod(take());
        else if (f == "--local-level") settings.localLevel = std::stod(take());
        else if (f == "--quiet-floor") settings.quietFloor = std::stod(take());
        else if (f == "--average-window") settings.averageWindow = std::stod(take());
        else if (f == "--peak-window") settings.peakWindow = std::stod(take());
        else if (f == "--no-refine") settings.refine = false;
        else if (f == "--no-targets") targets = false;
        else if (f == "--tempo-only") tempoOnly = true;
        else if (f == "--verbose") verbose = true;
        else if (f == "--dump") dumpDir = take();
        else if (f == "--lowest-hz") settings.lowestHz = std::stod(take());
        else if (f == "--noise-percentile") settings.noisePercentile = std::stod(take());
        else if (f == "--noise-scale") settings.noiseScale = std::stod(take());
        else if (f == "--flux-lag") settings.fluxLag = std::stoi(take());
        else if (f == "--trend-window") settings.trendWindow = std::stod(take());
        else if (f == "--low-buffer") settings.lowBuffer = std::stoi(take());
        else if (f == "--low-bottom-hz") settings.lowBottomHz = std::stod(take());
        else if (f == "--low-top-hz") settings.lowTopHz = std::stod(take());
        else if (f == "--low-lead") settings.lowLead = std::stod(take());
        else if (f == "--low-threshold") settings.lowThreshold = std::stod(take());
        else if (f == "--low-faint") settings.lowFaint = std::stod(take());
        else if (f == "--low-near") settings.lowNear = std::stod(take());
        else if (f == "--low-ease") settings.lowEase = std::stoi(take()) != 0;
        else if (f == "--low-hold") settings.lowHold = std::stod(take());
        else if (f == "--low-hold-window") settings.lowHoldWindow = std::stod(take());
        else if (f == "--trend-recent") settings.trendRecent = std::stod(take());
        else if (f == "--tail-percentile") settings.tailPercentile = std::stod(take());
        else if (f == "--tail-reach") settings.tailReach = std::stod(take());
        else if (f == "--grid-share") settings.gridShare = std::stod(take());
        else if (f == "--pitch-buffer") settings.pitchBuffer = std::stoi(take());
        else if (f == "--pitch-low-hz") settings.pitchLowHz = std::stod(take());
        else if (f == "--pitch-high-hz") settings.pitchHighHz = std::stod(take());
        else if (f == "--pitch-harmonics") settings.pitchHarmonics = std::stoi(take());
        else if (f == "--pitch-bar") settings.pitchBar = std::stod(take());
        else if (f == "--pitch-focus") settings.pitchFocus = std::stod(take());
        else if (f == "--pitch-hops") settings.pitchHops = std::stoi(take());
        else if (f == "--hat-hz") settings.hatHz = std::stod(take());
        else if (f == "--hat-rise") settings.hatRiseDb = std::stod(take());
        else if (f == "--hat-percentile") settings.hatPercentile = std::stod(take());
        else if (f == "--hat-window") settings.hatWindow = std::stod(take());
        else if (f == "--hat-gate") settings.hatGateDb = std::stod(take());
        else if (f == "--hat-steady-percentile") settings.hatSteadyPercentile = std::stod(take());
        else if (f == "--hat-steady-rise") settings.hatSteadyRiseDb = std::stod(take());
        else if (f == "--hat-steady-level") settings.hatSteadyLevelDb = std::stod(take());
        else if (f == "--second") settings.secondThreshold = std::stod(take());
        else if (f == "--grid-tolerance") settings.gridTolerance = std::stod(take());
        else if (f == "--finest-grid") settings.finestGrid = std::stod(take());
        else if (f == "--second-rise") settings.secondMinRiseDb = std::stod(take());
        else if (f == "--second-height") settings.secondHeight = std::stod(take());
        else if (f == "--second-hold") settings.secondHold = std::stod(take());
        else if (f == "--second-clear") settings.secondClearShare = std::stod(take());
        else if (f == "--second-clear-use") settings.secondClearUse = std::stod(take());
        else if (f == "--second-clear-rise") settings.secondClearRiseDb = std::stod(take());
        else if (f == "--second-clear-within") settings.secondClearWithin = std::stod(take());
        else if (f == "--neighbour-share") settings.neighbourShare = std::stod(take());
        else if (f == "--swell-hz") settings.swellHz = std::stod(take());
        else if (f == "--swell-share") settings.swellShare = std::stod(take());
        else if (f == "--swell-of") settings.swellOf = std::stod(take());
        else if (f == "--swell-within") settings.swellWithin = std::stod(take());
        else if (f == "--swell-clear") settings.swellClear = std::stod(take());
        else if (f == "--learned") settings.learnedAdmission = std::stoi(take()) != 0;
        else if (f == "--admission-bar") settings.admissionBar = std::stod(take());
        else if (f == "--admission-pool") settings.admissionPool = std::stod(take());
        else if (f == "--admission-keeps-chain") settings.admissionKeepsChain = std::stoi(take()) != 0;
        else if (f == "--admission-weights") {
            settings.admissionWeights.clear();
            for (const auto& w : Split(take())) settings.admissionWeights.push_back(std::stod(w));
        } else if (f == "--activation") settings.activation = std::stoi(take()) != 0;
        else if (f == "--activation-pool") settings.activationPool = std::stod(take());
        else if (f == "--activation-near") settings.activationNear = std::stod(take());
        else if (f == "--frames") {
            framesDir = take();
            settings.keepFrames = true;
        } else if (f == "--candidates") {
            candidatesDir = take();
            settings.keepCandidates = true;
        }
        else {
            std::fprintf(stderr, "chartcheck: unknown option %s\n", f.c_str());
            return 2;
        }
    }
    if (audioDirs.empty()) audioDirs = {build + "/assets/StreamingAssets/Song", build + "/server/songs"};
    engine::Log::SetConsoleEnabled(false);

    // Every song audio file {id}.mp3 in the audio folders, with its score in the songs folder.
    std::map<std::string, std::string> audio;
    for (const auto& dir : audioDirs) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.path().extension() == ".mp3") audio.emplace(e.path().stem().string(), e.path().string());
    }
    std::map<std::string, std::string> scores;
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(songs, ec))
            if (e.is_regular_file()) {
                // "1045-ode-to-joy.song" is the score of song 1045.
                std::string stem = e.path().stem().string();
                scores.emplace(stem.substr(0, stem.find('-')), e.path().string());
            }
    }

    auto truthOf = [&](const std::string& id) -> std::optional<Truth> {
        Truth t;
        if (!truthDir.empty()) {
            auto on = engine::ReadFile(truthDir + "/" + id + ".onsets");
            auto tempo = engine::ReadFile(truthDir + "/" + id + ".tempo");
            if (!on || !tempo) return std::nullopt;
            t.onsets = Numbers(*on);
            auto b = Numbers(*tempo);
            t.bpm = b.empty() ? 0 : b[0];
            return t;
        }
        auto it = scores.find(id);
        if (it == scores.end()) return std::nullopt;
        auto on = RunProgram({songscore, "onsets", it->second});
        auto tempo = RunProgram({songscore, "tempo", it->second});
        if (!on || !tempo) return std::nullopt;
        t.onsets = Numbers(*on);
        auto b = Numbers(*tempo);
        t.bpm = b.empty() ? 0 : b[0];
        return t;
    };

    // Each song's speed, which sets how long its tap tiles cover their lane.
    if (table.empty()) table = fs::path(songs).parent_path().string() + "/tables/song.csv";
    std::map<std::string, float> speeds;
    if (!charts.empty() && fs::exists(table)) {
        std::vector<std::string> errors;
        if (auto rows = content::ReadTableSource<SongConfigure>(table, &errors))
            for (const auto& [id, song] : *rows) speeds[std::to_string(id)] = song.speed;
        else
            std::fprintf(stderr, "chartcheck: the song table %s cannot be read; overlaps at speed 1\n", table.c_str());
    }

    platform::MusicAnalyzer analyzer(settings);
    std::printf("| song         | sec    | true | found| prec   | recall | F      | mean ms| spread| bpm     | true bpm| tempo %% | speed   | chart F | overlaps |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<Row> clean, hardRows;
    for (const auto& [id, path] : audio) {
        if (!only.empty() && !only.count(id)) continue;
        auto truth = truthOf(id);
        if (!truth) {
            std::fprintf(stderr, "chartcheck: no score for song %s\n", id.c_str());
            continue;
        }
        std::string chart = charts.empty() ? "" : charts + "/" + id + ".csv";
        const float speed = speeds.count(id) ? speeds[id] : 1.f;
        if (auto r = Measure(id, path, *truth, analyzer, chart, speed)) {
            PrintRow(*r);
            clean.push_back(*r);
        }
        if (std::find(hard.begin(), hard.end(), id) != hard.end()) {
            if (auto copy = MakeHardCopy(path, work, id))
                if (auto r = Measure(id + " hard", *copy, *truth, analyzer, "")) {
                    PrintRow(*r);
                    hardRows.push_back(*r);
                }
        }
    }
    if (clean.empty()) {
        std::fprintf(stderr, "chartcheck: no song could be measured\n");
        return 1;
    }
    double minF = 1, minHardF = 1, worstMean = 0, worstTempo = 0, minSpeed = 1e9;
    for (const auto& r : clean) {
        minF = std::min(minF, r.score.f);
        if (r.chart) minF = std::min(minF, r.chart->f);   // the committed chart counts as well
    }
    for (const auto& r : hardRows) minHardF = std::min(minHardF, r.score.f);
    for (const auto* rows : {&clean, &hardRows})
        for (const auto& r : *rows) {
            worstMean = std::max(worstMean, std::fabs(r.score.meanErrorMs));
            worstTempo = std::max(worstTempo, std::fabs(TempoErrorPercent(r)));
            minSpeed = std::min(minSpeed, r.speed);
        }
    std::printf("\nworst: F %.4f clean, %.4f hard; |mean error| %.2f ms; tempo %.2f %%; speed %.0fx real time\n", minF,
                minHardF, worstMean, worstTempo, minSpeed);
    // Speed is reported, not judged: on a busy machine it says little (the benchmark measures it).
    bool met = minF >= 0.99 && minHardF >= 0.95 && worstMean <= 10 && worstTempo <= 1;
    if (tempoOnly) {
        met = worstTempo <= 1;
        if (!met) std::printf("target missed (tempo within 1 %%)\n");
    } else if (!met) {
        std::printf("targets missed (F >= 0.99 clean, >= 0.95 hard, |mean| <= 10 ms, tempo within 1 %%)\n");
    }
    return met || !targets ? 0 : 1;
}
