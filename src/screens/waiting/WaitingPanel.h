#pragma once
// The waiting screen: a spinner turning 200 degrees a second clockwise while the game waits for
// an advert. It runs from the per-frame registry only while the screen is open.
#include "ui/BasePanel.h"

class WaitingPanel : public BasePanel {
public:
    ~WaitingPanel() override;

    engine::Handle<engine::RectTransform> loadingTrans;   // "LoadingTrans"

    static constexpr float TurnSpeed = -200;   // degrees per second about z (negative: clockwise)

    void OnAwaken() override;
    void Init() override { BasePanel::Init(); }
    void OnOpenPanel() override;
    void OnUpdaten();
    void RefreshPanel() override { BasePanel::RefreshPanel(); }
    void ClosePanel() override;
    void Dispose() override;

private:
    void StopSpinning();
    bool spinning_ = false;   // registered once however often the open screen is opened again
};
