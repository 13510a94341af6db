#pragma once
// Whole records and whole tables in the binary table format, driven by each record class's
// field list (data/FieldInfo.h).
//
// A record is its fields in file order, each in its own encoding. Stored field types: 32-bit
// and 16-bit integers, 32-bit and 64-bit floats, bytes, booleans, strings, and optional arrays
// (std::optional<std::vector<E>>, absent when the count is zero or less) of 32-bit integers,
// floats, doubles, strings, bytes and booleans. A field of any other type (a 64-bit integer, an
// array of 16-bit integers, ...) takes no bytes in either direction and keeps its default.
//
// A table is a signed 16-bit row count, then per row the row key (the PrimeKey field's value,
// in its encoding) and the record. Bytes after the last row are ignored.
#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "data/BytesConverter.h"
#include "data/FieldInfo.h"
#include "data/OrderedMap.h"

namespace byte_detail {
template <class M>
struct Codec {
    static constexpr bool stored = false;
};
template <class M>
struct ScalarCodec {
    static constexpr bool stored = true;
    static void Write(Bytes& out, const M& v) { BytesConverter::Append(out, v); }
};
template <>
struct Codec<int32_t> : ScalarCodec<int32_t> {
    static int32_t Read(BytesConverter& r) { return r.PopInt(); }
};
template <>
struct Codec<int16_t> : ScalarCodec<int16_t> {
    static int16_t Read(BytesConverter& r) { return r.PopShort(); }
};
template <>
struct Codec<float> : ScalarCodec<float> {
    static float Read(BytesConverter& r) { return r.PopFloat(); }
};
template <>
struct Codec<double> : ScalarCodec<double> {
    static double Read(BytesConverter& r) { return r.PopDouble(); }
};
template <>
struct Codec<uint8_t> : ScalarCodec<uint8_t> {
    static uint8_t Read(BytesConverter& r) { return r.PopByte(); }
};
template <>
struct Codec<bool> : ScalarCodec<bool> {
    static bool Read(BytesConverter& r) { return r.PopBoolean(); }
};
template <>
struct Codec<std::string> : ScalarCodec<std::string> {
    static std::string Read(BytesConverter& r) { return r.PopString(); }
};

template <class E>
struct ArrayCodec {
    static constexpr bool stored = true;
    // An absent array is written with count 0, which reads back as absent.
    static void Write(Bytes& out, const std::optional<std::vector<E>>& v) {
        if (!v) {
            BytesConverter::Append(out, int16_t(0));
            return;
        }
        BytesConverter::AppendCount(out, v->size(), "array");
        for (const auto& e : *v) Codec<E>::Write(out, E(e));
    }
};
template <>
struct Codec<std::optional<std::vector<int32_t>>> : ArrayCodec<int32_t> {
    static auto Read(BytesConverter& r) { return r.PopIntArr(); }
};
template <>
struct Codec<std::optional<std::vector<float>>> : ArrayCodec<float> {
    static auto Read(BytesConverter& r) { return r.PopFloatArr(); }
};
template <>
struct Codec<std::optional<std::vector<double>>> : ArrayCodec<double> {
    static auto Read(BytesConverter& r) { return r.PopDoubleArr(); }
};
template <>
struct Codec<std::optional<std::vector<std::string>>> : ArrayCodec<std::string> {
    static auto Read(BytesConverter& r) { return r.PopStringArr(); }
};
template <>
struct Codec<std::optional<std::vector<uint8_t>>> : ArrayCodec<uint8_t> {
    static auto Read(BytesConverter& r) { return r.PopByteArr(); }
};
template <>
struct Codec<std::optional<std::vector<bool>>> : ArrayCodec<bool> {
    static auto Read(BytesConverter& r) { return r.PopBooleanArr(); }
};

template <class K>
constexpr bool kKeyType = std::is_same_v<K, int32_t> || std::is_same_v<K, std::string> || std::is_same_v<K, uint8_t>;
}  // namespace byte_detail

