#pragma once
// What the content builders do (tools/tablebuilder, tools/chartbuilder), kept here so tests
// run the very same code: CSV sources -> checked records -> table files and the chart set.
// Every failure names the file and the row; a builder that reports one writes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/BlockColor.h"
#include "data/ByteSerialize.h"
#include "data/Cipher.h"
#include "data/SceneConfigure.h"
#include "data/SongConfig.h"
#include "data/SongConfigure.h"

namespace content {

// A table source read with CSVConvertManager; nothing when the reader logged any error.
template <class T>
std::optional<TableOf<T>> ReadTableSource(const std::string& csvPath, std::vector<std::string>* errors);

// The game's rules for each table. Each problem is added to `errors`; true when there is none.
bool CheckSongs(const TableOf<SongConfigure>& songs, std::vector<std::string>* errors);
bool CheckScenes(const TableOf<SceneConfigure>& scenes, std::vector<std::string>* errors);
bool CheckBlockColors(const TableOf<BlockColor>& colors, std::vector<std::string>* errors);
// "#RRGGBB" or "#RRGGBBAA".
bool IsHtmlColor(const std::string& text);

// The encrypted table file of a checked table.
template <class T>
std::optional<Bytes> EncryptTable(const TableOf<T>& table, const Cipher::Key& key, std::string* error) {
    auto plain = ByteSerialize::WriteTable<T>(table, error);
    if (!plain) return std::nullopt;
    return Cipher::EncryptBytes(key, *plain, error);
}

// A chart as the game relies on it: at least one record, times ascending and finite, a finite
// positive beat period in the first record, lanes -2, -1, 1, 2, every long end paired with an
// earlier start and after it, and no start left open. Each problem is added to `errors` with `name`.
bool CheckChart(const std::string& name, const std::vector<SongConfig>& chart, std::vector<std::string>* errors);

// How many tiles of a chart start while the tile before them in their lane still covers it, at
// the song's speed factor: a tap tile spans its 480 units (the beat period / speed seconds), a
// long tile from its start to its end. A readable chart has none.
int LaneOverlaps(const std::vector<SongConfig>& chart, float speedFactor);

// Reads "{dir}/{id}.csv" for every id, checks it, and makes the chart set text (in id order).
std::optional<std::string> BuildChartSet(const std::string& chartDir, const std::vector<int32_t>& songIds,
                                         std::vector<std::string>* errors);

}  // namespace content
