#include "screens/download/DownLoadPanel.h"

#include "core/MessageManager.h"
#include "core/StringFormat.h"

using namespace engine;

namespace {
constexpr const char* kDownLoadMessage = "OnHandleDownLoad";
}

DownLoadPanel::~DownLoadPanel() { StopListening(); }

void DownLoadPanel::OnAwaken() {
    progressImage = Item<Image>("ProgressBar");
    progressText = Item<Text>("ProgressText");
    MessageManager::AddListener(kDownLoadMessage, this, &DownLoadPanel::OnHandleDownLoad);
    listening_ = true;
}

void DownLoadPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    if (Image* bar = progressImage.Get()) bar->fillAmount = 0;
}

void DownLoadPanel::OnHandleDownLoad(float progress) {
    if (Image* bar = progressImage.Get()) bar->fillAmount = progress;
    if (Text* label = progressText.Get()) label->text = Format("Loading...{0}", Format("{0:P0}", progress));
}

void DownLoadPanel::Dispose() {
    StopListening();
    BasePanel::Dispose();
}

void DownLoadPanel::StopListening() {
    if (!listening_) return;
    listening_ = false;
    if (MessageManager::HasListeners(kDownLoadMessage))
        MessageManager::RemoveListener(kDownLoadMessage, this, &DownLoadPanel::OnHandleDownLoad);
}
