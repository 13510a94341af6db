// The main thread while a 3-minute song arrives: frames at 90 fps, each pumping the web layer and
// taking delivery (the clip onto a source, the previous song's clip freed). Reported: the worst
// and the mean main-thread time per frame, for the song from the local song server (nginx, HTTPS)
// and from a device file.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/SceneObject.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/web/Web.h"
#include "engine/web/WebRequest.h"

// Run hands this on to posix_spawnp, so the server scripts see the benchmark's own environment.
extern char** environ;
std::string BenchSong180Path();   // bench_audio.cpp

namespace {

using Clock = std::chrono::steady_clock;

int Run(std::vector<std::string> argv) {
    // The pointers refer to the by-value argv strings, which live until Run returns. The closing
    // null is what marks the end of the list for posix_spawnp.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 of the child goes to /dev/null, so a script's output does not mix with the
    // benchmark's report; its error output still shows.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Stays -1 when the spawn fails; otherwise it is the raw waitpid status, which is 0 just when
    // the script exited with 0. Callers therefore compare with 0 and nothing else.
    int status = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel to pick a free one.
    // getsockname then reads the choice back, in network byte order.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

struct Server {
    std::string dir;
    int port = 0;
    bool ok = false;
    Server() {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/velmora-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::create_directories(dir + "/songs");
        std::filesystem::copy_file(BenchSong180Path(), dir + "/songs/1045.mp3");
        std::string src = VELMORA_SOURCE_DIR;
        port = FreePort();
        // The && keeps the server from being started when the certificates could not be made,
        // since it is given their folder.
        ok = Run({src + "/server/make-certs.sh", dir + "/certs"}) == 0 &&
             Run({src + "/server/song-server.sh", "start", "--port", std::to_string(port), "--songs", dir + "/songs",
                  "--certs", dir + "/certs", "--run", dir + "/run"}) == 0;
    }
    ~Server() {
        // Stopping comes before the folder is removed, and names the same --run folder that the
        // start was given.
        Run({std::string(VELMORA_SOURCE_DIR) + "/server/song-server.sh", "stop", "--run", dir + "/run"});
        std::filesystem::remove_all(dir);
    }
};

// Frames at 90 fps until the clip is on the source; the main thread's time per frame.
void FramesUntilDelivered(benchmark::State& state, const std::string& url) {
    engine::SceneObject audio("Audio");
    auto* music = audio.AddComponent<engine::AudioSource>();
    // Kept across the songs of one benchmark, so the worst values are the maximum over the whole
    // run.
    double worst = 0, total = 0, worstDelivery = 0;
    long frames = 0, deliveries = 0;
    for (auto _ : state) {
        // The previous song stays on the source until the new one arrives, as in the game.
        auto req = engine::WebRequest::Get(url, engine::WebRequest::Kind::AudioClip);
        req->timeout = 90;
        bool delivered = false;
        req->onDone = [&](engine::WebRequest& r) {
            auto t0 = Clock::now();
            // The first song finds no clip on the source, hence the test. Freeing the old clip
            // counts towards the delivery time, as the clock started before it.
            if (auto old = music->clip()) old->Destroy();
            music->SetClip(r.audioClip());
            delivered = r.audioClip() != nullptr;
            worstDelivery = std::max(worstDelivery, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        };
        req->Send();
        // Deadlines are absolute: next grows by 11111 us, a ninetieth of a second, and the thread
        // sleeps until it, so the pump's own time does not lengthen the period.
        auto next = Clock::now();
        // A failed request ends this loop too; delivered tells the two outcomes apart.
        while (!req->isDone()) {
            auto t0 = Clock::now();
            engine::Web::Pump();
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            worst = std::max(worst, ms);
            total += ms;
            ++frames;
            next += std::chrono::microseconds(11111);
            std::this_thread::sleep_until(next);
        }
        if (!delivered) {
            state.SkipWithError(("no clip: " + req->error() + req->contentError()).c_str());
            return;
        }
        ++deliveries;
    }
    // Takes the last clip off the source before the scene object goes out of scope.
    music->SetClip(nullptr);
    state.counters["worst_frame_ms"] = worst;
    state.counters["worst_delivery_ms"] = worstDelivery;
    // total is in milliseconds: 45 ms over 900 frames is 0.05 ms, shown as 50 us. The test avoids
    // dividing by zero when no frame ran.
    state.counters["mean_frame_us"] = frames ? total / double(frames) * 1000 : 0;
    state.counters["frames_per_song"] = deliveries ? double(frames) / double(deliveries) : 0;
}

}  // namespace

static void BM_MainThreadWhileSongDownloads(benchmark::State& state) {
    if (BenchSong180Path().empty()) {
        state.SkipWithError("cannot make the 3-minute song (is lame installed?)");
        return;
    }
    Server server;
    // SetExtraCA is reached just when the server is up, and its failure is reported as a failed
    // start as well.
    if (!server.ok || !engine::Web::SetExtraCA(server.dir + "/certs/ca.crt")) {
        state.SkipWithError("the song server did not start");
        return;
    }
    FramesUntilDelivered(state, "https://127.0.0.1:" + std::to_string(server.port) + "/pianosong/1045.mp3");
    // Cleared while server still exists, so the setting does not outlast the certificate file that
    // the destructor removes.
    engine::Web::SetExtraCA("");
}
BENCHMARK(BM_MainThreadWhileSongDownloads)->Iterations(5)->Unit(benchmark::kMillisecond);

static void BM_MainThreadWhileDeviceSongLoads(benchmark::State& state) {
    std::string path = BenchSong180Path();
    if (path.empty()) {
        state.SkipWithError("cannot make the 3-minute song (is lame installed?)");
        return;
    }
    // Takes the same path as the download, with a file URL in place of the server's, so the
    // counters of the two benchmarks can be compared.
    FramesUntilDelivered(state, "file://" + path);
}
BENCHMARK(BM_MainThreadWhileDeviceSongLoads)->Iterations(5)->Unit(benchmark::kMillisecond);
