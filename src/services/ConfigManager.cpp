#include "services/ConfigManager.h"

#include "core/AppConstant.h"
#include "core/MessageManager.h"
#include "core/StringFormat.h"
#include "engine/Log.h"
#include "services/AssetBundleManager.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

void ConfigManager::LogError(const std::string& text) { engine::Log::Error(text); }

void ConfigManager::DownLoadBytes(const std::string& typeName, const std::string& sheet,
                                  std::function<void(const std::string&)> completion) {
    std::string url = Format("{0}Configs/{1}.bytes", AppConstant::ReadOnlyDataPath(), sheet);
    AssetBundleManager::Instance().DownLoadAsset(
        url, engine::WebRequest::Kind::Bytes,
        ObjectCallBack([completion, typeName](DownObjectPtr obj) {
            if (!obj) {
                LogError("the file is null" + typeName);
                return;
            }
            if (completion) completion(obj->bytes);
        }),
        {}, StringCallBack([](std::string error) {
            UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
            MessageManager::BroadMessage("OnHandleTipMessage", error);
        }));
}
