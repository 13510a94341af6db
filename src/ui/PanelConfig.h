#pragma once
// One screen's record in the screen configuration asset; fields in file order.
#include <string>

#include "ui/PanelType.h"

struct PanelConfig {
    PanelType panelType = PanelType::None;
    PanelLayer panelLayer = PanelLayer::FirstLayer;
    PanelCloseType panelCloseType = PanelCloseType::Hide;
    std::string LogicType;   // class name of the screen's logic, e.g. "TipLogic"
    std::string panelPath;   // resource path of the screen's template, e.g. "Panel/TipPanel"
};
