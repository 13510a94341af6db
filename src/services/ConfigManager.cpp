/*
 * Fetches a table file's raw bytes through AssetBundleManager and passes them to the completion
 * callback, or logs the failure and passes its text to `fail`. Parsing is left to the header's
 * templates.
 */
#include "services/ConfigManager.h"

#include "core/AppConstant.h"
#include "core/StringFormat.h"
#include "engine/Log.h"
#include "services/AssetBundleManager.h"

// Defined here so that the header's templates can log without including the engine's log header.
void ConfigManager::LogError(const std::string& text) { engine::Log::Error(text); }

void ConfigManager::DownLoadBytes(const std::string& typeName, const std::string& sheet,
                                  std::function<void(const std::string&)> completion, FailCallBack fail) {
    std::string url = Format("{0}Configs/{1}.bytes", AppConstant::ReadOnlyDataPath(), sheet);
    AssetBundleManager::Instance().DownLoadAsset(
        url, engine::WebRequest::Kind::Bytes,
        ObjectCallBack([completion, fail, typeName](DownObjectPtr obj) {
            // A request may finish without an object; that counts as a failure too.
            if (!obj) {
                LogError("the file is null: " + typeName);
                if (fail) fail("the file is null: " + typeName);
                return;
            }
            if (completion) completion(obj->bytes);
        }),
        {}, StringCallBack([fail, typeName, url](std::string error) {
            std::string text = "the table " + typeName + " cannot be read: " + error;
            // Adds the address only when the error text lacks it.
            if (error.find(url) == std::string::npos) text += " (" + url + ")";
            LogError(text);
            if (fail) fail(text);
        }));
}
