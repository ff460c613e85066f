// The default tour as a user starts it: `zarvex run` (content/scenarios/tour.toml) as a child
// process, writing into a temporary folder. Prints the frames of the whole run (both launches,
// from summary.json) per second of wall time, from the start of the process to its end, and the
// child's peak resident memory (wait4's ru_maxrss). Rendering is on (llvmpipe here).
//
// By default the tour runs four times, `--record none`, `--record video`, `--record video`,
// `--record none` (the shared machine's load drifts, so the two kinds alternate), and prints
// the recording's cost as the ratio of the two kinds' mean wall times; the frames per second
// and memory figures are those of the runs without recording. `--record none|video` runs that
// one kind once. A tour that ends with a non-zero status is still measured; the status goes to
// stderr.
//
//   tour_bench [--record none|video] [--keep]
//
// --keep leaves the children's folders (their log.txt, summary.json and output) in place.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "bindings/json.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct ChildRun {
  int status = 0;
  double wallSeconds = 0.0;
  double peakRssMib = 0.0;
};

// Runs `args` (args[0] the program) with stdout and stderr into `output`; none when it cannot
// be started.
std::optional<ChildRun> runChild(const std::vector<std::string>& args, const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    if (fd < 0 || null < 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  rusage usage{};
  if (wait4(pid, &run.status, 0, &usage) != pid) return std::nullopt;
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Linux gives kibibytes.
  run.peakRssMib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

std::string statusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

std::optional<std::int64_t> framesOf(const fs::path& summary) {
  std::ifstream file(summary);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  auto json = bindings::json::parse(text.str());
  if (!json) return std::nullopt;
  return bindings::json::getInt(*json, "frames");
}

void printTail(const fs::path& file, std::size_t lines) {
  std::ifstream in(file);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    std::fprintf(stderr, "  %s\n", all[i].c_str());
}

struct TourRun {
  ChildRun child;
  std::int64_t frames = 0;
};

// One tour into its own temporary folder; none when it could not be run or measured.
std::optional<TourRun> runTour(const std::string& record, bool keep) {
  std::string why;
  std::optional<testing_support::TempFolder> temp =
      testing_support::TempFolder::tryMake("zarvex-tour-bench", why);
  if (!temp) {
    std::fprintf(stderr, "tour_bench: %s\n", why.c_str());
    return std::nullopt;
  }
  const fs::path folder = temp->path();
  const fs::path out = folder / "out";
  const fs::path output = folder / "zarvex-output.txt";
  std::printf("tour: %s run --record %s --out %s\n", ZARVEX_BINARY, record.c_str(), out.c_str());
  std::fflush(stdout);
  const auto run = runChild({ZARVEX_BINARY, "run", "--record", record, "--out", out.string()},
                            output);
  if (!run) {
    std::fprintf(stderr, "tour_bench: %s could not be started\n", ZARVEX_BINARY);
    return std::nullopt;
  }
  const auto frames = framesOf(out / "summary.json");
  if (run->status != 0) {
    std::fprintf(stderr, "tour_bench: the tour ended with %s; its last lines:\n",
                 statusText(run->status).c_str());
    printTail(output, 5);
  }
  std::optional<TourRun> result;
  if (frames && *frames > 0 && run->wallSeconds > 0.0) {
    std::printf("tour (--record %s): %lld frames in %.1f s of wall time = %.2f frames per "
                "second; peak resident memory %.1f MiB; %s\n",
                record.c_str(), static_cast<long long>(*frames), run->wallSeconds,
                static_cast<double>(*frames) / run->wallSeconds, run->peakRssMib,
                statusText(run->status).c_str());
    result = TourRun{*run, *frames};
  } else {
    std::fprintf(stderr, "tour_bench: no frame count in %s\n", (out / "summary.json").c_str());
  }
  if (keep || !result) {
    std::fprintf(stderr, "tour_bench: the run's files are in %s\n", folder.c_str());
    temp->keep();
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::string record;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // scripts/bench hands every program Google Benchmark's options; this one has none.
    if (arg.starts_with("--benchmark_")) continue;
    if (arg == "--keep") {
      keep = true;
    } else if (arg == "--record" && i + 1 < argc &&
               (std::string_view(argv[i + 1]) == "none" || std::string_view(argv[i + 1]) == "video")) {
      record = argv[++i];
    } else {
      std::fprintf(stderr, "tour_bench: unknown argument %s (see the top of tour_bench.cpp)\n",
                   argv[i]);
      return 2;
    }
  }
  const std::vector<std::string> order =
      record.empty() ? std::vector<std::string>{"none", "video", "video", "none"}
                     : std::vector<std::string>{record};
  double plainSeconds = 0.0, recordedSeconds = 0.0;
  int plainRuns = 0, recordedRuns = 0;
  std::optional<TourRun> plain;
  for (const std::string& kind : order) {
    const auto run = runTour(kind, keep);
    if (!run) return 1;
    if (kind == "none") {
      plainSeconds += run->child.wallSeconds;
      ++plainRuns;
      if (!plain) plain = run;
    } else {
      recordedSeconds += run->child.wallSeconds;
      ++recordedRuns;
      if (record == "video") plain = run;
    }
  }
  if (plain) {
    bench::printFigure(8, "tour_fps", static_cast<double>(plain->frames) / plain->child.wallSeconds,
                       "fps", "record", "-", "default tour: frames per second of the whole run");
    bench::printFigure(8, "tour_peak_rss_mib", plain->child.peakRssMib, "MiB", "record", "-",
                       "default tour: peak resident memory");
  }
  if (plainRuns > 0 && recordedRuns > 0) {
    const double ratio = (recordedSeconds / recordedRuns) / (plainSeconds / plainRuns);
    std::printf("tour: with the video / without = %.3f (mean wall times %.1f s / %.1f s)\n", ratio,
                recordedSeconds / recordedRuns, plainSeconds / plainRuns);
    bench::printFigure(8, "tour_record_ratio", ratio, "ratio", "<=", "1.15",
                       "default tour with run.mp4 / with --record none, wall time");
  }
  return 0;
}
