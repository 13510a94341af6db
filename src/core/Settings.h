#pragma once
// The account values of the game ("settings.json"): defaults ship in the assets folder, a user
// file in the writable data folder and --settings FILE override them key by key. Every value is
// checked for its shape at start-up; a bad one is a clear error naming the file and the key.
// Secrets (cipher key and IV, media key, client token) are never logged.
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SettingsValues {
    std::string cipherKey;          // StrKey: 8 ASCII characters
    std::string cipherIV;           // StrIV: 8 ASCII characters
    std::string songServer;         // https origin, no trailing slash
    std::string songServerCA;       // optional CA file (absolute, or relative to the settings file)
    std::string adAppId, adSplashId, adBannerId, adVideoId, adInterstitialId;
    std::string adMediaKey;         // 64 letters and digits
    std::string loginClientId;      // 18 characters
    std::string loginClientToken;   // 40 characters
    std::string reviewUrl;
    std::string packageId;
    std::string version;
    // Keys the later parts of the game add (simulated SDK behaviour and the like), as JSON text.
    std::map<std::string, std::string> extra;
};

class Settings {
public:
    // Loads the layers in order (missing optional files are skipped). False with `error` set
    // when a file does not parse or a value has the wrong shape; the previous values stay.
    // `userFile` may be missing; `explicitFile` ("" for none) must exist.
    static bool Load(const std::string& defaultsFile, const std::string& userFile,
                     const std::string& explicitFile, std::string* error);
    // One file's text over `out`. A text that does not parse is named by file, line, column and
    // the key being read, never by any of its text.
    static bool ApplyText(std::string_view text, const std::string& file, SettingsValues& out, std::string* error);
    static const SettingsValues& Get();
    static void Set(const SettingsValues& values);   // tests
    // A later key as JSON text, "" when absent.
    static std::string Extra(const std::string& key);
    static double ExtraNumber(const std::string& key, double fallback);
    static std::string ExtraString(const std::string& key, const std::string& fallback);
    static bool ExtraBool(const std::string& key, bool fallback);
    // A text gives one entry, a list its texts (or numbers); anything else none.
    static std::vector<std::string> ExtraTextList(const std::string& key);
    static std::vector<int> ExtraNumberList(const std::string& key);
};
