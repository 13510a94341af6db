#include "gameplay/Convert2Song.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/NumberText.h"
#include "engine/audio/AudioClip.h"

namespace {

// Numbers as charts hold them, the same on every machine whatever its locale: a float in its
// shortest exact form ("0.5", "3.2", "-1"), and the beat period with three decimals.
std::string FloatText(float v) { return engine::FloatText(v); }

std::string F3(double v) { return engine::FixedText(v, 3); }

std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

Convert2Song::Convert2Song(platform::MusicAnalyzer& a, std::string inputDir, std::string outputDir,
                           std::optional<uint32_t> seed)
    : analyzer(&a), random_(seed ? *seed : std::random_device{}()) {
    songPath = inputDir.empty() ? engine::Application::streamingAssetsPath() + "/Song/" : WithSlash(inputDir);
    if (outputDir.empty()) {
        const std::string dataPath = engine::Application::Config().assetsDir;
        auto cut = dataPath.find_last_of('/');
        songConfigPath = (cut == std::string::npos ? std::string("./") : dataPath.substr(0, cut + 1)) + "SongConfigs/";
    } else {
        songConfigPath = WithSlash(outputDir);
    }
}

Convert2Song::~Convert2Song() {
    if (listener_) analyzer->RemoveDoneListener(listener_);
}

int Convert2Song::Run() {
    Awake();
    Start();
    while (ConvertNext()) {
    }
    return failures_;
}

void Convert2Song::Awake() {
    if (!listener_) listener_ = analyzer->AddDoneListener([this](const platform::AnalysisResult& r) { OnAnalysisDone(r); });
    engine::MakeDirectories(songPath);
    engine::MakeDirectories(songConfigPath);
    fileArr.clear();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(songPath, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".mp3") fileArr.push_back(entry.path().string());
    }
    // Folder order differs between machines; name order keeps runs with one seed identical.
    std::sort(fileArr.begin(), fileArr.end());
    downIndex = 0;
}

void Convert2Song::Start() {
    done_ = false;
    if (fileArr.empty()) {
        // Nothing to convert is a finished run, not a crash.
        engine::Log::Error("the song folder is empty : " + songPath);
        engine::Log::Info("Done");
        done_ = true;
    }
}

bool Convert2Song::ConvertNext() {
    if (done_ || downIndex < 0 || size_t(downIndex) >= fileArr.size()) return false;
    const std::filesystem::path file(fileArr[size_t(downIndex)]);
    songName = file.stem().string();
    const std::string out = songConfigPath + songName + ".csv";
    if (engine::FileExists(out)) {
        engine::Log::Info("the file is already exist : " + songName + ".csv");
        NextFile();
        if (done_) engine::Log::Info("Done");
        return !done_;
    }
    auto bytes = engine::ReadFile(file.string());
    std::string error;
    downLoadClip = bytes ? engine::AudioClip::Decode(*bytes, songName, &error) : nullptr;
    if (!downLoadClip || downLoadClip->samples() == 0) {
        engine::Log::Error("the song is not audio : " + file.filename().string());
        ++failures_;
        downLoadClip.reset();
        NextFile();
        if (done_) engine::Log::Info("Done");
        return !done_;
    }
    analyzer->AnalyzeAudio(*downLoadClip, 6);
    return !done_;
}

void Convert2Song::OnAnalysisDone(const platform::AnalysisResult& result) {
    analysis = result;
    const std::string out = songConfigPath + songName + ".csv";
    const double bpm = analysis->beats.empty() ? 0 : analysis->beats.back().bpm;
    bool written = false;
    if (analysis->onsets.empty()) {
        engine::Log::Error("the song has no onsets : " + songName);
    } else if (!std::isfinite(bpm) || !(bpm > 0)) {
        // A chart without a beat period cannot scroll; no file, so a later run tries again.
        engine::Log::Error("the song has no beat : " + songName);
    } else {
        auto style = styles_.find(songName);
        BuildChart(analysis->onsets, 60.0 / bpm, analysis->strengths,
                   style == styles_.end() ? ChartStyle{} : style->second);
        std::string error;
        written = engine::AtomicWriteFile(out, stringBuilder, &error, false);
        if (!written) engine::Log::Error("the chart can not be written : " + out);
    }
    downLoadClip.reset();
    analysis.reset();
    if (!written) ++failures_;
    const std::string name = songName;
    NextFile();
    if (written) engine::Log::Info(name + "  is ok");
    if (done_) engine::Log::Info("Done");
}

void Convert2Song::NextFile() {
    ++downIndex;
    if (size_t(downIndex) >= fileArr.size()) done_ = true;
}

int Convert2Song::FreeLane(unsigned avoid, double time, const double (&freeAt)[4]) {
    int lanes[4], free = 0;
    for (int l = 0; l < 4; ++l)
        if (!(avoid & (1u << l)) && freeAt[l] <= time + 1e-9) lanes[free++] = l;
    if (free == 0) return -1;
    return lanes[(random_() >> 8) % uint32_t(free)];
}

