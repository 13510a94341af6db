#pragma once
// The game's text font: a face covering Simplified Chinese, found through fontconfig
// ("sans-serif:lang=zh-cn") unless set explicitly, opened once per pixel size with SDL2_ttf.
// Shared by every back end; main thread only. Without a usable font one error is logged and
// text is not drawn.
#include <cstdint>
#include <string>

typedef struct _TTF_Font TTF_Font;

namespace engine {

struct FontFace {
    std::string file;
    int index = 0;   // face inside a collection (.ttc)
};

// Use these faces instead of fontconfig's choice (a platform without fontconfig ships its own
// font). An empty bold file means the regular face drawn with a synthetic bold; an empty
// regular file goes back to the fontconfig lookup.
void SetFontFaces(const FontFace& regular, const FontFace& bold = {});

class Fonts {
public:
    // Back ends hold the font system while they live; the last release closes the fonts and
    // shuts SDL2_ttf and fontconfig down.
    static void Acquire();
    static void Release();

    // The font at this pixel size, or null when there is no usable font (logged once).
    static TTF_Font* Get(int pixelSize, bool bold);
    static bool Available();
    // Changes whenever the faces change, so caches of rendered text know to drop their content.
    static uint32_t generation();

    static constexpr int kMaxPixelSize = 512;   // larger text is drawn scaled up from this
};

}  // namespace engine
