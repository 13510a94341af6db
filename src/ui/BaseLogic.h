#pragma once
// A screen's controller. Created by UIPanelManager on the screen's first opening: it registers
// its button key, wakes, then builds its panel (see InitPanel). A concrete logic sets its own
// key in SetLogicBtnType and handles button messages in OnHandleCallBack. Main thread only.
#include <memory>

#include "ui/BasePanel.h"
#include "ui/PanelConfig.h"

class BaseLogic {
public:
    virtual ~BaseLogic();
    BaseLogic(const BaseLogic&) = delete;
    BaseLogic& operator=(const BaseLogic&) = delete;

    std::unique_ptr<BasePanel> uiPanel;   // null when its class could not be found
    PanelLayer panelLayer = PanelLayer::FirstLayer;
    PanelBtnType btnType = PanelBtnType::None;

    virtual void RegisterPanel() {}
    virtual void SetLogicBtnType() = 0;
    virtual void OnHandleCallBack(PanelBtnType type) = 0;
    virtual void OnAwaken() {}
    virtual void ForeceRefresh();
    virtual void OpenPanel();
    virtual void ClosePanel();
    // Unregisters the button key and disposes of the panel; the panel object lives on until this
    // logic is freed (UIPanelManager does that at the end of the frame).
    virtual void Dispose();

    // Creates the panel named like the record's PanelType member, lets it build its scene object,
    // then RegisterPanel and OpenPanel.
    void InitPanel(const PanelConfig& record);
    // SetLogicBtnType, then registers OnHandleCallBack under btnType.
    void RegisterLogicModle();

protected:
    BaseLogic() = default;

private:
    friend class UIPanelManager;
    // What the constructor of a logic does once the object is complete (virtual calls reach the
    // subclass only then): RegisterLogicModle, then OnAwaken.
    void Construct();
};
