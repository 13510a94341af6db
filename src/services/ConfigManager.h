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
    // Why a table did not come (the details, for the log).
    using FailCallBack = std::function<void(const std::string&)>;

    void Dispose() override { configDic.clear(); }

    // Asks for the table of T; `callBack` receives it once it is read and parsed. A file that
    // cannot be read or does not read as a table is logged with its name and reaches `fail`
    // instead; the caller tells the player.
    template <class T>
    void RegisterConfigCallBack(TableCallBack<T> callBack, FailCallBack fail = {}) {
        if constexpr (!std::is_base_of_v<BaseConfigure, T>) {
            LogError(std::string("the class is not base Configure: ") + T::TypeName);
        } else {
            if (const auto* table = Find<T>()) {
                if (callBack) callBack(*table);
                return;
            }
            LoadFile<T>(std::move(callBack), std::move(fail));
        }
    }

    template <class T>
    const TableOf<T>* Find() const {
        auto it = configDic.find(typeid(T));
        return it == configDic.end() ? nullptr : static_cast<const TableOf<T>*>(it->second.get());
    }

    template <class T>
    void LoadFile(TableCallBack<T> callBack, FailCallBack fail = {}) {
        DownLoadBytes(
            T::TypeName, T::excelInfo.Sheet,
            [this, callBack, fail](const std::string& bytes) {
                std::string error;
                if (!SetConfigData<T>(bytes, &error)) {
                    if (fail) fail(error);
                    return;
                }
                if (callBack) callBack(*Find<T>());
            },
            fail);
    }

    // Decrypts and parses a table file and stores it for T (replacing an earlier one). False,
    // logged, when there is no data or it does not read; nothing is stored then.
    template <class T>
    bool SetConfigData(const std::string& bytes, std::string* why = nullptr) {
        auto fail = [&](const std::string& text) {
            LogError(text);
            if (why) *why = text;
            return false;
        };
        if (bytes.empty()) return fail(std::string("the file is null: ") + T::TypeName);
        std::string error;
        auto table = ReadTableFile<T>(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &error);
        if (!table) return fail(std::string("the table does not read: ") + T::TypeName + ": " + error);
        configDic[typeid(T)] = std::make_shared<TableOf<T>>(std::move(*table));
        return true;
    }

    // "<read-only data>/Configs/<sheet>.bytes" as raw bytes through the request cache. A file
    // that cannot be read is logged with its name and reaches `fail`.
    void DownLoadBytes(const std::string& typeName, const std::string& sheet,
                       std::function<void(const std::string&)> completion, FailCallBack fail = {});

    std::map<std::type_index, std::shared_ptr<void>> configDic;

private:
    static void LogError(const std::string& text);
};
