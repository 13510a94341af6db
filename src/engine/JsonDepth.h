#pragma once
// Nesting limit for JSON from outside the program (settings, preferences, the save, templates,
// configuration files): deeper text is refused before any parser or recursive walk sees it.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

constexpr int kJsonMaxDepth = 100;

// True when no array or object in `text` nests deeper than `maxDepth`. Otherwise false, with
// `error` naming the byte where the limit was passed (never any of the text).
bool JsonDepthWithin(std::string_view text, std::string* error = nullptr, int maxDepth = kJsonMaxDepth);

}  // namespace engine
