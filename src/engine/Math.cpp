/*
 * Parses a colour from a fixed table of names or from hex digits after "#", and writes the result
 * only on success, so a caller's default survives bad text.
 */
#include "engine/Math.h"

#include <cctype>
#include <map>

namespace engine {

bool Color::TryParseHtml(const std::string& text, Color& out) {
    static const std::map<std::string, Color> names = {
        {"red", {1, 0, 0, 1}},       {"green", {0, 1, 0, 1}},   {"blue", {0, 0, 1, 1}},
        {"white", {1, 1, 1, 1}},     {"black", {0, 0, 0, 1}},   {"yellow", {1, 0.92f, 0.016f, 1}},
        {"cyan", {0, 1, 1, 1}},      {"magenta", {1, 0, 1, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"clear", {0, 0, 0, 0}}};
    if (text.empty()) return false;
    if (text[0] != '#') {
        // The lookup is case-sensitive: "red" is found, "Red" is not.
        auto it = names.find(text);
        if (it == names.end()) return false;
        out = it->second;
        return true;
    }
    std::string hex = text.substr(1);
    for (char ch : hex)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    // Relies on the digit check above; any other character would give a meaningless value.
    auto nib = [](char ch) -> int {
        return std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
    };
    auto byte = [&](size_t i) { return nib(hex[i]) * 16 + nib(hex[i + 1]); };
    if (hex.size() == 3 || hex.size() == 4) {
        // Alpha starts at 15, which is opaque when only three digits follow. "#F80" gives 1, 8/15
        // and 0, the same as "#FF8800".
        int v[4] = {15, 15, 15, 15};
        for (size_t i = 0; i < hex.size(); ++i) v[i] = nib(hex[i]);
        out = {v[0] / 15.f, v[1] / 15.f, v[2] / 15.f, v[3] / 15.f};
        return true;
    }
    if (hex.size() == 6 || hex.size() == 8) {
        out = Color::FromRGBA8(byte(0), byte(2), byte(4), hex.size() == 8 ? byte(6) : 255);
        return true;
    }
    return false;
}

}  // namespace engine
