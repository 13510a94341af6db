#pragma once
// The download progress screen: covers the screens below while a song's audio is fetched; a bar
// and "Loading...{0}" with the whole percentage, fed by "OnHandleDownLoad" (0 to 1). The listener
// also runs while the screen is hidden, and goes with the screen when it is disposed.
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class DownLoadPanel : public BasePanel {
public:
    engine::Handle<engine::Image> progressImage;   // "ProgressBar", a filled image
    engine::Handle<engine::Text> progressText;     // "ProgressText"

    void OnAwaken() override;
    // Empties the bar; the text keeps the last download's figure until the first report.
    void OnOpenPanel() override;
    void OnHandleDownLoad(float progress);
};
