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
    void Draw(DrawContext& ctx) override;
};

}  // namespace engine
