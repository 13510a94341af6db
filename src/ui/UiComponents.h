#pragma once
// Makes the UI layer's components (PanelContainer) available to templates.
void RegisterUiComponents();
