// An allocation counter to preload into the game: counts the main thread's allocations by the
// frame they happen in, and at exit says how many fell in a window of frames.
//
//   ALLOCCOUNT_FROM=1500 ALLOCCOUNT_TO=4500 LD_PRELOAD=build/tools/alloccount/liballoccount.so
//     build/velmora --headless --play 1045 --autoplay --frames 6000      (one command line)
//   → "alloccount: 0 allocations on the main thread in frames 1500 to 4499 (...)"
//
// The frame is the engine's frame counter, which the program exports for this (and nothing else);
// without it nothing is counted. Every allocation goes through malloc and its kin here (the C++
// operator new of libstdc++ calls malloc), forwarded to the C library's own. Only the main thread
// counts: workers decoding beside a frame are not the frame's work. Nothing here allocates.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
const int* g_frame = nullptr;   // the engine's frame counter, once found
pid_t g_main = 0;
long g_from = 1500, g_to = 4500;
std::atomic<unsigned long> g_before{0}, g_inside{0}, g_after{0};
constexpr int kShown = 8;   // the first frames of the window that allocated, for the report
std::atomic<int> g_shownCount{0};
int g_shown[kShown];
std::atomic<int> g_highest{0};   // the furthest frame seen (the counter goes back to 0 at shutdown)

void Count() {
    if (!g_frame || gettid() != g_main) return;
    const int frame = *g_frame;
    if (frame > g_highest.load(std::memory_order_relaxed)) g_highest.store(frame, std::memory_order_relaxed);
    if (frame < g_from) {
        g_before.fetch_add(1, std::memory_order_relaxed);
    } else if (frame < g_to) {
        if (g_inside.fetch_add(1, std::memory_order_relaxed) < 1000000) {
            int n = g_shownCount.load(std::memory_order_relaxed);
            if (n < kShown && (n == 0 || g_shown[n - 1] != frame)) {
                g_shown[n] = frame;
                g_shownCount.store(n + 1, std::memory_order_relaxed);
            }
        }
    } else {
        g_after.fetch_add(1, std::memory_order_relaxed);
    }
}

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    return end && *end == '\0' && n >= 0 ? n : fallback;
}

__attribute__((constructor)) void Start() {
    g_main = getpid();
    g_from = EnvNumber("ALLOCCOUNT_FROM", 1500);
    g_to = EnvNumber("ALLOCCOUNT_TO", 4500);
    g_frame = static_cast<const int*>(dlsym(RTLD_DEFAULT, "_ZN6engine4Time10frameCountE"));
}

__attribute__((destructor)) void Report() {
    char line[512];
    int len;
    if (!g_frame) {
        len = std::snprintf(line, sizeof line, "alloccount: this program has no frame counter; nothing was counted\n");
    } else {
        len = std::snprintf(line, sizeof line,
                            "alloccount: %lu allocations on the main thread in frames %ld to %ld (%lu before, %lu after; "
                            "last frame %d)",
                            g_inside.load(), g_from, g_to - 1, g_before.load(), g_after.load(),
                            std::max(g_highest.load(), *g_frame));
        const int shown = g_shownCount.load();
        for (int i = 0; i < shown && len > 0 && size_t(len) < sizeof line - 24; ++i)
            len += std::snprintf(line + len, sizeof line - size_t(len), "%s%d", i ? ", " : "; in frames ", g_shown[i]);
        if (len > 0 && size_t(len) < sizeof line - 1) line[len++] = '\n';
    }
    if (len > 0) {
        ssize_t ignored = write(2, line, size_t(len));
        (void)ignored;
    }
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    Count();
    return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count();
    void* p = __libc_memalign(alignment, size);
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}
}
