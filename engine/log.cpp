/*
 * Passes log lines that meet a minimum level to a shared list of sinks, or to stderr while that
 * list is empty. `log::write` filters by level first, then calls the sinks one after another under
 * the registry's mutex. The stderr and file sinks add a head built from the calling thread's
 * current stamp, while a `LogCapture` stores the bare line. A capture is itself a sink, registered
 * for as long as the object lives, so it sees only what passes the minimum level.
 */
#include "engine/log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace engine {

// The names must stay string literals: `formatLogLine` hands their `data()` to `%s`, which needs
// the terminating zero.
std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

std::optional<LogLevel> logLevelFromName(std::string_view name) {
  for (LogLevel level : {LogLevel::Info, LogLevel::Warning, LogLevel::Error})
    if (name == logLevelName(level)) return level;
  return std::nullopt;
}

// With frame 12 at 0.5 s, an error "x" gives "frame 12 0.500 s [error] x"; without a stamp it
// gives "[error] x". Only the head goes through the fixed buffer, where `snprintf` would cut it at
// 63 characters; the line itself can be any length.
std::string formatLogLine(LogLevel level, std::string_view line, const std::optional<LogStamp>& stamp) {
  char head[64];
  if (stamp)
    std::snprintf(head, sizeof head, "frame %lld %.3f s [%s] ", static_cast<long long>(stamp->frame),
                  stamp->gameSeconds, logLevelName(level).data());
  else
    std::snprintf(head, sizeof head, "[%s] ", logLevelName(level).data());
  std::string text(head);
  text.append(line);
  return text;
}

void StderrSink::write(LogLevel level, std::string_view line) {
  const std::string text = formatLogLine(level, line, log::currentStamp());
  std::fprintf(stderr, "%s\n", text.c_str());
}

FileSink::FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::write(LogLevel level, std::string_view line) {
  // When the file could not be opened, every line is dropped silently.
  if (!file_) return;
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  const std::string text = formatLogLine(level, line, log::currentStamp());
  std::fprintf(file_, "%02d:%02d:%02d.%03lld %s\n", utc.tm_hour, utc.tm_min, utc.tm_sec,
               static_cast<long long>(millis), text.c_str());
  // Flushing after each line hands it to the system at once, so it outlives a crash of the
  // program.
  std::fflush(file_);
}

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<LogSink>> sinks;
  StderrSink fallback;
};

// Built on first use, so static initialisers in other source files can already log.
Registry& registry() {
  static Registry instance;
  return instance;
}

LogLevel levelFromEnvironment() {
  const char* name = std::getenv("ZARVEX_LOG_LEVEL");
  if (!name) return LogLevel::Info;
  return logLevelFromName(name).value_or(LogLevel::Info);
}

// The environment is read once, at the first use; later changes to the variable have no effect.
// Unset or unknown names give Info.
std::atomic<LogLevel>& minimum() {
  static std::atomic<LogLevel> level{levelFromEnvironment()};
  return level;
}

// Each thread has its own stamp, so lines from a thread that never set one carry no frame or time.
thread_local std::optional<LogStamp> threadStamp;

}  // namespace

namespace log {

void setMinimumLevel(LogLevel level) { minimum().store(level); }
LogLevel minimumLevel() { return minimum().load(); }

void setStamp(std::optional<LogStamp> stamp) { threadStamp = stamp; }
std::optional<LogStamp> currentStamp() { return threadStamp; }

void addSink(std::shared_ptr<LogSink> sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.push_back(std::move(sink));
}

void removeSink(const std::shared_ptr<LogSink>& sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.sinks, sink);
}

void write(LogLevel level, std::string_view line) {
  // Compares the enum's numeric values, so its levels must stay declared from least to most
  // severe.
  if (static_cast<int>(level) < static_cast<int>(minimumLevel())) return;
  auto& r = registry();
  // Sinks may be written from the HTTP or sensor threads' callbacks; one lock keeps lines whole.
  std::lock_guard lock(r.mutex);
  if (r.sinks.empty()) {
    r.fallback.write(level, line);
    return;
  }
  // The mutex is held here and is not recursive: a sink's `write` must not log, nor add or remove
  // sinks.
  for (auto& sink : r.sinks) sink->write(level, line);
}

}  // namespace log

// Has its own mutex because `entries` and `clear` are called without the registry's lock. Once
// registered it keeps the stderr fallback from running; `echo` brings that output back.
class LogCapture::Sink final : public LogSink {
 public:
  explicit Sink(bool echo) : echo_(echo) {}
  void write(LogLevel level, std::string_view line) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(line)});
    if (echo_) stderr_.write(level, line);
  }
  std::vector<LogEntry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  bool echo_;
  StderrSink stderr_;
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

LogCapture::LogCapture(bool echo) : sink_(std::make_shared<Sink>(echo)) { log::addSink(sink_); }

// Removal waits for any `log::write` in progress, so no line arrives afterwards.
LogCapture::~LogCapture() { log::removeSink(sink_); }

std::vector<LogEntry> LogCapture::entries() const { return sink_->entries(); }

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  for (auto& e : sink_->entries()) out.push_back(e.line);
  return out;
}

std::vector<std::string> LogCapture::lines(LogLevel level) const {
  std::vector<std::string> out;
  for (auto& e : sink_->entries())
    if (e.level == level) out.push_back(e.line);
  return out;
}

bool LogCapture::contains(std::string_view line) const { return count(line) > 0; }

// Matches whole lines exactly, without level or stamp: "a b" does not count for "a".
std::size_t LogCapture::count(std::string_view line) const {
  auto all = sink_->entries();
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [&](const LogEntry& e) { return e.line == line; }));
}

std::size_t LogCapture::countLevel(LogLevel level) const {
  auto all = sink_->entries();
  return static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [&](const LogEntry& e) { return e.level == level; }));
}

void LogCapture::clear() { sink_->clear(); }

}  // namespace engine
