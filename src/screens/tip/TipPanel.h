#pragma once
// The tip screen: a one-line toast that rises 300 units over a second and then closes the screen.
// Shown by opening the screen and broadcasting "OnHandleTipMessage" with the text; a new tip
// replaces the shown one and starts the rise again.
#include <string>

#include "engine/ui/Text.h"
#include "platform/tween/Tween.h"
#include "ui/BasePanel.h"

class TipPanel : public BasePanel {
public:
    ~TipPanel() override;

    engine::Handle<engine::Text> tipText;                // "Tip"
    engine::Handle<engine::RectTransform> tipRectTrans;  // "TipMask", the box that rises
    tween::Tween tipTweener;

    static constexpr float RiseHeight = 300;   // canvas units
    static constexpr float RiseTime = 1;       // seconds
    static constexpr float MinBoxHeight = 136; // one line; more lines grow the box
    static constexpr float BoxPadding = 34;    // above and below the text

    void OnAwaken() override;
    void Init() override { BasePanel::Init(); }
    void OnOpenPanel() override;
    void OnHandleTipMessage(std::string text);
    void RefreshPanel() override { BasePanel::RefreshPanel(); }
    void ClosePanel() override { BasePanel::ClosePanel(); }
    void Dispose() override;
};
