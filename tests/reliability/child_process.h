#pragma once
// A helper program run as a child process of a test: started with posix_spawn (safe while the
// test's service threads run), its output sent to a file, stopped with SIGKILL or awaited with
// a bound. The child is killed and reaped when the object goes.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

class ChildProcess {
 public:
  // Runs `program` with `args`; the environment is the test's plus `environment` (which wins).
  // stdout and stderr go to `outputFile`. running() is false when the spawn failed.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment,
               const std::string& outputFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running();
  // SIGKILL, then reaps it.
  void kill();
  // The exit code once it has ended by itself; none when `limit` passed first (it keeps
  // running) or it was ended by a signal (then `signal()` says which).
  std::optional<int> wait(std::chrono::milliseconds limit);
  int signal() const { return signal_; }

 private:
  void reap(int status);

  pid_t pid_ = -1;
  bool ended_ = false;
  int exitCode_ = -1;
  int signal_ = 0;
};

}  // namespace reliability
