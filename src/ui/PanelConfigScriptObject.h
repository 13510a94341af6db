#pragma once
// The screen configuration asset "Configs/PanelConfig" (a JSON resource):
//   {"panelArr": [{"panelType": "TipPanel", "panelLayer": "ThirdLayer", "panelCloseType": "Hide",
//                  "LogicType": "TipLogic", "panelPath": "Panel/TipPanel"}, ...]}
// Enum fields take the member name or its number. A damaged record is logged and skipped; a
// missing or damaged file is logged and leaves the asset empty. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/PanelConfig.h"

class PanelConfigScriptObject {
public:
    static constexpr const char* kPath = "Configs/PanelConfig";

    std::vector<PanelConfig> panelArr;
    std::map<PanelType, PanelConfig> panelDic;

    // Loaded on first use.
    static PanelConfigScriptObject& Instance();
    // Rebuilds panelDic from panelArr (a later record of a type replaces an earlier one).
    void OnEnable();
    // The record, or null after logging "the config is not in dic: " + the member name.
    const PanelConfig* GetPanelConfigByType(PanelType type) const;

    // Reads the asset's text; false with `error` when it is not a screen configuration.
    bool Read(const std::string& text, std::string* error);

private:
    static inline std::unique_ptr<PanelConfigScriptObject> instance;
};
