// The default tour as a user starts it: `zarvex run` (content/scenarios/tour.toml) as a child
// process, writing into a temporary folder. Prints the frames of the whole run (both launches,
// from summary.json) per second of wall time, from the start of the process to its end, and the
// child's peak resident memory (wait4's ru_maxrss). Rendering is on (llvmpipe here).
//
// By default the tour first runs once alone with `--record none`, for the frames per second and
// the memory. Then the recording's cost: pairs of tours, one with `--record none` and one with
// `--record video`, started together and run side by side, so both meet the same load of the
// shared machine at the same moments (one after the other, the load drifts between them by more
// than the recording costs). Which of the two starts first alternates. The figure is the ratio
// of the two kinds' mean wall times over the pairs; their mean CPU times (user and system, from
// wait4) are compared too, for the record. Last, what the recording keeps of the picture: the
// tour's first 20 s run with `--record frames`, its screens go through the recorder as a run's
// do (bindings/video/video_recorder.h), and the film decoded again is compared with them (the
// peak signal-to-noise ratio over every pixel's red, green and blue). `--record none|video` runs
// that one kind once, alone. A tour that ends with a non-zero status is still measured; the
// status goes to stderr.
//
//   tour_bench [--record none|video] [--pairs N] [--seconds N] [--zarvex PATH] [--keep]
//
// --pairs: how many pairs (default 3). --seconds: every tour stops after N game seconds (a
// shorter form that still runs the tour's own frames). --zarvex: the binary to run (default the
// one built beside this bench), to compare builds. --keep leaves the children's folders (their
// log.txt, summary.json and output) in place.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "bindings/json.h"
#include "bindings/video/film_decoder.h"
#include "bindings/video/video_recorder.h"
#include "engine/render/png_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string zarvex = ZARVEX_BINARY;
  std::string seconds;
  bool keep = false;
};

// A tour started and not yet waited for.
struct Child {
  std::string record;
  pid_t pid = -1;
  Clock::time_point start;
  // Removed with everything in it when the last copy of the child goes, unless kept.
  std::shared_ptr<testing_support::TempFolder> temp;
  fs::path folder;
};

struct TourRun {
  std::string record;
  int status = 0;
  double wallSeconds = 0.0;
  // User and system time of the child and its threads.
  double cpuSeconds = 0.0;
  double peakRssMib = 0.0;
  std::int64_t frames = 0;
};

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

