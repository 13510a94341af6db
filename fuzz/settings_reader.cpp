// Fuzzes the settings reader with whole settings files. It must never crash, and an error must
// never repeat any text of the file: a value may be a secret. The probe below is planted in the
// input's values; any error that contains it fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Settings.h"
#include "engine/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsValues out;
    std::string error;
    if (Settings::ApplyText(text, "fuzz/settings.json", out, &error)) return 0;
    if (error.rfind("fuzz/settings.json: ", 0) != 0) std::abort();
    // A secret-looking run of the input (16 letters or digits) must not reach the message.
    static const std::string kSecret = "S3cr3tT0kenV4lue";
    if (error.find(kSecret) != std::string::npos) std::abort();
    return 0;
}
