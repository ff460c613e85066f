#pragma once
// The engine's log: three levels and any number of sinks. It is process-wide, like the log of
// any engine, because the system writes to it from static holders as well as from components.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

std::string_view logLevelName(LogLevel level);
// "info", "warning" or "error"; anything else is none.
std::optional<LogLevel> logLevelFromName(std::string_view name);

// Where in the game a line was written: the frame running on the writing thread and its game
// time. Lines written outside a frame (start-up, tools, other threads) carry none.
struct LogStamp {
  std::int64_t frame = 0;
  double gameSeconds = 0.0;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(LogLevel level, std::string_view line) = 0;
};

// "frame 120 2.000 s [level] line", or "[level] line" for a line written outside a frame.
std::string formatLogLine(LogLevel level, std::string_view line, const std::optional<LogStamp>& stamp);

// Writes formatLogLine() to stderr.
class StderrSink final : public LogSink {
 public:
  void write(LogLevel level, std::string_view line) override;
};

// Appends "HH:MM:SS.mmm " (the wall clock, UTC) and formatLogLine() to a file, flushed per line
// so a killed process keeps its log.
class FileSink final : public LogSink {
 public:
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool isOpen() const { return file_ != nullptr; }
  void write(LogLevel level, std::string_view line) override;

 private:
  std::FILE* file_ = nullptr;
};

struct LogEntry {
  LogLevel level;
  std::string line;
};

namespace log {

// Sinks are shared so a sink can outlive a scope that forgot to remove it.
void addSink(std::shared_ptr<LogSink> sink);
void removeSink(const std::shared_ptr<LogSink>& sink);
// With no sink attached, lines go to stderr.
void write(LogLevel level, std::string_view line);
inline void info(std::string_view line) { write(LogLevel::Info, line); }
inline void warning(std::string_view line) { write(LogLevel::Warning, line); }
inline void error(std::string_view line) { write(LogLevel::Error, line); }

// Lines below `level` are dropped before any sink sees them. The default is Info, or the level
// named by the environment variable ZARVEX_LOG_LEVEL ("info", "warning", "error") when it is set.
void setMinimumLevel(LogLevel level);
LogLevel minimumLevel();

// The stamp of the lines this thread writes from now on (a world sets it as each frame begins),
// and the current one; none clears it.
void setStamp(std::optional<LogStamp> stamp);
std::optional<LogStamp> currentStamp();

}  // namespace log

// Collects every line written while it lives; tests read what the system logged. While a
// capture is attached, lines do not go to stderr unless `echo` is set.
class LogCapture {
 public:
  explicit LogCapture(bool echo = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  std::vector<std::string> lines() const;
  std::vector<std::string> lines(LogLevel level) const;
  bool contains(std::string_view line) const;
  std::size_t count(std::string_view line) const;
  std::size_t countLevel(LogLevel level) const;
  void clear();

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace engine
