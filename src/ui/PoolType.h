#pragma once
// The kinds of pooled objects: tiles and flying reward icons, and particle effects.
#include <string>
#include <string_view>

enum class PoolType {
    None = 0,
    Block = 1,       // a normal tile
    LongBlock = 2,   // a long (hold) tile
    UIDiamond = 3,   // a flying diamond icon of a reward animation
    UIGold = 4,      // a flying gold icon of a reward animation
};

enum class EffectPoolType {
    None = 0,
    BlockEffect = 1,   // the burst where a tile is hit
    FingerEffect = 2,
};

std::string EnumName(PoolType v);
std::string EnumName(EffectPoolType v);
bool TryParseEnum(std::string_view text, PoolType& out);
bool TryParseEnum(std::string_view text, EffectPoolType& out);
