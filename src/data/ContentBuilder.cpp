/*
 * Turns CSV sources into checked tables and a chart set, collecting problems as text instead of
 * stopping at the first one. Reading goes through ReadChecked, which converts logged errors into
 * entries of the caller's list. The Check functions only append to that list and judge success by
 * whether it grew, so one list can serve several calls. BuildChartSet joins both steps for each
 * song and gives up its result if any chart failed.
 */
#include "data/ContentBuilder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "data/CSVConvertManager.h"
#include "data/SongConfigScriptObject.h"
#include "engine/Log.h"

namespace content {
namespace {
// Reads a CSV file and reports whatever the reader logged as an error.
template <class T>
std::optional<OrderedMap<int32_t, T>> ReadChecked(const std::string& path, std::vector<std::string>* errors) {
    // ReadCSVData reports trouble only through the log and may still return some rows, so the
    // capture has to exist before the read starts.
    engine::LogCapture capture;
    auto rows = CSVConvertManager::ReadCSVData<T>(path, true);
    bool ok = true;
    for (const auto& e : capture.Entries()) {
        if (e.type != engine::LogType::Error) continue;
        errors->push_back(path + ": " + e.text);
        ok = false;
    }
    if (!ok) return std::nullopt;
    return rows;
}

std::string Row(const char* table, int32_t id) { return std::string(table) + " " + std::to_string(id) + ": "; }
}  // namespace

template <class T>
std::optional<TableOf<T>> ReadTableSource(const std::string& csvPath, std::vector<std::string>* errors) {
    auto rows = ReadChecked<T>(csvPath, errors);
    if (!rows) return std::nullopt;
    // A file with nothing but a header logs no error, so it has to be caught here.
    if (rows->empty()) {
        errors->push_back(csvPath + ": the table has no rows");
        return std::nullopt;
    }
    return rows;
}
// The template's body is in this source file, so other files can link only against the types
// instantiated here. A new table type needs its own line.
template std::optional<TableOf<SongConfigure>> ReadTableSource<SongConfigure>(const std::string&, std::vector<std::string>*);
template std::optional<TableOf<SceneConfigure>> ReadTableSource<SceneConfigure>(const std::string&, std::vector<std::string>*);
template std::optional<TableOf<BlockColor>> ReadTableSource<BlockColor>(const std::string&, std::vector<std::string>*);

bool IsHtmlColor(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    // The unsigned char parameter matters: isxdigit is undefined for negative values, which a
    // plain char can have for non-ASCII bytes.
    return std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool CheckSongs(const TableOf<SongConfigure>& songs, std::vector<std::string>* errors) {
    // `errors` may already hold problems from earlier checks, so only growth beyond this size
    // counts against this table.
    std::size_t before = errors->size();
    for (const auto& [id, s] : songs) {
        if (id <= 0) errors->push_back(Row("song", id) + "ids are positive (they name the audio file)");
        if (s.songName.empty()) errors->push_back(Row("song", id) + "songName is empty");
        if (s.lockType < 0 || s.lockType > 3) errors->push_back(Row("song", id) + "lockType must be 0, 1, 2 or 3");
        if ((s.lockType == 1 || s.lockType == 3) && s.gold <= 0)
            errors->push_back(Row("song", id) + "a song sold for gold or diamonds needs a price");
        // Written as a negation so that NaN would fail as well.
        if (!(s.speed > 0)) errors->push_back(Row("song", id) + "speed must be above 0");
    }
    if (!songs.Contains(1045)) errors->push_back("song 1045 is missing: a new player's first game plays it");
    return errors->size() == before;
}

bool CheckScenes(const TableOf<SceneConfigure>& scenes, std::vector<std::string>* errors) {
    std::size_t before = errors->size();
    for (const auto& [id, s] : scenes) {
        if (s.lockType < 0 || s.lockType > 3) errors->push_back(Row("scene", id) + "lockType must be 0, 1, 2 or 3");
        if ((s.lockType == 1 || s.lockType == 3) && s.lockValue <= 0)
            errors->push_back(Row("scene", id) + "a scene sold for gold or diamonds needs a price");
        if (!IsHtmlColor(s.effectColor)) errors->push_back(Row("scene", id) + "effectColor must be #RRGGBB or #RRGGBBAA");
        if (s.sceneIcon.empty() || s.sceneShow.empty()) errors->push_back(Row("scene", id) + "sprite names are empty");
    }
    const SceneConfigure* first = scenes.Find(1);
    if (!first) errors->push_back("scene 1 is missing: a new player's save selects it");
    else if (first->lockType != 0) errors->push_back("scene 1 must be free");
    return errors->size() == before;
}

bool CheckBlockColors(const TableOf<BlockColor>& colors, std::vector<std::string>* errors) {
    std::size_t before = errors->size();
    int32_t expected = 1;
    for (const auto& [id, c] : colors) {
        if (id != expected)
            errors->push_back(Row("blockcolor", id) + "ids must run 1, 2, 3 ... in order, expected " +
                              std::to_string(expected));
        if (!IsHtmlColor(c.color)) errors->push_back(Row("blockcolor", id) + "color must be #RRGGBB or #RRGGBBAA");
        // Advances even after a mismatch, so one gap is reported for the later rows too: ids 1, 3,
        // 4 give errors at 3 (expected 2) and at 4 (expected 3).
        ++expected;
    }
    return errors->size() == before;
}

// Makes one pass over the records, with `starts` and `open` tracking the unfinished long tiles. An
// end closes the most recent open start; single and double kinds are not told apart in that
// pairing. An empty chart returns early because the first record is read straight after.
bool CheckChart(const std::string& name, const std::vector<SongConfig>& chart, std::vector<std::string>* errors) {
    std::size_t before = errors->size();
    // Takes a zero-based index but reports a position counted from 1, which is neither the
    // record's id nor its line in the file.
    auto add = [&](std::size_t i, const std::string& what) {
        errors->push_back(name + " record " + std::to_string(i + 1) + ": " + what);
    };
    if (chart.empty()) {
        errors->push_back(name + ": a chart needs at least one record");
        return false;
    }
    if (!(chart[0].bpm > 0) || !std::isfinite(chart[0].bpm))
        add(0, "the first record's bpm (the beat period in seconds) must be a number above 0");
    int open = 0;
    std::vector<float> starts;   // open long tiles' start times
    for (std::size_t i = 0; i < chart.size(); ++i) {
        const SongConfig& r = chart[i];
        if (!std::isfinite(r.time)) add(i, "time is not a number");
        if (r.time < 0) add(i, "time is negative");
        if (r.type == SongNoteType::LongStart || r.type == SongNoteType::DoubleLongStart) starts.push_back(r.time);
        if ((r.type == SongNoteType::LongEnd || r.type == SongNoteType::DoubleLongEnd) && !starts.empty()) {
            // With starts at 1.0 and 2.0 open, an end at 2.5 is measured against 2.0 and the next
            // end against 1.0. Equal times fail, since the tile would have no length.
            if (!(r.time > starts.back())) add(i, "a long tile must end after its start");
            starts.pop_back();
        }
        // Equal times pass, so several notes may share a moment.
        if (i > 0 && r.time < chart[i - 1].time) add(i, "times must not go down");
        if (r.posx != -2 && r.posx != -1 && r.posx != 1 && r.posx != 2) add(i, "posx must be -2, -1, 1 or 2");
        if (r.type == SongNoteType::LongStart || r.type == SongNoteType::DoubleLongStart) ++open;
        if (r.type == SongNoteType::LongEnd || r.type == SongNoteType::DoubleLongEnd) {
            if (open == 0) add(i, "a long end without a start");
            else --open;
        }
    }
    if (open > 0) errors->push_back(name + ": " + std::to_string(open) + " long start(s) without an end");
    return errors->size() == before;
}

// Builds the time span of each tile, sorts the spans by lane and start, then sweeps each lane
// once. Returns 0 for a chart or speed it cannot measure, so 0 means "no overlaps" only for a
// chart that passes CheckChart.
int LaneOverlaps(const std::vector<SongConfig>& chart, float speedFactor) {
    if (chart.empty() || !(chart[0].bpm > 0) || !(speedFactor > 0)) return 0;
    // A beat period of 0.5 seconds at speed factor 2 makes a tap last 0.25 seconds.
    const double tap = double(chart[0].bpm) / speedFactor;
    struct Tile {
        float lane;
        double start, end;
    };
    std::vector<Tile> tiles;
    std::vector<const SongConfig*> starts;
    for (const SongConfig& r : chart) {
        switch (r.type) {
            // Adds the partner lane's tile, then falls through so that the note's own lane gets
            // one too.
            case SongNoteType::DoubleTap: tiles.push_back({PartnerLane(r.posx), r.time, r.time + tap}); [[fallthrough]];
            case SongNoteType::Tap: tiles.push_back({r.posx, r.time, r.time + tap}); break;
            case SongNoteType::LongStart:
            case SongNoteType::DoubleLongStart: starts.push_back(&r); break;
            case SongNoteType::LongEnd:
            case SongNoteType::DoubleLongEnd:
                if (starts.empty()) break;
                // The lane comes from the start record; the end record gives only the end time
                // and, by its type, whether the partner lane is covered as well.
                tiles.push_back({starts.back()->posx, starts.back()->time, r.time});
                if (r.type == SongNoteType::DoubleLongEnd)
                    tiles.push_back({PartnerLane(starts.back()->posx), starts.back()->time, r.time});
                starts.pop_back();
                break;
            default: break;
        }
    }
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const Tile& a, const Tile& b) { return a.lane != b.lane ? a.lane < b.lane : a.start < b.start; });
    int overlaps = 0;
    double coveredTo = 0;   // the lane is covered up to here by the tiles before
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // A new lane begins uncovered; the value lies far below any real start, so the first tile
        // of a lane is never counted.
        if (i == 0 || tiles[i].lane != tiles[i - 1].lane) coveredTo = -1e300;
        // The small tolerance absorbs float rounding between tiles that just touch. With taps of
        // 0.25 seconds, starts at 1.0 and 1.25 do not overlap, while 1.0 and 1.2 do.
        if (tiles[i].start < coveredTo - 1e-4) ++overlaps;
        // Taking the maximum keeps a long tile in force past shorter ones: after a tile from 0 to
        // 4, taps at 1 and 2 both count.
        coveredTo = std::max(coveredTo, tiles[i].end);
    }
    return overlaps;
}

std::optional<std::string> BuildChartSet(const std::string& chartDir, const std::vector<int32_t>& songIds,
                                         std::vector<std::string>* errors) {
    std::vector<int32_t> ids(songIds);
    std::sort(ids.begin(), ids.end());
    // Works only on sorted ids. Repeats are dropped so that each song is read once and takes one
    // slot in the set.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::size_t before = errors->size();
    SongConfigScriptObject set;
    set.InitSongConfigArr(int(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string path = chartDir + "/" + std::to_string(ids[i]) + ".csv";
        auto rows = ReadChecked<SongConfig>(path, errors);
        // Moves on to the next song so that one run reports every broken chart. The slot left
        // unfilled does no harm, because the set is discarded below.
        if (!rows) continue;
        std::vector<SongConfig> chart;
        chart.reserve(rows->size());
        for (const auto& [id, r] : *rows) chart.push_back(r);
        if (!CheckChart(path, chart, errors)) continue;
        set.AddSongConfig(int(i), ids[i], std::move(chart));
    }
    if (errors->size() != before) return std::nullopt;
    return set.ToText();
}

}  // namespace content
