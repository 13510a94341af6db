#include "app/StartUp.h"

#include "services/AssetBundleManager.h"
#include "services/ConfigData.h"
#include "services/ConfigManager.h"

void StartUpServices() {
    ConfigManager::Instance().StartUp();
    AssetBundleManager::Instance().StartUp();
    ConfigData::Instance().StartUp();
    // GameCtrl and the loading screen join here when they exist.
}
