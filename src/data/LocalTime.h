#pragma once
// The save record's timestamps: whole seconds from the Unix epoch taken in local time, that is
// the local wall-clock date-time now minus the local wall-clock date-time of 1970-01-01 00:00
// UTC. Converting back adds the seconds to that same local epoch, so a timestamp always names a
// local date-time. Counted in 64 bits: a 32-bit count runs out in January 2038. Main thread only.
#include <cstdint>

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
    static int64_t Now();
    static int64_t ToTimestamp(const LocalDateTime& local);
    static LocalDateTime FromTimestamp(int64_t timestamp);
    static LocalDateTime LocalNow();

    // True when `recordTime` falls on another local calendar date than now, earlier or later: a
    // daily claim is due once per date, and a claim made while the clock ran ahead does not lock
    // the feature until that date comes round. 0 (the epoch) always passes.
    static bool IsNewDay(int64_t recordTime);

    // Tests set the clock (Unix seconds); null goes back to the system clock.
    static void SetClockForTests(int64_t (*clock)());
};
