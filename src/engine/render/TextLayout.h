#pragma once
// Line breaking for text runs: explicit "\n" breaks, and with a width, breaks between words or
// between any two CJK characters (Chinese has no spaces). Closing punctuation never starts a line
// and opening punctuation never ends one. Pure: the font is reached only through `measure`.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TextLine {
    std::string text;   // UTF-8, without the break
    float width = 0;    // as measured
};

// Width of a UTF-8 string in the caller's units (pixels of the font in use).
using MeasureFn = std::function<float(std::string_view)>;

// wrapWidth <= 0: no wrapping, only "\n" breaks. Every character lands on some line; a word
// wider than the width is broken between characters. "\r" before "\n" is dropped.
std::vector<TextLine> LayoutLines(std::string_view text, float wrapWidth, const MeasureFn& measure);

// Length in bytes of the UTF-8 sequence starting at s[i] (1 for a stray byte) and its code point.
size_t Utf8Next(std::string_view s, size_t i, char32_t* codePoint);

}  // namespace engine
