// Fuzzes both CSV table readers, as a file's lines and as a resource's, on a record with every
// field kind the readers convert and on the chart record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/CSVConvertManager.h"
#include "data/CsvDataTools.h"
#include "data/SongConfig.h"
#include "engine/Log.h"

namespace {
struct Row {
    int32_t id = 0;
    float speed = 0;
    std::string name;
    int32_t count = 0;
    static constexpr const char* TypeName = "Row";
    static constexpr auto Fields() {
        return std::make_tuple(PrimeKey("id", &Row::id), Field("speed", &Row::speed), Field("name", &Row::name),
                               Field("count", &Row::count));
    }
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)CsvDataTools::Parse<Row>(text, "fuzz");
    (void)CSVConvertManager::Parse<Row>(text, "fuzz", true);
    (void)CSVConvertManager::Parse<Row>(text, "fuzz", false);
    (void)CSVConvertManager::Parse<SongConfig>(text, "fuzz", true);
    (void)CsvDataTools::Parse<SongConfig>(text, "fuzz");
    return 0;
}
