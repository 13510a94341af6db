/*
 * Sends each log line to the console, an optional file and the registered sinks, all held in one
 * state guarded by a mutex. LogCapture is such a sink: it registers itself on construction, stores
 * what Write passes on, and unregisters when destroyed. Its query methods then search or count the
 * stored entries.
 */
#include "engine/Log.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

namespace engine {
namespace {
struct LogState {
    std::mutex mutex;
    bool console = true;
    std::ofstream file;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
};
// Built on first use, so logging also works from the initializers of other static objects.
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    // Reached only by a value outside the enumerators.
    return "Log";
}

void Log::Write(LogType type, std::string_view text) {
    LogState& s = State();
    std::map<int, Sink> sinks;
    {
        std::lock_guard lock(s.mutex);
        if (s.console) {
            bool isError = type == LogType::Error || type == LogType::Exception || type == LogType::Assert;
            FILE* out = (isError || type == LogType::Warning) ? stderr : stdout;
            // A string_view need not end in a null character, so the length is passed along.
            std::fprintf(out, "[%s] %.*s\n", LogTypeName(type), int(text.size()), text.data());
            if (out == stdout) std::fflush(stdout);
        }
        if (s.file.is_open()) {
            s.file << '[' << LogTypeName(type) << "] " << text << '\n';
            s.file.flush();
        }
        // Sinks run on a copy after the lock is released. The mutex is not recursive, so a sink
        // that logs, or adds or removes sinks, would otherwise lock it twice.
        sinks = s.sinks;
    }
    for (auto& [id, sink] : sinks) sink(type, text);
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().console = enabled;
}
bool Log::ConsoleEnabled() {
    std::lock_guard lock(State().mutex);
    return State().console;
}

void Log::SetFile(const std::string& path) {
    std::lock_guard lock(State().mutex);
    auto& file = State().file;
    if (file.is_open()) file.close();
    // Append mode keeps the lines from earlier runs.
    if (!path.empty()) file.open(path, std::ios::app);
}

int Log::AddSink(Sink sink) {
    std::lock_guard lock(State().mutex);
    // Ids count up and are not reused, so an old id cannot remove a newer sink.
    int id = State().nextId++;
    State().sinks.emplace(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    std::lock_guard lock(State().mutex);
    State().sinks.erase(id);
}

LogCapture::LogCapture() {
    // The sink holds this object's address, which is why the class cannot be copied and must
    // unregister in its destructor.
    sink_ = Log::AddSink([this](LogType type, std::string_view text) {
        entries_.push_back({type, std::string(text)});
    });
}
LogCapture::~LogCapture() { Log::RemoveSink(sink_); }

bool LogCapture::Has(LogType type, std::string_view text) const {
    for (auto& e : entries_)
        if (e.type == type && e.text == text) return true;
    return false;
}
bool LogCapture::HasPrefix(LogType type, std::string_view prefix) const {
    // substr shortens to the text available, so an entry shorter than the prefix simply does not
    // match.
    for (auto& e : entries_)
        if (e.type == type && std::string_view(e.text).substr(0, prefix.size()) == prefix) return true;
    return false;
}
int LogCapture::Count(LogType type) const {
    int n = 0;
    for (auto& e : entries_) n += e.type == type;
    return n;
}
int LogCapture::CountText(std::string_view text) const {
    int n = 0;
    for (auto& e : entries_) n += e.text == text;
    return n;
}
std::vector<std::string> LogCapture::Texts(LogType type) const {
    std::vector<std::string> out;
    for (auto& e : entries_)
        if (e.type == type) out.push_back(e.text);
    return out;
}
std::string LogCapture::Dump() const {
    std::string out;
    for (auto& e : entries_) out += std::string("[") + LogTypeName(e.type) + "] " + e.text + "\n";
    return out;
}

}  // namespace engine
