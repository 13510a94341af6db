/*
 * Converts records to and from JSON by walking their field lists, and implements UserData's
 * lookups and updates. Writing appends straight to a string through WritePretty, while reading
 * parses a tree and descends through FromJson and ValueFromJson, which call each other for nested
 * records and lists. A member is stored and read only if its record's Fields() names it. The
 * UserData methods search their lists from the front by id, and the adding ones keep an id from
 * being entered twice.
 */
#include "data/UserData.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "data/LocalTime.h"
#include "engine/JsonDepth.h"

// JSON for records with a field list: an object with the fields as keys in list order.
// Field kinds: 32- and 64-bit integers, lists of them, and lists of records with their own field list.
namespace json_fields {
using ordered_json = nlohmann::ordered_json;

// Tells a record from a list at compile time: a type counts as a record when it has a static
// Fields() callable without arguments.
template <class T>
concept HasFields = requires { T::Fields(); };

template <class T>
ordered_json ToJson(const T& record);

template <class M>
ordered_json ValueToJson(const M& v) {
    if constexpr (std::is_same_v<M, int32_t> || std::is_same_v<M, int64_t>) {
        return v;
    } else if constexpr (HasFields<M>) {
        return ToJson(v);
    } else {
        static_assert(std::is_same_v<M, std::vector<typename M::value_type>>, "unsupported JSON field");
        ordered_json arr = ordered_json::array();
        for (const auto& e : v) arr.push_back(ValueToJson(e));
        return arr;
    }
}

template <class T>
ordered_json ToJson(const T& record) {
    ordered_json obj = ordered_json::object();
    ForEachField<T>([&](const auto& f) { obj[f.name] = ValueToJson(record.*(f.member)); });
    return obj;
}

// The same text as ToJson(record).dump(2), written straight from the fields: the game writes
// the save after every change, and building the JSON tree first costs several times more.
template <class T>
void WritePretty(std::string& out, const T& record, int indent);

// The caller has already written everything up to the value, so no spaces go in front. `indent` is
// the depth of the line the value starts on: a list in a top-level record gets 2, puts its
// elements at 4 spaces and its closing bracket at 2.
template <class M>
void WritePrettyValue(std::string& out, const M& v, int indent) {
    if constexpr (std::is_same_v<M, int32_t> || std::is_same_v<M, int64_t>) {
        out += std::to_string(v);
    } else if constexpr (HasFields<M>) {
        WritePretty(out, v, indent);
    } else {
        // dump(2) also writes an empty list as "[]" on one line, and the two texts have to agree.
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < v.size(); ++i) {
            out.append(std::size_t(indent + 2), ' ');
            WritePrettyValue(out, v[i], indent + 2);
            out += i + 1 < v.size() ? ",\n" : "\n";
        }
        out.append(std::size_t(indent), ' ');
        out += ']';
    }
}

template <class T>
void WritePretty(std::string& out, const T& record, int indent) {
    constexpr std::size_t count = FieldCount<T>();
    if constexpr (count == 0) {
        out += "{}";
    } else {
        out += "{\n";
        ForEachFieldIndexed<T>([&](const auto& f, std::size_t i) {
            out.append(std::size_t(indent + 2), ' ');
            out += '"';
            out += f.name;   // field names are plain identifiers: nothing to escape
            out += "\": ";
            WritePrettyValue(out, record.*(f.member), indent + 2);
            // The last field gets no comma, since JSON allows none before the closing brace.
            out += i + 1 < count ? ",\n" : "\n";
        });
        out.append(std::size_t(indent), ' ');
        out += '}';
    }
}

template <class T>
std::string ToPrettyText(const T& record) {
    std::string out;
    // Only a starting capacity that saves early reallocations; longer records grow the string as
    // usual.
    out.reserve(1024);
    WritePretty(out, record, 0);
    return out;
}

// Declared ahead because ValueFromJson calls it for nested records and it calls ValueFromJson for
// each field.
template <class T>
bool FromJson(const ordered_json& j, T& record, std::string* error, const std::string& where);

// `where` is the path used in error messages. A list at path P names its third element P[2], and a
// field in that element P[2].score.
template <class M>
bool ValueFromJson(const ordered_json& j, M& out, std::string* error, const std::string& where) {
    auto fail = [&](const char* what) {
        if (error) *error = where + " " + what;
        return false;
    };
    if constexpr (std::is_same_v<M, int32_t> || std::is_same_v<M, int64_t>) {
        // The parser stores non-negative integers as unsigned, so their upper bound is tested
        // before the conversion to int64_t could wrap. For an int32_t field 3000000000 is refused
        // here, while negative numbers go on to the range test below.
        if (j.is_number_unsigned()) {
            if (j.get<uint64_t>() > uint64_t(std::numeric_limits<M>::max())) return fail("is out of range");
        } else if (!j.is_number_integer()) {
            return fail("must be a whole number");
        }
        int64_t v = j.get<int64_t>();
        if (v < std::numeric_limits<M>::min() || v > std::numeric_limits<M>::max()) return fail("is out of range");
        out = M(v);
        return true;
    } else if constexpr (HasFields<M>) {
        return FromJson(j, out, error, where);
    } else {
        if (!j.is_array()) return fail("must be an array");
        // Elements are collected aside, so a bad one leaves `out` as it was.
        M list;
        list.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            // Starts from the element's defaults, which stay for keys the JSON lacks: a SongData
            // without "score" gets 0.
            typename M::value_type e{};
            if (!ValueFromJson(j[i], e, error, where + "[" + std::to_string(i) + "]")) return false;
            list.push_back(std::move(e));
        }
        out = std::move(list);
        return true;
    }
}

