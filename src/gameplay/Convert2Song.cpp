#include "gameplay/Convert2Song.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"

namespace {

// Numbers as charts hold them, the same on every machine whatever its locale: a float in its
// shortest exact form ("0.5", "3.2", "-1"), and the beat period with three decimals.
std::string FloatText(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string F3(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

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
        BuildChart(analysis->onsets, 60.0 / bpm);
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

int Convert2Song::NextLane(int previous, double time, const double (&freeAt)[4]) {
    // A random lane, never the one just used. A tile is a beat tall, so a lane is taken until
    // a beat after its tile's note (or until a long tile's end); a note goes into a lane that is
    // free by then, so that no two tiles of one lane overlap. When none is, the one that frees first.
    int lanes[4], free = 0;
    for (int l = 0; l < 4; ++l)
        if (l != previous && freeAt[l] <= time + 1e-9) lanes[free++] = l;
    if (free > 0) return lanes[(random_() >> 8) % uint32_t(free)];
    int best = previous == 0 ? 1 : 0;
    for (int l = 0; l < 4; ++l)
        if (l != previous && freeAt[l] < freeAt[best]) best = l;
    return best;
}

std::string Convert2Song::BuildChart(const std::vector<double>& onsets, double beatPeriod) {
    stringBuilder.clear();
    stringBuilder += "id,time,type,posx,other,bpm\n";
    const std::string tail = ",0," + F3(beatPeriod) + "\n";
    int previous = 0;
    int n = 0;
    double freeAt[4] = {0, 0, 0, 0};
    auto record = [&](double time, int type, int lane) {
        stringBuilder += std::to_string(++n) + "," + FloatText(float(time)) + "," + std::to_string(type) + "," +
                         FloatText(posArr[lane]) + tail;
    };
    for (size_t i = 0; i < onsets.size(); ++i) {
        const double t = onsets[i];
        const int lane = i == 0 ? 1 : NextLane(previous, t, freeAt);
        if (i > 0 && i + 1 < onsets.size() && onsets[i + 1] - t >= 1.2 * beatPeriod) {
            record(t, 31, lane);
            record(onsets[i + 1], 32, lane);
            freeAt[lane] = onsets[i + 1];
        } else {
            record(t, 11, lane);
            freeAt[lane] = t + beatPeriod;
        }
        previous = lane;
    }
    return stringBuilder;
}
