#pragma once
// The save record's timestamps: 32-bit whole seconds from the Unix epoch taken in local time,
// that is the local wall-clock date-time now minus the local wall-clock date-time of
// 1970-01-01 00:00 UTC. Converting back adds the seconds to that same local epoch, so a
// timestamp always names a local date-time. Main thread only.
#include <cstdint>
#include <ctime>

struct LocalDateTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class LocalTime {
public:
    // The current timestamp.
    static int32_t Now();
    static int32_t ToTimestamp(const LocalDateTime& local);
    static LocalDateTime FromTimestamp(int32_t timestamp);
    static LocalDateTime LocalNow();

    // True when `recordTime` falls on an earlier calendar day than now, compared the game's way:
    // year, month or day of the month smaller, each on its own. 0 (the epoch) always passes.
    static bool IsNewDay(int32_t recordTime);

    // Tests set the clock (a Unix time); null goes back to the system clock.
    static void SetClockForTests(std::time_t (*clock)());
};
