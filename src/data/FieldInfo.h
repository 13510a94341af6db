#pragma once
// How a record class names its public fields, once, in file order. The binary table reader and
// writer, the CSV readers and the JSON save record all walk this one list:
//
//   struct BlockColor : BaseConfigure {
//       int32_t id = 0;
//       std::string color;
//       static constexpr const char* TypeName = "BlockColor";
//       static constexpr ExcelInfo excelInfo{"blockcolor", "Config.xlsx"};
//       static constexpr auto Fields() {
//           return std::make_tuple(PrimeKey("id", &BlockColor::id), Field("color", &BlockColor::color));
//       }
//   };
//
// The order of the list is the order of the bytes in a table file and of the keys in a save
// record, so it must follow the declaration order (a test checks every record class).
#include <tuple>
#include <type_traits>
#include <utility>

// A table's sheet (also the stem of its file name) and the workbook it was made from.
struct ExcelInfo {
    const char* Sheet;
    const char* WorkBook;
};

template <class C, class M>
struct FieldInfo {
    using Class = C;
    using Type = M;
    const char* name;
    M C::*member;
    bool primeKey;   // PrimeKeyAttribute: the table's row key
};

template <class C, class M>
constexpr FieldInfo<C, M> Field(const char* name, M C::*member) {
    return {name, member, false};
}

// PrimeKeyAttribute: marks the field whose value keys the table's rows.
template <class C, class M>
constexpr FieldInfo<C, M> PrimeKey(const char* name, M C::*member) {
    return {name, member, true};
}

// Calls f(field) for every field of T, in file order.
template <class T, class F>
constexpr void ForEachField(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, T::Fields());
}

// Calls f(field, index) for every field of T, in file order.
template <class T, class F>
constexpr void ForEachFieldIndexed(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        constexpr auto fields = T::Fields();
        (f(std::get<I>(fields), I), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(T::Fields())>>{});
}

template <class T>
constexpr std::size_t FieldCount() {
    return std::tuple_size_v<decltype(T::Fields())>;
}

namespace field_detail {
template <class Tuple, std::size_t I = 0>
constexpr std::size_t FirstPrimeKey(const Tuple& t) {
    if constexpr (I == std::tuple_size_v<Tuple>) {
        return I;
    } else {
        return std::get<I>(t).primeKey ? I : FirstPrimeKey<Tuple, I + 1>(t);
    }
}
}  // namespace field_detail

// Index of the first field marked PrimeKey (FieldCount<T>() when there is none).
template <class T>
constexpr std::size_t PrimeKeyIndex() {
    return field_detail::FirstPrimeKey(T::Fields());
}

template <class T>
using PrimeKeyType =
    typename std::tuple_element_t<PrimeKeyIndex<T>(), decltype(T::Fields())>::Type;
