/*
 * Finds the regular and bold faces once, then opens them on demand at each requested pixel size
 * and keeps the open fonts in a small cache. All of it hangs on one static state: Acquire and
 * Release count the users and start or stop SDL2_ttf, while Get goes through Available, which
 * resolves the faces on first use. Changing the faces closes the fonts, raises the generation and
 * leaves the new lookup to the next request.
 */
#include "engine/render/Fonts.h"

#include <SDL_ttf.h>

#include <map>
#include <utility>

#if defined(__EMSCRIPTEN__)
#include "engine/Application.h"
#include "engine/FileUtil.h"
#define VELMORA_FONTCONFIG 0
#elif !defined(__ANDROID__)
#include <fontconfig/fontconfig.h>
#define VELMORA_FONTCONFIG 1
#else
#define VELMORA_FONTCONFIG 0
#endif

#include "engine/Log.h"

namespace engine {
namespace {

// Beyond this many, Get closes the font used longest ago, so a pointer from Get must not be kept
// across later calls to it.
constexpr size_t kMaxOpenFonts = 24;

struct OpenFont {
    TTF_Font* font;
    uint64_t lastUse;
};

struct FontState {
    int users = 0;
    bool ttfUp = false;
    bool fcUp = false;
    bool explicitFaces = false;
    bool resolved = false;     // the faces below are decided (found, set, or known missing)
    bool failed = false;       // no usable font: text is not drawn
    FontFace regular, bold;
    // Keyed by pixel size and the bold flag as requested, even when the regular face stands in for
    // bold.
    std::map<std::pair<int, bool>, OpenFont> open;
    uint64_t useClock = 0;
    uint32_t generation = 1;
};

FontState& S() {
    static FontState s;
    return s;
}

// Must run while SDL2_ttf is still up, hence before TTF_Quit in Release.
void CloseAll() {
    for (auto& [key, f] : S().open) TTF_CloseFont(f.font);
    S().open.clear();
}

#if VELMORA_FONTCONFIG
// fontconfig's best match for the pattern, if it really has Chinese glyphs.
bool Match(const char* pattern, bool wantBold, FontFace& out) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    if (!pat) return false;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    FcCharSet* chars = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR;
    // fontconfig returns its nearest match even when nothing covers the language, so three common
    // characters are looked up in the face's own character set.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch &&
        FcCharSetHasChar(chars, 0x4E2D) && FcCharSetHasChar(chars, 0x6587) && FcCharSetHasChar(chars, 0x5B57)) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        // A bold request may come back with a lighter face. Refusing it leaves the bold file
        // empty, and Get then thickens the regular face instead.
        if (!wantBold || weight >= FC_WEIGHT_DEMIBOLD) {
            // The path belongs to the match pattern, so it is copied before the pattern is
            // destroyed.
            out.file = reinterpret_cast<const char*>(file);
            out.index = index;
            ok = true;
        }
    }
    FcPatternDestroy(match);
    return ok;
}
#endif

void Resolve() {
    FontState& s = S();
    if (s.resolved) return;
    // Set before the search, so a failed one is neither repeated nor logged again until
    // SetFontFaces clears the flag.
    s.resolved = true;
    s.failed = false;
    if (!s.explicitFaces) {
        s.regular = {};
        s.bold = {};
#if VELMORA_FONTCONFIG
        if (!s.fcUp) s.fcUp = FcInit() == FcTrue;
        if (s.fcUp && Match("sans-serif:lang=zh-cn", false, s.regular))
            Match("sans-serif:lang=zh-cn:weight=bold", true, s.bold);
#elif defined(__EMSCRIPTEN__)
        // The page ships the font cut down to the characters the game's texts use.
        const std::string dir = Application::Config().assetsDir + "/Fonts/";
        if (FileExists(dir + "CJK-Regular.otf")) s.regular = {dir + "CJK-Regular.otf", 0};
        if (FileExists(dir + "CJK-Bold.otf")) s.bold = {dir + "CJK-Bold.otf", 0};
#endif
    }
    if (s.regular.file.empty()) {
        s.failed = true;
        Log::Error("no font covering Chinese found (fontconfig \"sans-serif:lang=zh-cn\"); text is not drawn");
    }
}

}  // namespace

void SetFontFaces(const FontFace& regular, const FontFace& bold) {
    FontState& s = S();
    CloseAll();
    s.explicitFaces = !regular.file.empty();
    s.regular = regular;
    s.bold = bold;
    s.resolved = false;
    // Tells renderers that pictures and sizes cached from the old faces are stale.
    ++s.generation;
}

void Fonts::Acquire() {
    FontState& s = S();
    if (s.users++ == 0 && !s.ttfUp) {
        s.ttfUp = TTF_Init() == 0;
        if (!s.ttfUp) Log::Error(std::string("cannot start SDL2_ttf: ") + TTF_GetError());
    }
}

void Fonts::Release() {
    FontState& s = S();
    // A Release without a matching Acquire is ignored. The resolved faces survive the last one,
    // being only file names and indices.
    if (s.users <= 0 || --s.users > 0) return;
    CloseAll();
    if (s.ttfUp) TTF_Quit();
    s.ttfUp = false;
#if VELMORA_FONTCONFIG
    if (s.fcUp) FcFini();
#endif
    s.fcUp = false;
}

bool Fonts::Available() {
    Resolve();
    return !S().failed && S().ttfUp;
}

uint32_t Fonts::generation() { return S().generation; }

TTF_Font* Fonts::Get(int pixelSize, bool bold) {
    FontState& s = S();
    if (!Available()) return nullptr;
    if (pixelSize < 1) pixelSize = 1;
    if (pixelSize > kMaxPixelSize) pixelSize = kMaxPixelSize;
    auto key = std::make_pair(pixelSize, bold);
    auto it = s.open.find(key);
    if (it != s.open.end()) {
        it->second.lastUse = ++s.useClock;
        return it->second.font;
    }
    // Linear search for the smallest lastUse; with at most 24 entries no ordered structure is
    // needed.
    if (s.open.size() >= kMaxOpenFonts) {
        auto oldest = s.open.begin();
        for (auto i = s.open.begin(); i != s.open.end(); ++i)
            if (i->second.lastUse < oldest->second.lastUse) oldest = i;
        TTF_CloseFont(oldest->second.font);
        s.open.erase(oldest);
    }
    const bool boldFace = bold && !s.bold.file.empty();
    const FontFace& face = boldFace ? s.bold : s.regular;
    TTF_Font* font = TTF_OpenFontIndex(face.file.c_str(), pixelSize, face.index);
    if (!font) {
        if (boldFace) {
            // A bold face that will not open: fall back to the regular one, drawn bold.
            Log::Error("cannot open font " + face.file + ": " + TTF_GetError());
            // Cleared only after the log line, because face refers to s.bold. With the bold file
            // empty, the repeated call takes the regular face, so it recurses once at most.
            s.bold = {};
            return Get(pixelSize, bold);
        }
        Log::Error("cannot open font " + face.file + ": " + TTF_GetError() + "; text is not drawn");
        // Available now answers false, so later calls return null without trying the file again;
        // SetFontFaces starts over.
        s.failed = true;
        return nullptr;
    }
    if (bold && !boldFace) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    s.open[key] = {font, ++s.useClock};
    return font;
}

}  // namespace engine