// The rows of a table of record class T, keyed by its PrimeKey field, in first-insertion order.
template <class T>
using TableOf = OrderedMap<PrimeKeyType<T>, T>;

class ByteSerialize {
public:
    // A default-constructed T filled from the reader field by field. Throws BytesError when the
    // data ends early.
    template <class T>
    static T DeserializationBytes(BytesConverter& reader) {
        T record{};
        ForEachField<T>([&](const auto& field) {
            using M = typename std::decay_t<decltype(field)>::Type;
            if constexpr (byte_detail::Codec<M>::stored) record.*(field.member) = byte_detail::Codec<M>::Read(reader);
        });
        return record;
    }

    // The encoding of the record's fields in file order (what DeserializationBytes reads back).
    // Throws BytesLengthError for a string or array too long for its count.
    template <class T>
    static Bytes SerializeObject(const T& record) {
        Bytes out;
        AppendObject(out, record);
        return out;
    }
    template <class T>
    static void AppendObject(Bytes& out, const T& record) {
        ForEachField<T>([&](const auto& field) {
            using M = typename std::decay_t<decltype(field)>::Type;
            if constexpr (byte_detail::Codec<M>::stored) byte_detail::Codec<M>::Write(out, record.*(field.member));
        });
    }

    // Reads a decrypted table. Throws BytesError when the data ends inside a row; the caller
    // then keeps nothing of the table.
    template <class T>
    static TableOf<T> DeserializeTable(BytesConverter& reader) {
        static_assert(PrimeKeyIndex<T>() < FieldCount<T>(), "a table record needs a PrimeKey field");
        using K = PrimeKeyType<T>;
        static_assert(byte_detail::kKeyType<K>, "a table key must be a 32-bit integer, a string or a byte");
        TableOf<T> table;
        int16_t rows = reader.PopShort();
        // Never reserve more rows than the remaining bytes could hold.
        if (rows > 0) table.reserve(std::min<std::size_t>(std::size_t(rows), reader.Remaining() / 2 + 1));
        for (int i = 0; i < rows; ++i) {
            K key = byte_detail::Codec<K>::Read(reader);
            table.InsertOrAssign(key, DeserializationBytes<T>(reader));
        }
        return table;
    }

    // A decrypted table, or nothing (with `error` set) when the bytes end inside a row.
    template <class T>
    static std::optional<TableOf<T>> ReadTable(std::span<const uint8_t> plain, std::string* error = nullptr) {
        try {
            BytesConverter reader(plain);
            return DeserializeTable<T>(reader);
        } catch (const BytesError& e) {
            if (error) *error = e.what();
            return std::nullopt;
        }
    }

    // The plain (not yet encrypted) bytes of a table, rows in the map's order. Nothing, with
    // `error` set, when a row count, string or array is too long for the format.
    template <class T>
    static std::optional<Bytes> WriteTable(const TableOf<T>& table, std::string* error = nullptr) {
        using K = PrimeKeyType<T>;
        try {
            Bytes out;
            BytesConverter::AppendCount(out, table.size(), "table");
            for (const auto& [key, record] : table) {
                byte_detail::Codec<K>::Write(out, key);
                AppendObject(out, record);
            }
            return out;
        } catch (const BytesLengthError& e) {
            if (error) *error = e.what();
            return std::nullopt;
        }
    }
};

#include "data/Cipher.h"

// A table file as it ships: decrypted with the settings' key, then read. Nothing (with `error`
// set) when it does not decrypt or its rows run past the end; nothing partial is ever kept.
template <class T>
std::optional<TableOf<T>> ReadTableFile(std::span<const uint8_t> fileBytes, std::string* error = nullptr) {
    auto plain = Cipher::Decrypt(fileBytes, error);
    if (!plain) return std::nullopt;
    return ByteSerialize::ReadTable<T>(*plain, error);
}
