/*
 * Starts the services in a fixed order, optionally opens the loading screen, and saves the
 * player's record on pause.
 */
#include "app/StartUp.h"

#include "data/UserDataManager.h"
#include "gameplay/GameCtrl.h"
#include "services/AssetBundleManager.h"
#include "services/ConfigData.h"
#include "services/ConfigManager.h"
#include "ui/UIPanelManager.h"

namespace {
bool g_loadingScreen = true;
}

// Takes effect only if called before StartUpServices, which reads the flag once.
void SetLoadingScreenAtLaunch(bool open) { g_loadingScreen = open; }

void StartUpServices() {
    ConfigManager::Instance().StartUp();
    AssetBundleManager::Instance().StartUp();
    ConfigData::Instance().StartUp();
    GameCtrl::Instance().StartUp();
    // Sign-in, the compliance check and the hand-over to the first screen or run.
    if (g_loadingScreen) UIPanelManager::Instance().OpenPanel(PanelType::LoadingPanel);
}

// Resuming does nothing, and a pause writes only a record that exists and has unsaved changes.
void PauseServices(bool paused) {
    if (paused && UserDataManager::Exists() && UserDataManager::Instance().Dirty()) UserDataManager::Instance().Save();
}
