/*
 * Gives the web tests files, child processes and servers to run against. SongServer joins a server
 * that already answers on the port named in the shared folder, and otherwise makes certificates
 * and starts one through RunProgram, trying ports from FreeLoopbackPort. FaultServer runs inside
 * the test process: an accept thread hands each connection to its own worker thread, and the
 * atomic stop_ is how Stop reaches them all. A test calls Start, sends requests, and lets
 * PumpUntil drive the web layer, since results are delivered from Pump.
 */
#include "engine/web/TestServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/web/Web.h"

extern char** environ;

namespace testweb {

TempDir::TempDir() {
    // mkdtemp rewrites the X characters in place, so the pattern has to be a writable array. On
    // failure path_ stays empty, and the destructor then removes nothing.
    char pattern[] = "/tmp/velmora-web-XXXXXX";
    char* p = mkdtemp(pattern);
    path_ = p ? p : "";
}

TempDir::~TempDir() {
    // The error_code overload keeps remove_all from throwing out of a destructor when a file
    // cannot be deleted.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname reads the choice back. The port
    // is held only while this socket is open, so another process may take it after the close. A
    // failed bind gives 0.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return -1;   // only the dup2 copies reach the child
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so the child keeps descriptors 1 and 2. Both lead
    // to the same pipe, which puts normal output and error text into one string.
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    // The pointers borrow the strings of argv, which outlives the call. The list has to end with a
    // null pointer.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFd[1]);
    // The parent's write end is closed by now, otherwise read would never report the end of the
    // output. Reading comes before waitpid because a child that fills the pipe blocks until
    // someone empties it, and waiting first would hang both.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    ::close(pipeFd[0]);
    if (output) *output = out;
    // When the spawn failed there is no child to wait for, and pid must not be used.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each turn pumps, then tests the condition, and only then looks at the clock. So even a zero
// limit gets one pump, and a condition met by the last pump still counts as success.
bool PumpUntil(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        engine::Web::Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Binary mode writes zero bytes and line ends unchanged. The folder must exist already, since
// ofstream creates only the file.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

std::string FixturePath(const std::string& name) {
    return std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/audio/" + name;
}

// A missing fixture gives an empty string, not an error.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- SongServer ----

namespace {
// Tests for a live server by connecting to it: a port file may outlast the server that wrote it,
// so its number alone proves nothing.
bool Listening(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

// Takes the shared server if its port file can be read and the port answers, otherwise starts a
// private one. A non-empty area_ marks the shared case for the other methods. `error` is written
// through on failure, so it must not be null.
bool SongServer::Start(std::string* error) {
    // The run's shared server (the ctest fixture), when it is up.
    const char* env = std::getenv("VELMORA_SONG_SERVER");
    std::string shared = env && *env ? env : std::string(VELMORA_BUILD_DIR) + "/Testing/song-server";
    if (std::ifstream portFile(shared + "/port"); portFile >> port_ && Listening(port_)) {
        {
            // The process id separates test programs that run at once, and the counter separates
            // servers within one program. The first one in process 4711 gets area p4711n0, its
            // songs in songs/areas/p4711n0/pianosong.
            static std::atomic<int> areas{0};
            root_ = shared;
            area_ = "p" + std::to_string(::getpid()) + "n" + std::to_string(areas++);
            songs_ = root_ + "/songs/areas/" + area_ + "/pianosong";
            std::filesystem::create_directories(songs_);
            return true;
        }
    }
    std::string src = VELMORA_SOURCE_DIR;
    std::string out;
    std::filesystem::create_directories(songsDir());
    if (RunProgram({src + "/server/make-certs.sh", dir_.path() + "/certs"}, &out) != 0) {
        *error = "make-certs.sh failed: " + out;
        return false;
    }
    // A port can be taken between the check and nginx's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Replaces whatever number a dead shared server's port file left in port_.
        port_ = FreeLoopbackPort();
        if (RunProgram({src + "/server/song-server.sh", "start", "--port", std::to_string(port_), "--songs",
                        songsDir(), "--certs", dir_.path() + "/certs", "--run", dir_.path() + "/run"},
                       &out) == 0) {
            running_ = true;
            return true;
        }
    }
    *error = "song-server.sh failed: " + out;
    return false;
}

// On the shared server only this object's area is removed and the server keeps running for the
// others. Clearing area_ and running_ makes a second call, such as the destructor's, do nothing.
void SongServer::Stop() {
    if (!area_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_ + "/songs/areas/" + area_, ec);
        area_.clear();
        return;
    }
    if (!running_) return;
    running_ = false;
    RunProgram({std::string(VELMORA_SOURCE_DIR) + "/server/song-server.sh", "stop", "--run", dir_.path() + "/run"});
}

std::string SongServer::baseUrl() const {
    std::string host = area_.empty() ? "127.0.0.1" : area_ + ".songs.localhost";
    return "https://" + host + ":" + std::to_string(port_);
}
std::string SongServer::songUrl(int id) const { return baseUrl() + "/pianosong/" + std::to_string(id) + ".mp3"; }

void SongServer::AddSong(int id, const std::string& bytes) const {
    WriteFile(songsDir() + "/" + std::to_string(id) + ".mp3", bytes);
}

int SongServer::RequestCount(const std::string& path, int atLeast) const {
    // The closing space makes the path match whole: a count for /pianosong/1 does not take in
    // /pianosong/10.
    std::string needle = "\"GET " + path + " ";
    // The shared log holds the requests of all areas, so there a line must also end with this
    // area's host name. A private server's log needs no such filter.
    std::string host = area_.empty() ? "" : " " + area_ + ".songs.localhost";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The log may be written a moment after the client has its answer, hence the retries. Each
    // turn reads the file from the start and counts afresh; with atLeast 0 the first count is
    // returned at once.
    for (;;) {
        std::ifstream in(root_ + "/run/access.log");
        std::string line;
        int n = 0;
        while (std::getline(in, line))
            if (line.find(needle) != std::string::npos &&
                (host.empty() || (line.size() >= host.size() && line.compare(line.size() - host.size(), host.size(), host) == 0)))
                ++n;
        if (n >= atLeast || std::chrono::steady_clock::now() > end) return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ---- FaultServer ----

bool FaultServer::Start() {
    // The socket is listening and port_ is known before the accept thread starts, so a client may
    // connect as soon as Start returns; the backlog holds it until then.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters. Joining the acceptor first means no worker can be added any more, then the
// workers are joined, and the listening socket is closed last, when no thread polls it.
void FaultServer::Stop() {
    if (!acceptor_.joinable()) return;
    stop_ = true;
    acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    ::close(listenFd_);
    listenFd_ = -1;
}

std::string FaultServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FaultServer::AcceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_; a plain accept would block until the next
        // client came.
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(m_);
        // A finished worker stays in the list until Stop joins it, because destroying a joinable
        // thread ends the program.
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void FaultServer::Serve(int fd) {
    std::string request;
    char buf[2048];
    // A request may arrive in pieces, so reading goes on to the blank line that ends the headers.
    // The short poll keeps a silent client from holding up Stop.
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, size_t(n));
    }
    // Counted once per connection, even if the client left before sending a full request.
    ++requests_;
    std::string path;
    // For "GET /bytes/10 HTTP/1.1" the second space is at 13, so nine characters from 4 on give
    // "/bytes/10". Other methods leave the path empty and end in the 404 branch.
    if (request.rfind("GET ", 0) == 0) path = request.substr(4, request.find(' ', 4) - 4);
    // MSG_NOSIGNAL turns writing to a closed connection into an error return; the default SIGPIPE
    // would kill the whole test program.
    auto send = [&](const std::string& s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
    auto number = [&](const std::string& prefix) { return std::atoi(path.c_str() + prefix.size()); };
    auto head = [&](int status, int length) {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(length) +
               "\r\nConnection: close\r\n\r\n";
    };
    if (path.rfind("/bytes/", 0) == 0) {
        int n = number("/bytes/");
        send(head(200, n) + std::string(size_t(n), 'b'));
    } else if (path.rfind("/status/", 0) == 0) {
        send(head(number("/status/"), 0));
    } else if (path.rfind("/drop/", 0) == 0 || path.rfind("/stall/", 0) == 0) {
        bool stall = path.rfind("/stall/", 0) == 0;
        int n = number(stall ? "/stall/" : "/drop/");
        // For /drop/100000 the header promises 100000 bytes and 50000 follow. A drop then falls
        // through to the close, while a stall keeps the connection open until stop_.
        send(head(200, n) + std::string(size_t(n / 2), 'h'));
        while (stall && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (path.rfind("/redirect?to=", 0) == 0) {
        send("HTTP/1.1 302 X\r\nLocation: " + path.substr(13) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (path.rfind("/endless", 0) == 0 || path.rfind("/declare/", 0) == 0) {
        // A body that never ends, with no length or with the one given, until the client leaves.
        std::string header = path.rfind("/declare/", 0) == 0
                                 ? "HTTP/1.1 200 X\r\nContent-Length: " + path.substr(9) + "\r\nConnection: close\r\n\r\n"
                                 : "HTTP/1.1 200 X\r\nConnection: close\r\n\r\n";
        // The declared length is copied as text and never parsed, so 5000000000 passes through
        // although it does not fit an int.
        send(header);
        std::string chunk(64 * 1024, 'e');
        while (!stop_ && ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) ++endlessChunks_;
    } else {
        send(head(404, 0));
    }
    ::close(fd);
}

}  // namespace testweb
