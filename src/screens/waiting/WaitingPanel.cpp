/*
 * Turns a spinner while its screen is open, with spinning_ pairing each update registration with
 * one removal on closing, disposal or destruction.
 */
#include "screens/waiting/WaitingPanel.h"

#include "core/MonoUpdateManager.h"
#include "engine/Time.h"

using namespace engine;

WaitingPanel::~WaitingPanel() { StopSpinning(); }

void WaitingPanel::OnAwaken() { loadingTrans = Item<RectTransform>("LoadingTrans"); }

void WaitingPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    if (spinning_) return;
    spinning_ = true;
    MonoUpdateManager::RegisterUpdate(CallBack(this, &WaitingPanel::OnUpdaten));
}

void WaitingPanel::OnUpdaten() {
    // Scaling by the frame time keeps the speed independent of frame rate: a frame of 0.02 s turns
    // it by -4 degrees.
    if (RectTransform* spinner = loadingTrans.Get())
        spinner->SetLocalRotation(spinner->localRotation() + TurnSpeed * Time::deltaTime);
}

void WaitingPanel::ClosePanel() {
    StopSpinning();
    BasePanel::ClosePanel();
}

void WaitingPanel::Dispose() {
    StopSpinning();
    BasePanel::Dispose();
}

void WaitingPanel::StopSpinning() {
    if (!spinning_) return;
    spinning_ = false;
    MonoUpdateManager::RemoveUpdate(CallBack(this, &WaitingPanel::OnUpdaten));
}
