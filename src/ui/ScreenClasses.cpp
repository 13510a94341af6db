/*
 * Finds screen classes by name, searching the added classes before the game's table, so an added
 * class hides a table entry of the same name.
 */
#include "ui/ScreenClasses.h"

#include <algorithm>
#include <vector>

namespace {
struct Tables {
    std::span<const ScreenClass> game;
    std::vector<ScreenClass> extra;
};
Tables& T() {
    static Tables t;
    return t;
}
}  // namespace

void ScreenClasses::Use(std::span<const ScreenClass> table) { T().game = table; }

void ScreenClasses::Add(const ScreenClass& c) {
    Remove(c.name);
    T().extra.push_back(c);
}

void ScreenClasses::Remove(std::string_view name) {
    std::erase_if(T().extra, [&](const ScreenClass& c) { return c.name == name; });
}

// A pointer into extra is good only until the next Add or Remove.
const ScreenClass* ScreenClasses::Find(std::string_view name) {
    for (auto& c : T().extra)
        if (c.name == name) return &c;
    for (auto& c : T().game)
        if (c.name == name) return &c;
    return nullptr;
}
