// The chart generation tool: every song "*.mp3" of the input folder becomes a chart
// "{name}.csv" in the output folder; songs whose chart exists are left alone.
//
//   convert2song [--in DIR] [--out DIR] [--seed N] [--table song.csv]
//
// Defaults: the read-only data folder's "Song/" and "SongConfigs/" beside the data folder.
// --seed makes the lane choices repeatable. --table names the song table (content/tables/song.csv)
// whose level and speed shape each song's chart; without it every chart is hard at speed 1.
// Exit status 1 when a song could not be converted.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "data/ContentBuilder.h"
#include "engine/Application.h"
#include "gameplay/Convert2Song.h"
#include "platform/MusicAnalyzer.h"

namespace {
std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

bool ParseSeed(const std::string& text, uint32_t& seed) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
    unsigned long long v = std::stoull(text);
    if (v > 0xffffffffull) return false;
    seed = uint32_t(v);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::string in, out, table;
    std::optional<uint32_t> seed;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        bool hasValue = i + 1 < argc;
        if (flag == "--in" && hasValue) in = argv[++i];
        else if (flag == "--out" && hasValue) out = argv[++i];
        else if (flag == "--table" && hasValue) table = argv[++i];
        else if (flag == "--seed" && hasValue) {
            uint32_t s = 0;
            if (!ParseSeed(argv[++i], s)) {
                std::fprintf(stderr, "convert2song: --seed takes a whole number from 0 to 4294967295\n");
                return 2;
            }
            seed = s;
        } else {
            std::fprintf(stderr, "usage: %s [--in DIR] [--out DIR] [--seed N] [--table song.csv]\n", argv[0]);
            return 2;
        }
    }
    engine::AppConfig config;
    config.assetsDir = ProgramDir() + "/assets";
    engine::Application::Configure(config);

    platform::MusicAnalyzer analyzer;
    Convert2Song tool(analyzer, in, out, seed);
    if (!table.empty()) {
        std::vector<std::string> errors;
        auto songs = content::ReadTableSource<SongConfigure>(table, &errors);
        if (!songs) {
            for (const auto& e : errors) std::fprintf(stderr, "convert2song: %s\n", e.c_str());
            std::fprintf(stderr, "convert2song: the song table cannot be read: %s\n", table.c_str());
            return 2;
        }
        std::map<std::string, ChartStyle> styles;
        for (const auto& [id, song] : *songs) styles[std::to_string(id)] = {ChartLevelOf(song.level), song.speed};
        tool.SetStyles(std::move(styles));
    }
    return tool.Run() == 0 ? 0 : 1;
}
