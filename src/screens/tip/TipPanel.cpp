/*
 * Shows a text in a box that rises and then closes its own screen. The message handler registered
 * in OnAwaken sets the text, sizes the box and starts the tween, whose completion closes the
 * panel.
 */
#include "screens/tip/TipPanel.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "ui/TextFit.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kTipMessage = "OnHandleTipMessage";
}

TipPanel::~TipPanel() { tween::Kill(tipTweener); }

void TipPanel::OnAwaken() {
    tipText = Item<Text>("Tip");
    tipRectTrans = Item<RectTransform>("TipMask");
    AddMessageListener(kTipMessage, this, &TipPanel::OnHandleTipMessage);
}

void TipPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    // An opened tip screen shows nothing until a tip arrives.
    if (RectTransform* box = tipRectTrans.Get()) box->gameObject()->SetActive(false);
}

void TipPanel::OnHandleTipMessage(std::string text) {
    RectTransform* box = tipRectTrans.Get();
    if (box) box->gameObject()->SetActive(true);
    if (Text* label = tipText.Get()) {
        label->text = std::move(text);
        // A long text (an error from a download) grows the box downwards instead of overflowing.
        if (box) {
            float inner = label->transform()->rect().width;
            // A text 40 units high needs 40 + 68 = 108, so the box keeps 136; one of 200 gives
            // 268.
            float height = std::max(MinBoxHeight, PreferredTextHeight(*label, inner) + 2 * BoxPadding);
            box->SetSizeDelta({box->sizeDelta().x, height});
        }
    }
    // The earlier rise is stopped first; otherwise its completion would close the screen in the
    // middle of the new tip.
    tween::Kill(tipTweener);
    tipTweener = {};
    if (!box) return;
    tipTweener = tween::AnchorPosY(box, RiseHeight, RiseTime).From(0.f).OnComplete([this] {
        tipTweener = {};
        UIPanelManager::Instance().ClosePanel(PanelType::TipPanel);
    });
}

void TipPanel::Dispose() {
    // The tween's completion captures this panel, so it must not outlive it.
    tween::Kill(tipTweener);
    tipTweener = {};
    BasePanel::Dispose();
}