// Starts one tour into its own temporary folder, its stdout and stderr into a file there; none
// when it cannot be started.
std::optional<Child> startTour(const std::string& record, const Options& options) {
  std::string why;
  std::optional<testing_support::TempFolder> temp =
      testing_support::TempFolder::tryMake("zarvex-tour-bench", why);
  if (!temp) {
    std::fprintf(stderr, "tour_bench: %s\n", why.c_str());
    return std::nullopt;
  }
  Child child{record, -1, {}, std::make_shared<testing_support::TempFolder>(std::move(*temp)), {}};
  child.folder = child.temp->path();
  const fs::path out = child.folder / "out";
  const fs::path output = child.folder / "zarvex-output.txt";
  std::vector<std::string> args = {options.zarvex, "run",  "--record",
                                   record,         "--out", out.string()};
  if (!options.seconds.empty()) {
    args.push_back("--seconds");
    args.push_back(options.seconds);
  }
  std::printf("tour: %s run --record %s --out %s%s%s\n", options.zarvex.c_str(), record.c_str(),
              out.c_str(), options.seconds.empty() ? "" : " --seconds ", options.seconds.c_str());
  std::fflush(stdout);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  child.start = Clock::now();
  child.pid = fork();
  if (child.pid < 0) {
    std::fprintf(stderr, "tour_bench: cannot start %s: %s\n", options.zarvex.c_str(),
                 std::strerror(errno));
    return std::nullopt;
  }
  if (child.pid == 0) {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    if (fd < 0 || null < 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Waits for every child, each measured from its own start to its own end; none for a child
// that could not be measured (its folder is kept then, and said on stderr).
std::vector<std::optional<TourRun>> finishTours(const std::vector<Child>& children) {
  std::vector<std::optional<TourRun>> runs(children.size());
  std::vector<bool> done(children.size(), false);
  for (std::size_t left = children.size(); left > 0;) {
    int status = 0;
    rusage usage{};
    const pid_t pid = wait4(-1, &status, 0, &usage);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const auto end = Clock::now();
    std::size_t i = 0;
    while (i < children.size() && (children[i].pid != pid || done[i])) ++i;
    if (i == children.size()) continue;
    done[i] = true;
    --left;
    const Child& child = children[i];
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    TourRun run;
    run.record = child.record;
    run.status = status;
    run.wallSeconds = std::chrono::duration<double>(end - child.start).count();
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // Linux gives kibibytes.
    run.peakRssMib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const fs::path out = child.folder / "out";
    if (status != 0) {
      std::fprintf(stderr, "tour_bench: the tour (--record %s) ended with %s; its last lines:\n",
                   child.record.c_str(), statusText(status).c_str());
      printTail(child.folder / "zarvex-output.txt", 5);
    }
    const auto frames = framesOf(out / "summary.json");
    if (frames && *frames > 0 && run.wallSeconds > 0.0) {
      run.frames = *frames;
      std::printf("tour (--record %s): %lld frames in %.1f s of wall time = %.2f frames per "
                  "second; %.1f s of CPU time; peak resident memory %.1f MiB; %s\n",
                  run.record.c_str(), static_cast<long long>(run.frames), run.wallSeconds,
                  static_cast<double>(run.frames) / run.wallSeconds, run.cpuSeconds,
                  run.peakRssMib, statusText(status).c_str());
      std::fflush(stdout);
      runs[i] = run;
    } else {
      std::fprintf(stderr, "tour_bench: no frame count in %s\n", (out / "summary.json").c_str());
    }
    if (!runs[i]) {
      std::fprintf(stderr, "tour_bench: the run's files are in %s\n", child.folder.c_str());
      child.temp->keep();
    }
  }
  return runs;
}

// The tours' folders as --keep asks, said on stderr.
std::vector<std::optional<TourRun>> finishTours(const std::vector<Child>& children,
                                                const Options& options) {
  auto runs = finishTours(children);
  if (options.keep) {
    for (std::size_t i = 0; i < children.size(); ++i)
      if (runs[i]) {
        std::fprintf(stderr, "tour_bench: the run's files are in %s\n", children[i].folder.c_str());
        children[i].temp->keep();
      }
  }
  return runs;
}

std::optional<TourRun> runAlone(const std::string& record, const Options& options) {
  auto child = startTour(record, options);
  if (!child) return std::nullopt;
  return finishTours({*child}, options)[0];
}

// The peak signal-to-noise ratio of run.mp4 against the screens it was made from, in dB: the
// tour's first seconds as PNG files, through the recorder into a film, decoded again. None,
// said on stderr, when a step fails.
std::optional<double> recordedPsnr(const Options& options) {
  Options frames = options;
  frames.seconds = "20";
  auto child = startTour("frames", frames);
  if (!child) return std::nullopt;
  const auto run = finishTours({*child})[0];
  if (!run) return std::nullopt;
  const fs::path out = child->folder / "out";
  std::optional<double> psnr;
  [&] {
    // The screens are read once for the film and once more to compare, not held: a 20 s tour
    // has about 2 GB of them.
    const auto screen = [&](std::int64_t i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(i));
      auto read = engine::render::readPng(out / "frames" / name);
      if (!read) std::fprintf(stderr, "tour_bench: no screen %s\n", name);
      return read;
    };
    const auto first = screen(1);
    if (!first) return;
    const int width = first->width(), height = first->height();
    constexpr int kFps = 60;
    const std::string film = (child->folder / "run.mp4").string();
    {
      auto recorder = bindings::VideoRecorder::open({film, width, height, kFps});
      if (!recorder) return;
      for (std::int64_t i = 1; i <= run->frames; ++i) {
        const auto shown = screen(i);
        if (!shown || !recorder->append(shown->pixels())) return;
      }
      if (!recorder->finish()) return;
    }
    auto decoder = bindings::FilmDecoder::open(film);
    if (!decoder) return;
    double squares = 0.0;
    std::size_t values = 0;
    for (std::int64_t i = 1; i <= run->frames; ++i) {
      const auto shown = screen(i);
      const bindings::FilmPicture* picture =
          decoder->frameAt((static_cast<double>(i) - 0.5) / kFps);
      if (!shown || !picture || picture->width != width || picture->height != height) {
        std::fprintf(stderr, "tour_bench: the film has no picture %lld\n",
                     static_cast<long long>(i));
        return;
      }
      const auto pixels = shown->pixels();
      for (int y = 0; y < height; ++y) {
        // The film's rows go from the top, the screen's from the bottom.
        const std::uint8_t* a = &picture->rgba[static_cast<std::size_t>(y) * width * 4];
        const std::uint8_t* b = &pixels[static_cast<std::size_t>(height - 1 - y) * width * 4];
        for (int x = 0; x < width * 4; ++x) {
          if (x % 4 == 3) continue;
          const double d = static_cast<double>(a[x]) - static_cast<double>(b[x]);
          squares += d * d;
          ++values;
        }
      }
    }
    const double mean = squares / static_cast<double>(values);
    psnr = mean > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mean) : 99.0;
    std::printf("tour: run.mp4 against its %lld screens: %.2f dB\n",
                static_cast<long long>(run->frames), *psnr);
  }();
  if (options.keep || !psnr) {
    std::fprintf(stderr, "tour_bench: the screens and their film are in %s\n",
                 child->folder.c_str());
    child->temp->keep();
  }
  return psnr;
}

bool positiveNumber(std::string_view text) {
  return !text.empty() && text.size() < 8 &&
         text.find_first_not_of("0123456789") == std::string_view::npos &&
         std::atoi(text.data()) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string record;
  int pairs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    const std::string_view value = hasValue ? std::string_view(argv[i + 1]) : std::string_view();
    // scripts/bench hands every program Google Benchmark's options; this one has none.
    if (arg.starts_with("--benchmark_")) continue;
    if (arg == "--help" || arg == "-h") {
      std::printf("usage: tour_bench [--record none|video] [--pairs N] [--seconds N] "
                  "[--zarvex PATH] [--keep]\n"
                  "Runs the default tour alone, then in pairs with and without run.mp4 side by "
                  "side, and prints\nthe recording's cost and the video's PSNR as figure lines "
                  "(see the top of bench/tour_bench.cpp).\n");
      return 0;
    }
    if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--record" && (value == "none" || value == "video")) {
      record = argv[++i];
    } else if (arg == "--pairs" && positiveNumber(value)) {
      pairs = std::atoi(argv[++i]);
    } else if (arg == "--seconds" && positiveNumber(value)) {
      options.seconds = argv[++i];
    } else if (arg == "--zarvex" && hasValue) {
      options.zarvex = argv[++i];
    } else {
      std::fprintf(stderr, "tour_bench: unknown argument %s (see the top of tour_bench.cpp)\n",
                   argv[i]);
      return 2;
    }
  }

  const auto printPlain = [](const TourRun& run) {
    bench::printFigure(8, "tour_fps", static_cast<double>(run.frames) / run.wallSeconds, "fps",
                       "record", "-", "default tour: frames per second of the whole run");
    bench::printFigure(8, "tour_peak_rss_mib", run.peakRssMib, "MiB", "record", "-",
                       "default tour: peak resident memory");
  };
  if (!record.empty()) {
    const auto run = runAlone(record, options);
    if (!run) return 1;
    printPlain(*run);
    return 0;
  }
  const auto alone = runAlone("none", options);
  if (!alone) return 1;
  printPlain(*alone);

  double plainWall = 0.0, recordedWall = 0.0, plainCpu = 0.0, recordedCpu = 0.0;
  for (int pair = 0; pair < pairs; ++pair) {
    const std::vector<std::string> order =
        pair % 2 == 0 ? std::vector<std::string>{"none", "video"}
                      : std::vector<std::string>{"video", "none"};
    std::vector<Child> children;
    for (const std::string& kind : order) {
      auto child = startTour(kind, options);
      if (!child) break;
      children.push_back(*child);
    }
    const auto runs = finishTours(children, options);
    if (runs.size() != 2 || !runs[0] || !runs[1]) return 1;
    const TourRun& plain = runs[0]->record == "none" ? *runs[0] : *runs[1];
    const TourRun& recorded = runs[0]->record == "none" ? *runs[1] : *runs[0];
    std::printf("tour: pair %d: with the video / without = %.3f wall time (%.1f s / %.1f s), "
                "%.3f CPU time (%.1f s / %.1f s)\n",
                pair + 1, recorded.wallSeconds / plain.wallSeconds, recorded.wallSeconds,
                plain.wallSeconds, recorded.cpuSeconds / plain.cpuSeconds, recorded.cpuSeconds,
                plain.cpuSeconds);
    plainWall += plain.wallSeconds;
    recordedWall += recorded.wallSeconds;
    plainCpu += plain.cpuSeconds;
    recordedCpu += recorded.cpuSeconds;
  }
  if (pairs > 0) {
    const double ratio = recordedWall / plainWall;
    std::printf("tour: with the video / without = %.3f (mean wall times %.1f s / %.1f s, "
                "%d pairs)\n",
                ratio, recordedWall / pairs, plainWall / pairs, pairs);
    bench::printFigure(8, "tour_record_ratio", ratio, "ratio", "<=", "1.15",
                       "default tour with run.mp4 / with --record none, wall time");
    // What the recording costs in all: where every core is busy, the wall time follows it.
    const double cpuRatio = recordedCpu / plainCpu;
    std::printf("tour: CPU time with the video / without = %.3f (means %.1f s / %.1f s)\n",
                cpuRatio, recordedCpu / pairs, plainCpu / pairs);
    bench::printFigure(8, "tour_record_cpu_ratio", cpuRatio, "ratio", "record", "-",
                       "the same, CPU time of the whole process");
  }
  if (const auto psnr = recordedPsnr(options)) {
    bench::printFigure(8, "tour_record_psnr_db", *psnr, "dB", "record", "-",
                       "run.mp4 against the screens it was made from (the tour's first "
                       "20 s), PSNR");
  }
  return 0;
}