ChartLevel ChartLevelOf(const std::string& level) {
    if (level == "easy") return ChartLevel::Easy;
    if (level == "normal") return ChartLevel::Normal;
    return ChartLevel::Hard;
}

std::string Convert2Song::BuildChart(const std::vector<double>& onsets, double beatPeriod,
                                     const std::vector<double>& strengths, ChartStyle style) {
    stringBuilder.clear();
    stringBuilder += "id,time,type,posx,other,bpm\n";
    const std::string tail = ",0," + F3(beatPeriod) + "\n";
    auto strength = [&](size_t i) { return strengths.size() == onsets.size() ? strengths[i] : 1.0; };

    // Chords: attacks closer than 30 ms, of which the two strongest stay.
    struct Note {
        double time;
        double strength;
        int count;        // tiles: 1, or 2 for a chord
        double lastRaw;   // the chord's last attack, from which a hold is measured
        size_t nextRaw;   // index of the first onset after the chord
    };
    std::vector<Note> notes;
    for (size_t i = 0; i < onsets.size();) {
        size_t j = i + 1;
        double best = strength(i);
        while (j < onsets.size() && onsets[j] - onsets[i] < 0.03) best = std::max(best, strength(j++));
        notes.push_back({onsets[i], best, j - i >= 2 ? 2 : 1, onsets[j - 1], j});
        i = j;
    }

    // A tap tile covers its lane for its height at the song's speed, and a little more, so two
    // tiles of one lane never touch and read as one long tile.
    const double speed = style.speed > 0 ? style.speed : 1.0;
    const double tapSpan = beatPeriod / speed, margin = 0.1 * beatPeriod / speed, covers = tapSpan + margin;

    // Thinning by strength: the strongest notes first, each kept unless a kept one is closer
    // than the level's spacing, or three tiles would already cover one instant beside it (then
    // a lane is always free for it, even with the one just used left out).
    const double spacing = style.level == ChartLevel::Easy ? beatPeriod / 2
                         : style.level == ChartLevel::Normal ? beatPeriod / 3 : 0.0;
    if (style.level == ChartLevel::Easy)
        for (auto& note : notes) note.count = 1;
    std::vector<char> keep(notes.size(), 0);
    {
        std::vector<size_t> order(notes.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return notes[a].strength > notes[b].strength; });
        std::vector<std::pair<double, int>> kept;   // (time, tiles), ascending
        for (size_t i : order) {
            const double t = notes[i].time;
            auto at = std::lower_bound(kept.begin(), kept.end(), std::make_pair(t, 0));
            if (at != kept.end() && at->first - t < spacing - 1e-9) continue;
            if (at != kept.begin() && t - (at - 1)->first < spacing - 1e-9) continue;
            // The most tiles covering one instant of [t, t + covers) with this note's.
            auto tilesAt = [&](double x) {
                int c = 0;
                for (auto k = std::lower_bound(kept.begin(), kept.end(), std::make_pair(x - covers + 1e-9, 0));
                     k != kept.end() && k->first <= x + 1e-9; ++k)
                    c += k->second;
                return c;
            };
            int most = tilesAt(t);
            for (auto k = at; k != kept.end() && k->first < t + covers - 1e-9; ++k) most = std::max(most, tilesAt(k->first));
            int count = notes[i].count;
            if (most + count > 3) count = 3 - most;
            if (count <= 0) continue;
            notes[i].count = count;
            kept.insert(at, {t, count});
            keep[i] = 1;
        }
    }

    std::vector<size_t> kept;
    for (size_t i = 0; i < notes.size(); ++i)
        if (keep[i]) kept.push_back(i);
    int n = 0;
    double freeAt[4] = {0, 0, 0, 0};
    unsigned previous = 0;   // lanes of the note before
    auto record = [&](double time, int type, int lane) {
        stringBuilder += std::to_string(++n) + "," + FloatText(float(time)) + "," + std::to_string(type) + "," +
                         FloatText(posArr[lane]) + tail;
    };
    for (size_t k = 0; k < kept.size(); ++k) {
        const Note& note = notes[kept[k]];
        const double t = note.time;
        int first = n == 0 ? 1 : FreeLane(previous, t, freeAt);
        if (first < 0) continue;   // every lane still covered: this note is thinned
        // A long tile where nothing sounds for more than two beats after the note, ending at the
        // next attack; never the first note, a chord, nor the last note of the chart.
        const bool hold = n > 0 && note.count == 1 && k + 1 < kept.size() && note.nextRaw < onsets.size() &&
                          onsets[note.nextRaw] - note.lastRaw > 2 * beatPeriod + 1e-9;
        if (hold) {
            const double end = onsets[note.nextRaw];
            record(t, 31, first);
            record(end, 32, first);
            freeAt[first] = end + margin;
            previous = 1u << first;
            continue;
        }
        record(t, 11, first);
        freeAt[first] = t + tapSpan + margin;
        previous = 1u << first;
        if (note.count == 2) {
            const int second = FreeLane(previous, t, freeAt);
            if (second >= 0) {
                record(t, 11, second);
                freeAt[second] = t + tapSpan + margin;
                previous |= 1u << second;
            }
        }
    }
    return stringBuilder;
}
