// The chart-set builder: content/charts/{id}.csv (the chart tool's layout
// id,time,type,posx,other,bpm) for every song of the song table -> the chart set resource
// Resources/Configs/SongConfig.json. A song without a sound chart fails the build.
//
//   velmora_chartbuilder --songs content/tables/song.csv --charts content/charts --out FILE
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/ContentBuilder.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"

// Reads the song ids from the table, names on stderr the chart files that match none of them, then
// builds the set for those ids and writes it. Errors from the table and from the charts gather in
// one list, printed together before exit status 1; a missing option gives 2.
int main(int argc, char** argv) {
    std::string songsCsv, charts, out;
    // Options are read in pairs, so a last flag without a value is never looked at and its string
    // stays empty for the check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--songs") songsCsv = argv[i + 1];
        else if (flag == "--charts") charts = argv[i + 1];
        else if (flag == "--out") out = argv[i + 1];
    }
    if (songsCsv.empty() || charts.empty() || out.empty()) {
        std::fprintf(stderr, "usage: %s --songs FILE --charts DIR --out FILE\n", argv[0]);
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    std::vector<std::string> errors;
    auto songs = content::ReadTableSource<SongConfigure>(songsCsv, &errors);
    std::vector<int32_t> ids;
    if (songs)
        for (const auto& [id, s] : *songs) ids.push_back(id);

    std::set<int32_t> known(ids.begin(), ids.end());
    std::error_code ec;
    // With the error code passed, a folder that cannot be opened yields an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(charts, ec)) {
        if (entry.path().extension() != ".csv") continue;
        std::string stem = entry.path().stem().string();
        // The order matters: std::stoi runs only on one to nine digits, at most 999999999, which
        // fits an int.
        bool isSong = !stem.empty() && stem.find_first_not_of("0123456789") == std::string::npos &&
                      stem.size() < 10 && known.count(std::stoi(stem));
        if (!isSong) std::fprintf(stderr, "chartbuilder: %s belongs to no song and is left out\n", entry.path().c_str());
    }

    // A table error skips the build, and the empty result leads to the same error printout.
    auto text = errors.empty() ? content::BuildChartSet(charts, ids, &errors) : std::nullopt;
    if (!text) {
        for (const auto& e : errors) std::fprintf(stderr, "chartbuilder: %s\n", e.c_str());
        return 1;
    }
    std::string error;
    engine::MakeDirectories(std::filesystem::path(out).parent_path().string());
    if (!engine::AtomicWriteFile(out, *text, &error, false)) {
        std::fprintf(stderr, "chartbuilder: %s\n", error.c_str());
        return 1;
    }
    std::printf("chart set: %zu songs\n", ids.size());
    return 0;
}
