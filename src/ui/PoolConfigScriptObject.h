#pragma once
// The pool configuration asset "Configs/PoolConfig" (a JSON resource): which template each pool
// is made from.
//   {"configArr": [{"poolType": "Block", "templatePath": "Pool/Block"}, ...],
//    "effectArr": [{"effectType": "BlockEffect", "templatePath": "Pool/BlockEffect"}, ...]}
// Types by member name or number. A damaged record is logged and skipped; a missing or damaged
// file is logged and leaves the asset empty. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/PoolType.h"

struct PoolClassConfig {
    PoolType poolType = PoolType::None;
    std::string templatePath;
};

struct PoolEffectConfig {
    EffectPoolType effectType = EffectPoolType::None;
    std::string templatePath;
};

class PoolConfigScriptObject {
public:
    static constexpr const char* kPath = "Configs/PoolConfig";

    std::vector<PoolClassConfig> configArr;
    std::vector<PoolEffectConfig> effectArr;

    // Loaded on first use.
    static PoolConfigScriptObject& Instance();
    // The first record of the type, or null.
    const PoolClassConfig* GetConfigByType(PoolType type) const;
    const PoolEffectConfig* GetConfigByType(EffectPoolType type) const;

    bool Read(const std::string& text, std::string* error);

private:
    static inline std::unique_ptr<PoolConfigScriptObject> instance;
};
