#pragma once
// A fresh writable data folder and assets folder per test, the preferences opened on it, and a
// known cipher key. Everything is forgotten again at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/Settings.h"
#include "core/Singleton.h"
#include "data/LocalTime.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Prefs.h"
#include "engine/Resources.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/em_asm.h>
#endif

class DataFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velmora-data-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        engine::MakeDirectories(root_ + "/data");
        engine::MakeDirectories(root_ + "/assets/Resources");
        engine::AppConfig config;
        config.assetsDir = root_ + "/assets";
        config.persistentDir = root_ + "/data";
        engine::Application::Configure(config);
        engine::Prefs::Open(root_ + "/data");
        SettingsValues values = Settings::Get();
        values.cipherKey = "Vk9sTest";
        values.cipherIV = "iv8chars";
        Settings::Set(values);
        engine::Resources::ClearCache();
    }
    void TearDown() override {
        engine::FailWritesForTests("");
        SingletonRegistry::ResetAll();
        LocalTime::SetClockForTests(nullptr);
        engine::Prefs::Close();
        engine::Resources::ClearCache();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::string DataDir() const { return root_ + "/data"; }
    std::string ResourcesDir() const { return root_ + "/assets/Resources"; }
    // Writes a file below the test folder, making its folders.
    void Put(const std::string& path, const std::string& bytes) {
        engine::MakeDirectories(std::filesystem::path(path).parent_path().string());
        ASSERT_TRUE(engine::AtomicWriteFile(path, bytes, nullptr, false));
    }

    std::string root_;
};

// Local time zone and clock for the day tests; both restored on destruction.
class FixedClock {
public:
    explicit FixedClock(const char* tz) {
        const char* old = std::getenv("TZ");
        hadTz_ = old != nullptr;
        if (old) oldTz_ = old;
        setenv("TZ", tz, 1);
        tzset();
        SetHostZone(tz);
        LocalTime::SetClockForTests([] { return now_; });
    }
    ~FixedClock() {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        SetHostZone(hadTz_ ? oldTz_.c_str() : nullptr);
        LocalTime::SetClockForTests(nullptr);
    }
    // Sets the clock to a local date-time.
    void Set(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        tm.tm_isdst = -1;
#if defined(__EMSCRIPTEN__)
        // wasm's mktime stops at 2038 (32-bit time_t); node's Date does not.
        now_ = int64_t(EM_ASM_DOUBLE({ return new Date($0, $1, $2, $3, $4, $5).getTime() / 1000; }, y, mo - 1, d, h,
                                     mi, s));
#else
        now_ = mktime(&tm);
#endif
    }

private:
    // Under node the local zone is node's own (process.env.TZ), which the C environment does not reach.
    static void SetHostZone(const char* tz) {
#if defined(__EMSCRIPTEN__)
        EM_ASM({
            if ($0) process.env.TZ = UTF8ToString($0);
            else delete process.env.TZ;
        }, tz);
#else
        (void)tz;
#endif
    }
    static inline int64_t now_ = 0;
    bool hadTz_ = false;
    std::string oldTz_;
};
