#pragma once
// One row of the tile-colour table (sheet "blockcolor"). Ids run 1, 2, 3 ... without gaps,
// since a random colour is drawn by id.
#include <cstdint>
#include <string>
#include <tuple>

#include "data/BaseConfigure.h"
#include "data/FieldInfo.h"

struct BlockColor : BaseConfigure {
    int32_t id = 0;
    std::string color;          // HTML colour notation

    static constexpr const char* TypeName = "BlockColor";
    static constexpr ExcelInfo excelInfo{"blockcolor", "Config.xlsx"};
    static constexpr auto Fields() {
        return std::make_tuple(PrimeKey("id", &BlockColor::id), Field("color", &BlockColor::color));
    }
};
