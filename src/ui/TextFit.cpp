/*
 * Computes a text's height from its line count and the font's metrics, without drawing anything.
 */
#include "ui/TextFit.h"

#include <SDL_ttf.h>
#include <cmath>
#include <string>

#include "engine/render/Fonts.h"
#include "engine/render/TextLayout.h"
#include "engine/ui/Text.h"

float PreferredTextHeight(const engine::Text& label, float width) {
    if (label.text.empty() || label.fontSize <= 0) return 0;
    TTF_Font* font = engine::Fonts::Get(int(std::lround(label.fontSize)), label.bold);
    if (!font) return 0;
    auto measure = [font](std::string_view s) {
        int w = 0, h = 0;
        return s.empty() || TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) != 0 ? 0.f : float(w);
    };
    auto lines = engine::LayoutLines(label.text, label.wrap ? width : 0, measure);
    size_t n = lines.empty() ? 1 : lines.size();
    float advance = float(TTF_FontLineSkip(font)) * std::max(0.f, label.lineSpacing);
    // The last line counts its full height, the others their advance: 3 lines with a skip of 30,
    // spacing 1 and height 28 give 2 * 30 + 28 = 88.
    return float(n - 1) * advance + float(TTF_FontHeight(font));
}
