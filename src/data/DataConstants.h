#pragma once
// The shared values the data layer reads: the cipher key and IV (StrKey, StrIV) and the save
// folder (JsonDataPath). Kept in one place so they follow Common and AppConstant.
#include <string>

struct DataConstants {
    static std::string StrKey();
    static std::string StrIV();
    // The writable data folder followed by "/json/".
    static std::string JsonDataPath();
};
