#pragma once
// The engine log: levels, sinks (console, file, debug overlay) and a capture that tests read.
// Main thread for game code; the sinks are guarded so audio/web worker threads may log too.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogType { Error, Assert, Warning, Log, Exception };

const char* LogTypeName(LogType type);

struct LogEntry {
    LogType type;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(LogType, std::string_view text)>;

    static void Info(std::string_view text) { Write(LogType::Log, text); }
    static void Warning(std::string_view text) { Write(LogType::Warning, text); }
    static void Error(std::string_view text) { Write(LogType::Error, text); }
    static void Write(LogType type, std::string_view text);

    // The default (console) logger; the start-up component switches it with its ShowDebug flag.
    // Captures and other sinks always receive every line.
    static void SetConsoleEnabled(bool enabled);
    static bool ConsoleEnabled();
    // Also append every line to this file ("" closes it).
    static void SetFile(const std::string& path);

    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

// Records every log line while it lives. Tests use it to state the lines they expect.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& Entries() const { return entries_; }
    bool Has(LogType type, std::string_view text) const;   // an exact line
    bool HasPrefix(LogType type, std::string_view prefix) const;
    int Count(LogType type) const;
    int CountText(std::string_view text) const;
    std::vector<std::string> Texts(LogType type) const;
    void Clear() { entries_.clear(); }
    std::string Dump() const;   // every line, for failure messages

private:
    int sink_ = 0;
    std::vector<LogEntry> entries_;
};

}  // namespace engine
