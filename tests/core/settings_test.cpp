/*
 * Feeds settings texts and files to the loader and command lines to the host, checking both the
 * accepted values and the exact refusals. Values build up in layers: the built defaults, then the
 * user file, then the file named by a flag, each overriding only the keys it holds. A refusal has
 * to name the file and the place or key without repeating the value, since some values are secret.
 * The loaded settings are global to the process, so what one test loads is still there for the
 * next.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "app/GameHost.h"
#include "core/Settings.h"
#include "support/TestHost.h"

namespace {
std::string Defaults() { return TestHost::BuildDir() + "/assets/settings.json"; }

// The process id keeps test programs running side by side apart, and the counter does the same for
// files within one program. The file is deleted when the object leaves scope, so it has to outlive
// the load that reads it.
struct TempFile {
    explicit TempFile(const std::string& text) {
        path = (std::filesystem::temp_directory_path() / ("velmora-settings-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(counter++) + ".json"))
                   .string();
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the constructor returns.
        std::ofstream(path) << text;
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::string path;
    static inline int counter = 0;
};
}  // namespace

TEST(Settings, LayersOverrideKeyByKey) {
    TempFile user(R"({"songServer": "https://songs.example:9443", "futureKey": 3})");
    TempFile flag(R"({"reviewUrl": "https://example.org/review"})");
    std::string error;
    ASSERT_TRUE(Settings::Load(Defaults(), user.path, flag.path, &error)) << error;
    EXPECT_EQ(Settings::Get().songServer, "https://songs.example:9443");
    EXPECT_EQ(Settings::Get().reviewUrl, "https://example.org/review");
    EXPECT_EQ(Settings::Get().cipherKey.size(), 8u);   // from the defaults
    // A key the program does not know is no error: its number is kept and can be read by name,
    // with the second argument as the fallback.
    EXPECT_EQ(Settings::ExtraNumber("futureKey", 0), 3);
    // A missing user file is fine; a missing --settings file is not.
    EXPECT_TRUE(Settings::Load(Defaults(), "/nonexistent/settings.json", "", &error));
    // An empty path means the layer was not given, which is different from a path that leads
    // nowhere.
    EXPECT_FALSE(Settings::Load(Defaults(), "", "/nonexistent/flag.json", &error));
}

TEST(Settings, AWrongShapeNamesFileAndKeyButNeverTheValue) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"cipherKey": "tooLongSecret"})", "\"cipherKey\" must be 8 ASCII characters"},
        {R"({"songServer": "http://plain.example"})", "\"songServer\" must be an https origin"},
        {R"({"songServer": "https://a.example/path"})", "\"songServer\" must be an https origin"},
        {R"({"adMediaKey": "short"})", "\"adMediaKey\" must be 64 letters and digits"},
        {R"({"loginClientToken": 5})", "\"loginClientToken\" must be a text"},
        {R"({"version": )", "not valid JSON"},
        {R"([1e99999])", "not valid JSON"},
        {R"({"adFill": "some"})", "\"adFill\" must be \"all\", \"none\" or a list of placement ids"},
        {R"({"adShowFails": "947700003"})", "\"adShowFails\" must be a list of placement ids"},
        {R"({"adVideoSeconds": -1})", "\"adVideoSeconds\" must be a number of seconds"},
        {R"({"adInitFails": "yes"})", "\"adInitFails\" must be true or false"},
        {R"({"loginResult": "maybe"})", "\"loginResult\" must be \"ok\", \"cancel\" or \"fail\""},
        {R"({"complianceCode": [500, "1050"]})", "\"complianceCode\" must be a result code or a list of them"},
    };
    // Only used to compare with the value after the loop, so it does not matter what an earlier
    // test loaded.
    std::string before = Settings::Get().cipherKey;
    for (auto& [text, expected] : cases) {
        TempFile f(text);
        std::string error;
        EXPECT_FALSE(Settings::Load(Defaults(), "", f.path, &error)) << text;
        EXPECT_NE(error.find(f.path), std::string::npos) << error;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
        // This text is the value in the first case; the check asks that the message describe the
        // rule without quoting what was typed.
        EXPECT_EQ(error.find("tooLongSecret"), std::string::npos) << error;
    }
    EXPECT_EQ(Settings::Get().cipherKey, before);   // a failed load changes nothing
}

TEST(Settings, AFileThatDoesNotParseIsNamedByPlaceAndKeyNeverByItsText) {
    // Stands for a value that must not leak. It also serves as a key in the last case, where the
    // message may only say "an unknown key".
    const std::string secret = "Zq7SecretTokenValue0123456789abcdefghijkl";
    struct Case {
        std::string text, place;
    };
    const Case cases[] = {
        {"{\n  \"loginClientToken\": \"" + secret.substr(0, 20), "line 2, column 44, in the value of \"loginClientToken\""},
        {"{\"adMediaKey\": \"" + secret + "\u0001\"}", "in the value of \"adMediaKey\""},
        {"{\"cipherKey\": \"Ab\xff" + secret + "\"}", "in the value of \"cipherKey\""},
        {"{\"cipherKey\": \"abcdefgh\", \"" + secret, "after \"cipherKey\""},
        {"{\"" + secret + "\": 1, \"x", "after an unknown key"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Settings::ApplyText(c.text, "user/settings.json", *std::make_unique<SettingsValues>(), &error));
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the file name.
        EXPECT_EQ(error.rfind("user/settings.json: not valid JSON at ", 0), 0u) << error;
        EXPECT_NE(error.find(c.place), std::string::npos) << error << " / " << c.place;
        // Searching for just the first eight characters also catches a message that quotes a
        // shortened piece of the value.
        EXPECT_EQ(error.find(secret.substr(0, 8)), std::string::npos) << error;
    }
}

TEST(Settings, DeepNestingIsRefusedWithAClearError) {
    std::string deep = "{\"futureKey\": " + std::string(70000, '[') + std::string(70000, ']') + "}";
    std::string error;
    SettingsValues out;
    EXPECT_FALSE(Settings::ApplyText(deep, "s.json", out, &error));
    // The text before the brackets is 14 bytes long and the outer object is level 1. The 100th
    // bracket, at byte 114, would open level 101.
    EXPECT_EQ(error, "s.json: not valid JSON: nested deeper than 100 levels at byte 114");
    // 99 arrays inside the object make exactly 100 levels, the deepest that is accepted.
    std::string fine = "{\"futureKey\": " + std::string(99, '[') + std::string(99, ']') + "}";
    EXPECT_TRUE(Settings::ApplyText(fine, "s.json", out, &error)) << error;
}

// The kind of file has to be settled before any reading: opening a pipe that has no writer can
// block, and /dev/zero never ends.
TEST(Settings, OnlyRegularFilesOfASaneSizeAreRead) {
    auto dir = std::filesystem::temp_directory_path() / ("velmora-settings-kinds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string fifo = (dir / "fifo.json").string(), device = (dir / "zero.json").string(),
                folder = (dir / "folder.json").string(), big = (dir / "big.json").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", device);
    std::filesystem::create_directory(folder);
    // 2 << 20 is 2097152 characters, twice the limit. The JSON itself is well formed, so only the
    // size can be the reason for refusal.
    std::ofstream(big) << "{\"futureKey\": \"" << std::string(2 << 20, 'x') << "\"}";
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "is not a regular file"},
        {device, "is not a regular file"},
        {folder, "is a folder, not a file"},
        {big, "is larger than 1048576 bytes"},
    };
    for (auto& [path, why] : cases) {
        // A user file may be missing, but one that exists and cannot be read is refused just like
        // a flag file, with the same message.
        for (bool asUserFile : {true, false}) {
            std::string error;
            EXPECT_FALSE(Settings::Load(Defaults(), asUserFile ? path : "", asUserFile ? "" : path, &error));
            EXPECT_EQ(error, path + ": cannot be read: " + why);
        }
    }
    // Removes the link itself and does not follow it to the device.
    std::filesystem::remove_all(dir);
}

TEST(Settings, TheSongServerIsExactlyAnHttpsOrigin) {
    // Bad entries differ from good ones by one detail where possible, such as a port of 0 or 65536
    // just outside the valid range, or a host that merely starts with "localhost".
    const std::pair<const char*, bool> cases[] = {
        {"https://songs.example", true},
        {"https://songs.example:9443", true},
        {"https://127.0.0.1:8443", true},
        {"https://[::1]:8443", true},
        {"https://songs.example#", false},
        {"https://songs.example/#x", false},
        {"https://songs example", false},
        {"https://songs.example\t", false},
        {"https://songs.example\n", false},
        {"https://songs.example:", false},
        {"https://songs.example:0", false},
        {"https://songs.example:65536", false},
        {"https://songs.example:84a3", false},
        {"https://user@songs.example", false},
        {"https://songs.example?x=1", false},
        {"https://", false},
        {"http://songs.example", false},
        {"https://[::1", false},
        // Plain http only to this machine, as browsers allow it.
        {"http://127.0.0.1:8080", true},
        {"http://localhost:8080", true},
        {"http://area.songs.localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://localhost.example", false},
        {"http://128.0.0.1", false},
    };
    for (auto& [origin, ok] : cases) {
        SettingsValues out;
        std::string error;
        std::string text = "{\"songServer\": \"";
        // Tab and newline are written as JSON escapes. Left raw they would make the text invalid
        // JSON, and the refusal would not come from the origin check.
        for (const char* c = origin; *c; ++c) {
            if (*c == '\t') text += "\\t";
            else if (*c == '\n') text += "\\n";
            else text += *c;
        }
        text += "\"}";
        EXPECT_EQ(Settings::ApplyText(text, "s.json", out, &error), ok) << origin << " " << error;
        if (!ok) {
            EXPECT_EQ(error, "s.json: \"songServer\" must be an https origin (https://host[:port]; http only to localhost)") << origin;
        }
    }
}

TEST(CommandLine, ReadsTheOptionsAndRefusesBadOnes) {
    const char* good[] = {"velmora", "--headless", "--frames", "900", "--screenshot", "o.png", "--size", "720x1280",
                          "--data-dir", "/tmp/d", "--script", "s.txt", "--log", "l.txt", "--settings", "x.json"};
    HostOptions o;
    std::string error;
    // The cast only fits the argv type of main. The strings are literals, so the parser must not
    // write to them.
    ASSERT_TRUE(GameHost::ParseCommandLine(int(std::size(good)), const_cast<char**>(good), o, &error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 900);
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
    EXPECT_EQ(o.screenshot, "o.png");
    // Each line breaks a different rule: a count that is no number, a missing value, a size
    // without "x", a zero size, an unknown option, and a value --advert does not accept.
    const std::vector<std::vector<const char*>> bad = {
        {"velmora", "--frames", "ten"}, {"velmora", "--frames"}, {"velmora", "--size", "100"},
        {"velmora", "--size", "0x0"},   {"velmora", "--bogus"},        {"velmora", "--advert", "popup"},
    };
    for (auto args : bad) {
        HostOptions b;
        EXPECT_FALSE(GameHost::ParseCommandLine(int(args.size()), const_cast<char**>(args.data()), b, &error));
        EXPECT_FALSE(error.empty()) << args[1];
    }
}

TEST(CommandLine, ABadSettingsFileStopsStartUpWithAClearMessage) {
    TempFile f(R"({"cipherIV": "x"})");
    HostOptions o;
    o.headless = true;
    o.assetsDir = TestHost::BuildDir() + "/assets";
    o.dataDir = (std::filesystem::temp_directory_path() / ("velmora-settings-start-" + std::to_string(::getpid()))).string();
    o.settingsFile = f.path;
    GameHost host;
    std::string error;
    // The settings are checked during Start, and the loader's message comes out through the host's
    // error text.
    EXPECT_FALSE(host.Start(o, &error));
    EXPECT_NE(error.find("\"cipherIV\" must be 8 ASCII characters"), std::string::npos) << error;
    std::filesystem::remove_all(o.dataDir);
}
