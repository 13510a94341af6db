// Fuzzes the save record reader: the JSON text itself, and the same bytes as stored (Base64
// ciphertext). A record that reads must write and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/Settings.h"
#include "data/Cipher.h"
#include "data/UserData.h"
#include "engine/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    SettingsValues v;
    v.cipherKey = "Vm3lo7aK";
    v.cipherIV = "t1leIV08";
    Settings::Set(v);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    UserData record;
    if (FromJsonText(text, record, nullptr)) {
        std::string written = ToJsonText(record);
        // The direct writer writes exactly the JSON library's pretty form.
        if (written != nlohmann::ordered_json::parse(written).dump(2)) std::abort();
        UserData back;
        if (!FromJsonText(written, back, nullptr) || ToJsonText(back) != written) std::abort();
    }
    if (auto json = Cipher::Decrypt(text)) {
        UserData stored;
        (void)FromJsonText(*json, stored, nullptr);
    }
    return 0;
}
