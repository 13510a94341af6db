/*
 * Keeps one chart set in memory, reads it from JSON text and writes it back as such. Instance
 * loads the resource through FromText, then InitSongConfigDic builds the map from song id to array
 * index that GetSongConfigArr searches. The array owns the records and the map holds only
 * positions, so after filling the array with InitSongConfigArr and AddSongConfig,
 * InitSongConfigDic has to run before lookups match it. ToText and FromText both walk SongConfig's
 * field list, which keeps the column order the same on both sides.
 */
#include "data/SongConfigScriptObject.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/Singleton.h"
#include "engine/JsonDepth.h"
#include "engine/Log.h"
#include "engine/NumberText.h"
#include "engine/Resources.h"

namespace {
using json = nlohmann::json;

// The overloads let ToText write each column by its member's type: id, type and other as integers,
// time, posx and bpm as floats.
void AppendNumber(std::string& out, float v) {
    out += engine::FloatText(v);
}
void AppendNumber(std::string& out, int32_t v) { out += std::to_string(v); }

bool GetInt(const json& j, int32_t* out) {
    // A number written with a fraction is refused even when it is whole, so 11.0 is no valid note
    // type.
    if (!j.is_number_integer()) return false;
    auto v = j.get<int64_t>();
    // Unsigned values need their own test because the conversion above can wrap:
    // 18446744073709551615 becomes -1, which would pass the range test below.
    if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    *out = int32_t(v);
    return true;
}
bool GetFloat(const json& j, float* out) {
    if (!j.is_number()) return false;
    double v = j.get<double>();
    // A finite double can still be too large for a float, 1e39 for example, and converting it
    // would be undefined behaviour.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
    *out = float(v);
    return true;
}
template <class M>
bool GetField(const json& j, M* out) {
    // Chosen at compile time from the member's type. A field that is neither int32_t nor float
    // does not compile, since GetFloat accepts only a float pointer.
    if constexpr (std::is_same_v<M, int32_t>) return GetInt(j, out);
    else return GetFloat(j, out);
}
}  // namespace

// The single owner of the set, shared by Instance, Destroy and the registry callback.
std::unique_ptr<SongConfigScriptObject>& SongConfigScriptObject::Held() {
    static std::unique_ptr<SongConfigScriptObject> held;
    return held;
}

SongConfigScriptObject& SongConfigScriptObject::Instance() {
    auto& held = Held();
    if (held) return *held;
    std::string error;
    auto text = engine::Resources::LoadText(ResourcePath);
    if (!text) {
        error = "the resource is missing";
    } else {
        held = FromText(*text, &error);
    }
    // After a failure an empty set is held, so later calls return it at once instead of loading
    // and logging again.
    if (!held) {
        engine::Log::Error(std::string("the chart set could not be loaded: ") + ResourcePath + ": " + error);
        held = std::make_unique<SongConfigScriptObject>();
    }
    // FromText does not fill the map, so without this step each lookup in a fresh set would fail.
    held->InitSongConfigDic();
    SingletonRegistry::Add([] { Held().reset(); });
    return *held;
}

// Frees the set with its records, so references from Instance and pointers from GetSongConfigArr
// become invalid. Charts added with PutSongConfig are lost too, as the next Instance call reads
// the resource again.
void SongConfigScriptObject::Destroy() { Held().reset(); }

std::vector<SongConfig>* SongConfigScriptObject::GetSongConfigArr(int32_t id) {
    auto it = songConfigDic.find(id);
    // The size test covers a map older than the array, for instance after InitSongConfigArr made a
    // shorter one.
    if (it == songConfigDic.end() || !songConfigArr || it->second >= songConfigArr->size()) {
        engine::Log::Error("the songid is not in dic: " + std::to_string(id));
        return nullptr;
    }
    // Points into an array element. PutSongConfig with a new id may grow the array and move its
    // elements, so look the song up again after such a call.
    return &(*songConfigArr)[it->second].ConfigArr;
}

// A known song is replaced in place and keeps its index; a new one goes to the end.
// RemoveSongConfig erases just the map entry, so a song put back after removal gets a new element
// while its old one stays in the array.
void SongConfigScriptObject::PutSongConfig(int32_t songId, std::vector<SongConfig> configArr) {
    if (!songConfigArr) songConfigArr.emplace();
    if (auto it = songConfigDic.find(songId); it != songConfigDic.end() && it->second < songConfigArr->size()) {
        (*songConfigArr)[it->second].ConfigArr = std::move(configArr);
        return;
    }
    songConfigArr->emplace_back(songId, std::move(configArr));
    songConfigDic[songId] = songConfigArr->size() - 1;
}

void SongConfigScriptObject::InitSongConfigArr(int length) {
    // Replaces the old array with default entries. A negative length counts as 0, because
    // converted directly to size_t it would become a huge number.
    songConfigArr.emplace(std::size_t(std::max(length, 0)));
}

// Fills a slot made by InitSongConfigArr, so after a length of 3 the valid indexes are 0 to 2. The
// map is not touched.
void SongConfigScriptObject::AddSongConfig(int index, int32_t songId, std::vector<SongConfig> configArr) {
    if (!songConfigArr || index < 0 || std::size_t(index) >= songConfigArr->size()) {
        engine::Log::Error("the chart index is out of range: " + std::to_string(index));
        return;
    }
    (*songConfigArr)[std::size_t(index)] = SongConfigArr(songId, std::move(configArr));
}

