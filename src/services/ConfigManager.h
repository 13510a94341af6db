#pragma once
// Loads a configuration table on request, through AssetBundleManager, and keeps the parsed rows
// per record class. A table arrives once the file is read (a frame or so at start-up); one that
// is already held answers within the call. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "core/Singleton.h"
#include "data/BaseConfigure.h"
#include "data/ByteSerialize.h"

class ConfigManager : public Singleton<ConfigManager> {
public:
    template <class T>
    using TableCallBack = std::function<void(const TableOf<T>&)>;

    void Dispose() override { configDic.clear(); }

    // Asks for the table of T; `callBack` receives it once it is read and parsed. A file that
    // cannot be read shows its error on the tip screen; a damaged one is logged; neither calls back.
    template <class T>
    void RegisterConfigCallBack(TableCallBack<T> callBack) {
        if constexpr (!std::is_base_of_v<BaseConfigure, T>) {
            LogError(std::string("the class is not base Configure") + T::TypeName);
        } else {
            if (const auto* table = Find<T>()) {
                if (callBack) callBack(*table);
                return;
            }
            LoadFile<T>(std::move(callBack));
        }
    }

    template <class T>
    const TableOf<T>* Find() const {
        auto it = configDic.find(typeid(T));
        return it == configDic.end() ? nullptr : static_cast<const TableOf<T>*>(it->second.get());
    }

    template <class T>
    void LoadFile(TableCallBack<T> callBack) {
        DownLoadBytes(T::TypeName, T::excelInfo.Sheet, [this, callBack](const std::string& bytes) {
            if (!SetConfigData<T>(bytes)) return;
            if (callBack) callBack(*Find<T>());
        });
    }

    // Decrypts and parses a table file and stores it for T (replacing an earlier one). False,
    // logged, when there is no data or it does not read; nothing is stored then.
    template <class T>
    bool SetConfigData(const std::string& bytes) {
        if (bytes.empty()) {
            LogError(std::string("the file is null") + T::TypeName);
            return false;
        }
        std::string error;
        auto table = ReadTableFile<T>(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &error);
        if (!table) {
            LogError(std::string("the table does not read") + T::TypeName + ": " + error);
            return false;
        }
        configDic[typeid(T)] = std::make_shared<TableOf<T>>(std::move(*table));
        return true;
    }

    // "<read-only data>/Configs/<sheet>.bytes" as raw bytes through the request cache.
    void DownLoadBytes(const std::string& typeName, const std::string& sheet,
                       std::function<void(const std::string&)> completion);

    std::map<std::type_index, std::shared_ptr<void>> configDic;

private:
    static void LogError(const std::string& text);
};
