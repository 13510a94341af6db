#pragma once
// How tall a label's text comes out when wrapped into a width, so a box can grow around it.
// Canvas units, measured with the game's font at the label's size; 0 without a usable font.
// Main thread only.
namespace engine {
class Text;
}

float PreferredTextHeight(const engine::Text& label, float width);
