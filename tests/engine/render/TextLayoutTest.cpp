#include <gtest/gtest.h>

#include "engine/render/TextLayout.h"

using namespace engine;

namespace {
// Every character one unit wide, CJK and full-width ones two, like a real font's proportions.
float Units(std::string_view s) {
    float w = 0;
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        i += Utf8Next(s, i, &c);
        w += c >= 0x2E80 ? 2 : 1;
    }
    return w;
}

std::vector<std::string> Lines(std::string_view text, float width) {
    std::vector<std::string> out;
    for (const TextLine& l : LayoutLines(text, width, Units)) out.push_back(l.text);
    return out;
}
using V = std::vector<std::string>;
}  // namespace

TEST(TextLayout, BreaksLinesLikeTheGameExpects) {
    struct Case {
        const char* text;
        float width;
        V lines;
    } cases[] = {
        {"", 0, {""}},
        {"one\ntwo\r\n\nthree", 0, {"one", "two", "", "three"}},
        {"a long line that never wraps", 0, {"a long line that never wraps"}},
        {"tap the tiles", 8, {"tap the", "tiles"}},
        {"tap   the tiles", 9, {"tap   the", "tiles"}},               // spaces at a wrap are swallowed
        {"  indented text", 10, {"  indented", "text"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},                     // a word wider than a line
        {"x abcdefghij", 4, {"x", "abcd", "efgh", "ij"}},
        {"一二三四五六七", 6, {"一二三", "四五六", "七"}},                     // Chinese breaks anywhere
        {"金币足，去商店", 6, {"金币", "足，去", "商店"}},                  // a comma never starts a line
        {"获得奖（钻石", 8, {"获得奖", "（钻石"}},                         // nor does an opening mark end one
        {"得分 score 翻倍", 10, {"得分 score", "翻倍"}},
        {"第1关", 3, {"第1", "关"}},
        {"W", 0.5f, {"W"}},                                            // at least one character per line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Lines(c.text, c.width), c.lines);
    }
}

TEST(TextLayout, KeepsEveryCharacterAndMeasuresEachLine) {
    const std::string text = "歌曲下载失败，请检查网络后重试。Download failed, retry later.\n再来一次";
    for (float width : {3.f, 7.f, 12.f, 30.f}) {
        std::string joined;
        for (const TextLine& l : LayoutLines(text, width, Units)) {
            EXPECT_EQ(l.width, Units(l.text));
            EXPECT_TRUE(l.width <= width || Utf8Next(l.text, 0, nullptr) == l.text.size()) << l.text;   // or one character
            joined += l.text;
        }
        std::string expected;
        for (char ch : text)
            if (ch != ' ' && ch != '\n') expected += ch;
        std::string got;
        for (char ch : joined)
            if (ch != ' ') got += ch;
        EXPECT_EQ(got, expected) << width;
    }
}

TEST(TextLayout, SurvivesBrokenUtf8) {
    const std::string bad = "ab\xE4\xB8 cd\xFF\xFE\xF0\x9F";
    auto lines = LayoutLines(bad, 2, Units);
    size_t bytes = 0;
    for (auto& l : lines) bytes += l.text.size();
    EXPECT_GE(bytes, bad.size() - 1);   // only the wrapping space may go
}
