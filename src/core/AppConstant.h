#pragma once
// The screen height and the base paths, fixed when first used.
#include <string>

class AppConstant {
public:
    static float ScreenHeight();
    static const std::string& ReadOnlyDataPath();     // read-only data folder + "/"
    static const std::string& PersistentDataPath();   // "file://" + writable data folder + "/"
    static const std::string& JsonDataPath();         // writable data folder + "/json/"
    static void Reset();                              // tests: read them again
};
