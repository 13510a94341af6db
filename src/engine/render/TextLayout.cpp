/*
 * Splits UTF-8 text into lines no wider than a limit where possible, asking the caller's measuring
 * function for each width. LayoutLines cuts the text at newlines and hands each paragraph to
 * LayoutParagraph, which appends finished lines to one shared output vector. A paragraph that
 * doesn't fit is cut by Tokenize into pieces that stay together, and these are packed greedily.
 * Utf8Next does the stepping, so cuts fall between decoded characters.
 */
#include "engine/render/TextLayout.h"

namespace engine {

size_t Utf8Next(std::string_view s, size_t i, char32_t* codePoint) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    // The lead byte's high bits give the length; 0 marks a byte that can't start a sequence. That
    // byte, or a sequence cut off by the end of the string, is returned alone, so callers still
    // advance.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        if (codePoint) *codePoint = c;
        return 1;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            if (codePoint) *codePoint = c;
            return 1;
        }
        // Each continuation byte adds six bits: E4 B8 AD starts as 4, becomes 0x138, then 0x4E2D.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (codePoint) *codePoint = cp;
    return len;
}

namespace {

// Scripts written without spaces: a line may break between any two of their characters.
bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool NoBreakBefore(char32_t c) {
    switch (c) {
        case U'，': case U'。': case U'、': case U'；': case U'：': case U'？': case U'！': case U'）':
        case U'」': case U'』': case U'】': case U'》': case U'〉': case U'”': case U'’': case U'…':
        case U'·': case U'～': case U'％': case U',': case U'.': case U';': case U':': case U'?':
        case U'!': case U')': case U']': case U'}': case U'%':
            return true;
        default:
            return false;
    }
}

bool NoBreakAfter(char32_t c) {
    switch (c) {
        case U'（': case U'「': case U'『': case U'【': case U'《': case U'〈': case U'“': case U'‘':
        case U'(': case U'[': case U'{':
            return true;
        default:
            return false;
    }
}

// Half-open byte range into the paragraph; `space` marks a run of blanks, which never shares a
// token with visible characters.
struct Token {
    size_t begin, end;
    bool space;
};

// Break opportunities of one paragraph: runs of spaces, words, single CJK characters, with
// punctuation glued to its neighbour.
std::vector<Token> Tokenize(std::string_view p) {
    std::vector<Token> tokens;
    // Set after an opening mark so the next visible character joins it; a space in between clears
    // it.
    bool glueNext = false;
    for (size_t i = 0; i < p.size();) {
        char32_t cp;
        size_t n = Utf8Next(p, i, &cp);
        const bool space = cp == U' ' || cp == U'\t' || cp == U'\u3000';
        const bool cjk = IsCjk(cp);
        bool join = false;
        if (!tokens.empty() && tokens.back().end == i) {
            Token& last = tokens.back();
            if (space) join = last.space;
            else if (!last.space) {
                char32_t prev;
                // Step back over continuation bytes to find the start of the previous character.
                size_t k = last.end - 1;
                while (k > last.begin && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80) --k;
                Utf8Next(p, k, &prev);
                // Inside a word, behind an opening mark, or a closing mark that must stay behind.
                join = glueNext || NoBreakBefore(cp) || (!cjk && !IsCjk(prev));
            }
        }
        // For example, "Hi，你好" becomes "Hi，", "你" and "好": the comma joins the word, while each
        // ideograph starts a token of its own.
        if (join) tokens.back().end = i + n;
        else tokens.push_back({i, i + n, space});
        glueNext = !space && NoBreakAfter(cp);
        i += n;
    }
    return tokens;
}

void LayoutParagraph(std::string_view p, float width, const MeasureFn& measure, std::vector<TextLine>& out) {
    auto emit = [&](size_t b, size_t e) {
        std::string_view s = p.substr(b, e - b);
        out.push_back({std::string(s), measure(s)});
    };
    // An empty paragraph still emits a line, which keeps blank lines in the text.
    if (width <= 0 || p.empty() || measure(p) <= width) {
        emit(0, p.size());
        return;
    }
    bool open = false;            // a line is being filled
    size_t lineBegin = 0, lineEnd = 0;
    bool first = true;
    for (const Token& t : Tokenize(p)) {
        if (t.space) {
            // Spaces at a wrap are swallowed; those opening the paragraph are kept.
            if (!open && first) {
                open = true;
                lineBegin = t.begin;
                lineEnd = t.end;
            }
            first = false;
            continue;
        }
        first = false;
        // The candidate is measured whole from lineBegin, so the spaces between words count.
        // lineEnd moves only on visible tokens, which is why spaces before a wrap are left out.
        if (open && measure(p.substr(lineBegin, t.end - lineBegin)) <= width) {
            lineEnd = t.end;
            continue;
        }
        if (open) emit(lineBegin, lineEnd);
        open = true;
        lineBegin = t.begin;
        lineEnd = t.end;
        if (measure(p.substr(t.begin, t.end - t.begin)) <= width) continue;
        // Wider than a whole line: break between characters, at least one per line.
        size_t b = t.begin;
        while (b < t.end) {
            // Taking one character before measuring guarantees progress even when that character
            // alone is too wide.
            size_t e = b + Utf8Next(p, b, nullptr);
            while (e < t.end) {
                size_t next = e + Utf8Next(p, e, nullptr);
                if (measure(p.substr(b, next - b)) > width) break;
                e = next;
            }
            if (e >= t.end) {
                // The tail stays open so later words can share its line. With one unit per
                // character and width 5, "abcdefgh i" gives "abcde" and "fgh i".
                lineBegin = b;
                lineEnd = t.end;
                break;
            }
            emit(b, e);
            b = e;
        }
    }
    if (open) emit(lineBegin, lineEnd);
}

}  // namespace

std::vector<TextLine> LayoutLines(std::string_view text, float wrapWidth, const MeasureFn& measure) {
    std::vector<TextLine> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
        LayoutParagraph(para, wrapWidth, measure, lines);
        if (nl == std::string_view::npos) break;
        // May equal the text's size after a final newline; substr accepts that, so "a\n" yields
        // "a" and an empty line.
        start = nl + 1;
    }
    return lines;
}

}  // namespace engine
