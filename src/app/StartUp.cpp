#include "app/StartUp.h"

#include "gameplay/GameCtrl.h"
#include "services/AssetBundleManager.h"
#include "services/ConfigData.h"
#include "services/ConfigManager.h"

void StartUpServices() {
    ConfigManager::Instance().StartUp();
    AssetBundleManager::Instance().StartUp();
    ConfigData::Instance().StartUp();
    GameCtrl::Instance().StartUp();
    // The loading screen joins here when it exists.
}