void SongConfigScriptObject::InitSongConfigDic() {
    if (!songConfigArr) return;
    songConfigDic.clear();
    for (std::size_t i = 0; i < songConfigArr->size(); ++i) {
        const SongConfigArr& entry = (*songConfigArr)[i];
        // Entries mapped before the repeat stay: with ids 5, 7, 5, 9, songs 5 and 7 can be found,
        // 5 by its first entry, and 9 cannot.
        if (songConfigDic.count(entry.SongID)) {
            engine::Log::Error("the songid is repeated in the chart set: " + std::to_string(entry.SongID));
            return;
        }
        // A song without notes cannot be played; leaving it out makes its lookup fail cleanly.
        if (entry.ConfigArr.empty()) {
            engine::Log::Error("the chart has no records: " + std::to_string(entry.SongID));
            continue;
        }
        songConfigDic.emplace(entry.SongID, i);
    }
}

std::string SongConfigScriptObject::ToText() const {
    std::string out = "{\"fields\": [";
    bool first = true;
    ForEachField<SongConfig>([&](const auto& f) {
        out += first ? "\"" : ", \"";
        out += f.name;
        out += "\"";
        first = false;
    });
    out += "],\n \"songConfigArr\": [";
    // An absent array is written as an empty one, so reading the text back gives a set whose array
    // is present with no entries.
    if (songConfigArr) {
        for (std::size_t s = 0; s < songConfigArr->size(); ++s) {
            const SongConfigArr& entry = (*songConfigArr)[s];
            out += s ? ",\n  " : "\n  ";
            out += "{\"SongID\": " + std::to_string(entry.SongID) + ", \"ConfigArr\": [";
            for (std::size_t r = 0; r < entry.ConfigArr.size(); ++r) {
                out += r ? ",\n    [" : "\n    [";
                bool firstField = true;
                ForEachField<SongConfig>([&](const auto& f) {
                    if (!firstField) out += ",";
                    firstField = false;
                    AppendNumber(out, entry.ConfigArr[r].*(f.member));
                });
                out += "]";
            }
            out += "]}";
        }
    }
    out += "]}\n";
    return out;
}

std::unique_ptr<SongConfigScriptObject> SongConfigScriptObject::FromText(std::string_view text, std::string* error) {
    // Every failure leaves through here, and a partly built set is freed on return. `error` may be
    // null.
    auto fail = [&](const std::string& why) -> std::unique_ptr<SongConfigScriptObject> {
        if (error) *error = why;
        return nullptr;
    };
    if (std::string why; !engine::JsonDepthWithin(text, &why)) return fail(why);
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    auto fields = doc.find("fields");
    if (fields == doc.end() || !fields->is_array() || fields->size() != FieldCount<SongConfig>())
        return fail("\"fields\" must list the six record fields");
    std::size_t i = 0;
    bool fieldsOk = true;
    ForEachField<SongConfig>([&](const auto& f) {
        // The count test above keeps this index inside the list.
        const json& name = (*fields)[i++];
        fieldsOk = fieldsOk && name.is_string() && name.get<std::string>() == f.name;
    });
    if (!fieldsOk) return fail("\"fields\" must be id,time,type,posx,other,bpm in this order");

    auto set = std::make_unique<SongConfigScriptObject>();
    auto arr = doc.find("songConfigArr");
    // Missing and null both leave songConfigArr unset, whereas an empty array sets it to an empty
    // vector.
    if (arr == doc.end() || arr->is_null()) return set;   // no authored content
    if (!arr->is_array()) return fail("\"songConfigArr\" must be an array");
    set->songConfigArr.emplace();
    set->songConfigArr->reserve(arr->size());
    for (std::size_t s = 0; s < arr->size(); ++s) {
        const json& entry = (*arr)[s];
        std::string where = "song entry " + std::to_string(s);
        if (!entry.is_object()) return fail(where + " is not an object");
        SongConfigArr song;
        auto id = entry.find("SongID");
        if (id == entry.end() || !GetInt(*id, &song.SongID)) return fail(where + ": SongID must be a 32-bit integer");
        auto records = entry.find("ConfigArr");
        if (records == entry.end() || !records->is_array()) return fail(where + ": ConfigArr must be an array");
        song.ConfigArr.reserve(records->size());
        for (std::size_t r = 0; r < records->size(); ++r) {
            const json& row = (*records)[r];
            std::string rowWhere = "song " + std::to_string(song.SongID) + " record " + std::to_string(r);
            if (!row.is_array() || row.size() != FieldCount<SongConfig>())
                return fail(rowWhere + " must hold six numbers");
            SongConfig rec;
            bool ok = true;
            std::size_t k = 0;
            ForEachField<SongConfig>([&](const auto& f) {
                // After the first bad value the && skips the remaining reads, so rec may be half
                // filled; it is dropped just below.
                ok = ok && GetField(row[k++], &(rec.*(f.member)));
            });
            if (!ok) return fail(rowWhere + " holds a value of the wrong kind");
            song.ConfigArr.push_back(rec);
        }
        set->songConfigArr->push_back(std::move(song));
    }
    return set;
}
