/*
 * Converts enum values to text and back by scanning a table the caller supplies, with the plain
 * number as the fallback in both directions.
 */
#pragma once
// Name tables for the UI layer's enums (member name ↔ value), shared by their .cpp files.
#include <charconv>
#include <span>
#include <string>
#include <string_view>

namespace ui_detail {

template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
};

template <class E>
std::string NameOf(std::span<const EnumEntry<E>> table, E v) {
    for (auto& e : table)
        if (e.value == v) return std::string(e.name);
    // A value missing from the table becomes its number, such as "205".
    return std::to_string(int(v));
}

template <class E>
bool Parse(std::span<const EnumEntry<E>> table, std::string_view text, E& out) {
    for (auto& e : table)
        if (e.name == text) {
            out = e.value;
            return true;
        }
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be a number that fits an int: "12a" is refused. On false, `out` is left
    // untouched.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return false;
    for (auto& e : table)
        if (int(e.value) == n) {
            out = e.value;
            return true;
        }
    return false;
}

}  // namespace ui_detail
