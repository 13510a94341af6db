#pragma once
// A text in the game's TrueType font (covers Chinese), laid out inside the rectangle.
// fontSize is in canvas units.
#include <string>

#include "engine/render/DrawList.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Text : public ComponentOf<Text, Graphic> {
public:
    const char* TypeName() const override { return "Text"; }
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 36;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;
    float lineSpacing = 1;
    // Labels whose text or box varies (prices, names, translations): the font shrinks until the
    // text fits the rectangle, down to minFontSize (0: half of fontSize), never grows.
    bool bestFit = false;
    float minFontSize = 0;
    void Draw(DrawContext& ctx) override;
    // The size the text is drawn at in canvas units: fontSize, or with bestFit the size that fits.
    float FittedFontSize();

private:
    // The last fit, redone only when the text, the size or the box changed.
    std::string fitText_;
    float fitFor_ = -1, fitWidth_ = -1, fitHeight_ = -1, fitted_ = 0;
};

}  // namespace engine
