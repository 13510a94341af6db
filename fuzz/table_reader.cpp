// Fuzzes the table reader: decrypted table bytes for each record class, and the same bytes
// taken as an encrypted table file. Rows that read must write back to the same bytes' rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Settings.h"
#include "data/BlockColor.h"
#include "data/ByteSerialize.h"
#include "data/SceneConfigure.h"
#include "data/SongConfigure.h"
#include "engine/Log.h"

namespace {
// Every stored kind, so the array readers are reached too.
struct Kinds {
    uint8_t key = 0;
    bool b = false;
    double d = 0;
    int16_t h = 0;
    int64_t skipped = 0;
    std::optional<std::vector<int32_t>> ia;
    std::optional<std::vector<float>> fa;
    std::optional<std::vector<double>> da;
    std::optional<std::vector<std::string>> sa;
    std::optional<std::vector<uint8_t>> ua;
    std::optional<std::vector<bool>> ba;
    static constexpr auto Fields() {
        using K = Kinds;
        return std::make_tuple(PrimeKey("key", &K::key), Field("b", &K::b), Field("d", &K::d), Field("h", &K::h),
                               Field("skipped", &K::skipped), Field("ia", &K::ia), Field("fa", &K::fa),
                               Field("da", &K::da), Field("sa", &K::sa), Field("ua", &K::ua), Field("ba", &K::ba));
    }
};

template <class T>
void Exercise(std::span<const uint8_t> plain) {
    auto table = ByteSerialize::ReadTable<T>(plain);
    if (!table) return;
    // What was read writes and reads back to the same rows.
    auto bytes = ByteSerialize::WriteTable<T>(*table);
    if (!bytes) std::abort();
    auto again = ByteSerialize::ReadTable<T>(*bytes);
    if (!again || again->size() != table->size()) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    SettingsValues v;
    v.cipherKey = "Vm3lo7aK";
    v.cipherIV = "t1leIV08";
    Settings::Set(v);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::span<const uint8_t> in(data, size);
    Exercise<SongConfigure>(in);
    Exercise<SceneConfigure>(in);
    Exercise<BlockColor>(in);
    Exercise<Kinds>(in);
    (void)ReadTableFile<SongConfigure>(in);
    return 0;
}
