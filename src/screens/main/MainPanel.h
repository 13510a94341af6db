#pragma once
// The home screen: the last played song over the "Piano" tap area that plays it at once, the
// recommended songs as song items, and the sign-in, lucky wheel and review buttons. The items are
// made once; every opening refreshes them from the save. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "screens/song/SongItem.h"
#include "ui/BasePanel.h"

class MainPanel : public BasePanel {
public:
    engine::Handle<engine::Button> rankBtn, rotateBtn, signBtn, shareBtn, gameBtn;
    engine::Handle<engine::Text> songNameText;
    engine::Handle<engine::SceneObject> pianoObj;
    engine::Handle<engine::RectTransform> contentTrans;
    std::string itemPath = "Panel/SongItem";
    std::vector<std::unique_ptr<SongItem>> songList;

    void OnAwaken() override;
    void Init() override;
    void RefreshPanel() override;

    void OnHandlePiano();
    void OnHandleRankBtn();
    void OnHandleItemClick(int kind, int songId);
};
