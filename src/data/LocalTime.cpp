#include "data/LocalTime.h"

#include <chrono>
#include <ctime>

#if defined(__EMSCRIPTEN__)
#include <emscripten/em_asm.h>
#endif

namespace {
int64_t (*g_clock)() = nullptr;

// Unix seconds in 64 bits on every build (a page's time_t is 32 bits and ends in 2038).
int64_t UnixNow() {
    if (g_clock) return g_clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(int64_t(yoe) + era * 400 + (*m <= 2));
}

// A local date-time as seconds on a plain (zone-free) wall-clock line.
int64_t WallSeconds(const LocalDateTime& t) {
    return DaysFromCivil(t.year, unsigned(t.month), unsigned(t.day)) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

// The other way: seconds on that line back to a date-time (days floor before 1970).
LocalDateTime FromWallSeconds(int64_t wall) {
    const int64_t days = wall >= 0 ? wall / 86400 : -((-wall + 86399) / 86400);
    const int64_t rest = wall - days * 86400;
    LocalDateTime t;
    CivilFromDays(days, &t.year, &t.month, &t.day);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    return t;
}

LocalDateTime ToLocal(int64_t seconds) {
#if defined(__EMSCRIPTEN__)
    // The page's localtime_r takes a 32-bit time_t; the browser's own clock knows the zone's
    // offset at any date.
    const int64_t offset = int64_t(EM_ASM_DOUBLE({ return -new Date($0 * 1000).getTimezoneOffset() * 60; },
                                                  double(seconds)));
    return FromWallSeconds(seconds + offset);
#else
    std::time_t t = std::time_t(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
#endif
}

int64_t LocalEpochWall() { return WallSeconds(ToLocal(0)); }
}  // namespace

LocalDateTime LocalTime::LocalNow() { return ToLocal(UnixNow()); }

int64_t LocalTime::ToTimestamp(const LocalDateTime& local) { return WallSeconds(local) - LocalEpochWall(); }

int64_t LocalTime::Now() { return ToTimestamp(LocalNow()); }

LocalDateTime LocalTime::FromTimestamp(int64_t timestamp) { return FromWallSeconds(LocalEpochWall() + timestamp); }

bool LocalTime::IsNewDay(int64_t recordTime) {
    LocalDateTime r = FromTimestamp(recordTime);
    LocalDateTime n = LocalNow();
    return r.year != n.year || r.month != n.month || r.day != n.day;
}

void LocalTime::SetClockForTests(int64_t (*clock)()) { g_clock = clock; }
