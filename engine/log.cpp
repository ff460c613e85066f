/*
 * Passes each log line to the attached sinks in the order they were added, or to stderr when there
 * are none. The sinks live in one process-wide registry whose mutex covers adding, removing and
 * writing. A LogCapture attaches its own sink for its lifetime and answers questions from copies
 * of the collected entries.
 */
#include "engine/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

std::string_view logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

void StderrSink::write(LogLevel level, std::string_view line) {
  // The level names are string literals, so %s finds their terminator; the line may have none, so
  // its length is passed as the precision.
  std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level).data(), static_cast<int>(line.size()),
               line.data());
}

FileSink::FileSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::write(LogLevel level, std::string_view line) {
  // A file that failed to open leaves file_ null, and its lines are dropped.
  if (!file_) return;
  std::fprintf(file_, "[%s] %.*s\n", logLevelName(level).data(), static_cast<int>(line.size()),
               line.data());
  std::fflush(file_);
}

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<LogSink>> sinks;
  StderrSink fallback;
};

// Built on the first call, so static objects may log before main starts.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

namespace log {

void addSink(std::shared_ptr<LogSink> sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.push_back(std::move(sink));
}

void removeSink(const std::shared_ptr<LogSink>& sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Removes every entry for this sink, even if it was added twice.
  std::erase(r.sinks, sink);
}

void write(LogLevel level, std::string_view line) {
  auto& r = registry();
  // Sinks may be written from the HTTP or sensor threads' callbacks; one lock keeps lines whole.
  std::lock_guard lock(r.mutex);
  if (r.sinks.empty()) {
    r.fallback.write(level, line);
    return;
  }
  // The lock is held while sinks write and is not recursive, so a sink must not log, or add or
  // remove sinks, from its write.
  for (auto& sink : r.sinks) sink->write(level, line);
}

}  // namespace log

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
  // Readers do not hold the registry lock, so entries_ needs its own mutex.
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

LogCapture::LogCapture(bool echo) : sink_(std::make_shared<Sink>(echo)) { log::addSink(sink_); }

// Removal takes the registry lock, so it waits for a write in progress.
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
