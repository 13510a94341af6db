/*
 * Shows a download's progress as a filling bar and a percentage, both set by one message handler.
 */
#include "screens/download/DownLoadPanel.h"

#include "core/StringFormat.h"

using namespace engine;

namespace {
constexpr const char* kDownLoadMessage = "OnHandleDownLoad";
}

void DownLoadPanel::OnAwaken() {
    progressImage = Item<Image>("ProgressBar");
    progressText = Item<Text>("ProgressText");
    AddMessageListener(kDownLoadMessage, this, &DownLoadPanel::OnHandleDownLoad);
}

void DownLoadPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    if (Image* bar = progressImage.Get()) bar->fillAmount = 0;
}

void DownLoadPanel::OnHandleDownLoad(float progress) {
    if (Image* bar = progressImage.Get()) bar->fillAmount = progress;
    // The inner call makes the percentage, so 0.5 becomes 50 percent before it joins the label.
    if (Text* label = progressText.Get()) label->text = Format("Loading...{0}", Format("{0:P0}", progress));
}
