#pragma once
// Opens, closes and destroys screens by PanelType. A screen is created on its first opening from
// its record in "Configs/PanelConfig" and stays in panelDic (open or hidden) until a Destroy
// close removes it. Main thread only.
//   UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
#include <map>
#include <memory>
#include <vector>

#include "core/Singleton.h"
#include "ui/BaseLogic.h"
#include "ui/PanelConfigScriptObject.h"

class UIPanelManager : public Singleton<UIPanelManager> {
public:
    ~UIPanelManager() override;

    std::map<PanelType, std::unique_ptr<BaseLogic>> panelDic;
    PanelConfigScriptObject* panelConfigScript = nullptr;

    void Init() override;
    // Creates the screen on first use, otherwise shows it again (front, refreshed).
    void OpenPanel(PanelType type);
    void ClosePanel(PanelType type);
    void DestroyPanel(PanelType type);
    void RefreshLanguage();
    void Dispose() override;

    // The screen's logic while it is open or hidden, else null.
    BaseLogic* GetLogic(PanelType type) const;
    // Open: in panelDic with its screen object active.
    bool IsOpen(PanelType type) const;

private:
    void Retire(std::unique_ptr<BaseLogic> logic);
    // Disposed screens are freed at the end of the frame: a Destroy close runs inside the
    // screen's own code, which must be allowed to return first.
    std::vector<std::unique_ptr<BaseLogic>> retired_;
    int hook_ = 0;
};
