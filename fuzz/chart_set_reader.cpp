// Fuzzes the chart set reader: what reads must index, look up and write back to the same set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/SongConfigScriptObject.h"
#include "engine/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto set = SongConfigScriptObject::FromText(text, nullptr);
    if (!set) return 0;
    set->InitSongConfigDic();
    if (set->songConfigArr)
        for (const auto& song : *set->songConfigArr) (void)set->GetSongConfigArr(song.SongID);
    std::string written = set->ToText();
    auto back = SongConfigScriptObject::FromText(written, nullptr);
    if (!back || back->ToText() != written) std::abort();
    return 0;
}