template <class T>
bool FromJson(const ordered_json& j, T& record, std::string* error, const std::string& where) {
    if (!j.is_object()) {
        if (error) *error = where + " must be an object";
        return false;
    }
    bool ok = true;
    ForEachField<T>([&](const auto& f) {
        // The walk over the fields cannot be stopped early, so after a failure the remaining
        // visits do nothing and the first error message is kept.
        if (!ok) return;
        // Lookups go from the field list to the object, so keys the record does not know are
        // passed over. SaveTransfer relies on this when it leaves "saveCount" inside the save.
        auto it = j.find(f.name);
        if (it == j.end()) return;   // keeps the new-record value
        ok = ValueFromJson(*it, record.*(f.member), error, where + "." + f.name);
    });
    return ok;
}

// Parses into a fresh record and hands it over only when all of it is sound.
template <class T>
bool FromJsonText(std::string_view text, T& record, std::string* error) {
    // Both this test and the parse come before `record` is touched, so malformed text cannot alter
    // it.
    if (!engine::JsonDepthWithin(text, error)) return false;
    ordered_json j = ordered_json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not valid JSON";
        return false;
    }
    T fresh{};
    if (!FromJson(j, fresh, error, T::TypeName)) return false;
    record = std::move(fresh);
    return true;
}
}  // namespace json_fields


namespace {
bool Has(const std::vector<int32_t>& list, int32_t id) { return std::find(list.begin(), list.end(), id) != list.end(); }
void AddOnce(std::vector<int32_t>& list, int32_t id) {
    if (!Has(list, id)) list.push_back(id);
}
}  // namespace

int64_t UserData::ToTimestamp() { return LocalTime::Now(); }
bool UserData::IsNewDay(int64_t recordTime) { return LocalTime::IsNewDay(recordTime); }

void UserData::UpdateCollectList(int32_t id) { AddOnce(collectList, id); }
void UserData::RemoveCollect(int32_t id) {
    // Erasing one match is enough because UpdateCollectList adds no id twice. An id that is not in
    // the list changes nothing.
    auto it = std::find(collectList.begin(), collectList.end(), id);
    if (it != collectList.end()) collectList.erase(it);
}
void UserData::AddScene(int32_t id) { AddOnce(sceneList, id); }
void UserData::AddPlayer(int32_t id) { AddOnce(playerList, id); }

// For an owned song, stars and score are raised separately, so the two may come from different
// plays: 2 stars with 500 points, then 1 star with 800, leaves 2 stars with 800 points.
void UserData::AddSong(int32_t id, int32_t star, int32_t score) {
    if (SongData* song = GetSongData(id)) {
        song->UpdateSongData(star, score);
        return;
    }
    // May move the list's storage, so pointers obtained earlier from GetSongData must not be used
    // afterwards.
    songList.emplace_back(id, star, score);
}

bool UserData::HasCollect(int32_t id) const { return Has(collectList, id); }
bool UserData::IsExistPlayer(int32_t id) const { return Has(playerList, id); }
bool UserData::IsExistScene(int32_t id) const { return Has(sceneList, id); }

// Returns true when the value was stored. An equal result is no improvement: with 9500 held, 9500
// gives false and 9501 gives true. A song's first result is stored whatever its value.
bool UserData::UpdateBestAccuracy(int32_t id, int32_t accuracy) {
    for (SongAccuracy& a : accuracyList)
        if (a.songId == id) {
            if (accuracy <= a.accuracy) return false;
            a.accuracy = accuracy;
            return true;
        }
    accuracyList.push_back({id, accuracy});
    return true;
}

int32_t UserData::BestAccuracy(int32_t id) const {
    for (const SongAccuracy& a : accuracyList)
        if (a.songId == id) return a.accuracy;
    // Lies outside the range 0 to 10000, so a song without a result differs from one with an
    // accuracy of 0.
    return -1;
}

const SongData* UserData::GetSongData(int32_t id) const {
    for (const SongData& s : songList)
        if (s.songId == id) return &s;
    return nullptr;
}
SongData* UserData::GetSongData(int32_t id) {
    // The cast to const selects the const overload; without it this method would call itself
    // without end. Removing const from the result is allowed because this object is not const
    // here.
    return const_cast<SongData*>(static_cast<const UserData*>(this)->GetSongData(id));
}

std::string ToJsonText(const UserData& record) { return json_fields::ToPrettyText(record); }

bool FromJsonText(std::string_view text, UserData& record, std::string* error) {
    // The namespace has to be named: a plain call would pick this function again rather than the
    // template.
    return json_fields::FromJsonText(text, record, error);
}
