#pragma once
// Servers on loopback for web tests: the real development song server (nginx with a fresh local
// CA, started through server/*.sh on a free port) and a tiny HTTP server for the faults nginx
// cannot make. Both live in temporary folders and stop when destroyed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testweb {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A loopback port nobody listens on right now.
int FreeLoopbackPort();
// Runs a program with these arguments (no shell); its exit status, output in `output`.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);
// Pumps the web layer (and sleeps a little) until `done`; false after `seconds` of wall time.
bool PumpUntil(const std::function<bool()>& done, double seconds = 15);
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFixture(const std::string& name);   // tests/fixtures/audio/<name>
std::string FixturePath(const std::string& name);

// Under ctest one server runs for the whole test run (in build/Testing/song-server, or the folder
// VELMORA_SONG_SERVER names; see tests/support/song_server_fixture.sh): each SongServer is then a song folder of its own on it,
// reached as https://AREA.songs.localhost:PORT. Run alone, the test program starts its own nginx.
class SongServer {
public:
    ~SongServer() { Stop(); }
    // Fresh CA and certificates, a free port; false with the scripts' output in `error`.
    bool Start(std::string* error);
    void Stop();
    int port() const { return port_; }
    std::string baseUrl() const;                         // "https://127.0.0.1:PORT" or the area's
    std::string songUrl(int id) const;                   // baseUrl + "/pianosong/{id}.mp3"
    std::string caFile() const { return root_ + "/certs/ca.crt"; }
    std::string songsDir() const { return songs_; }
    void AddSong(int id, const std::string& bytes) const;
    // GET requests for `path` in the access log; waits up to two seconds for at least `atLeast`.
    int RequestCount(const std::string& path, int atLeast = 0) const;

private:
    TempDir dir_;
    std::string root_ = dir_.path(), songs_ = dir_.path() + "/songs", area_;
    int port_ = 0;
    bool running_ = false;
};

// Plain HTTP/1.1 on loopback, one thread per connection. Paths:
//   "/bytes/N"   200 with N bytes
//   "/status/C"  status C, empty body
//   "/drop/N"    200 announcing N bytes; half of them, then the connection closes
//   "/stall/N"   200 announcing N bytes; half of them, then nothing until the server stops
//   "/redirect?to=URL"  302 to URL
//   "/endless"   200 without a length, bytes until the client leaves
//   "/declare/N" 200 announcing N bytes, bytes until the client leaves
class FaultServer {
public:
    ~FaultServer() { Stop(); }
    bool Start();
    void Stop();
    std::string url(const std::string& path) const;
    int requests() const { return requests_; }
    int64_t endlessChunks() const { return endlessChunks_; }   // 64 KiB pieces sent by the endless paths

private:
    void AcceptLoop();
    void Serve(int fd);
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int64_t> endlessChunks_{0};
    std::thread acceptor_;
    std::mutex m_;
    std::vector<std::thread> workers_;
};

}  // namespace testweb
