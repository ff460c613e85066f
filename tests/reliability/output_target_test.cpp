// Every writer of a user-named output, run as its user runs it: a target that is a device node,
// a FIFO or a symbolic link is refused with a message naming it, and is left as it was. (A
// finished output is renamed over its target, which would turn a device node into a file.)

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/child_process.h"
#include "tests/support/temp_folder.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class OutputTargetTest : public ::testing::Test {
 protected:
  enum class Kind { Device, Fifo, Link };
  // Makes a target of `kind` at `path`; a test of whether it is still as it was made, or none
  // when it cannot be made (only root may make a device node).
  std::function<bool()> make(Kind kind, const fs::path& path) {
    switch (kind) {
      case Kind::Device:
        if (::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) return {};
        return [path] { return fs::is_character_file(fs::symlink_status(path)); };
      case Kind::Fifo:
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return [path] { return fs::is_fifo(fs::symlink_status(path)); };
      case Kind::Link: {
        const fs::path aim = path.string() + ".aim";
        std::ofstream(aim) << "kept";
        fs::create_symlink(aim, path);
        return [path, aim] {
          return fs::is_symlink(fs::symlink_status(path)) && fileText(aim) == "kept";
        };
      }
    }
    return {};
  }

  // Runs the program to its end; its exit code and what it printed.
  std::pair<int, std::string> run(const std::string& program,
                                  const std::vector<std::string>& args) {
    const std::string output = (folder_.path() / "output.txt").string();
    ChildProcess child(program, args, {}, output);
    auto code = child.wait(60s);
    return {code.value_or(-1), fileText(output)};
  }

  testing_support::TempFolder folder_{"zarvex-output-test"};
};

TEST_F(OutputTargetTest, EveryWriterRefusesADeviceAFifoAndALinkAndLeavesThemAlone) {
#if !defined(ZARVEX_PROGRAM) || !defined(ZARVEX_FILM_GENERATOR)
  GTEST_SKIP() << "the programs are not in this build";
#else
  const fs::path recording = folder_.path() / "still.csv";
  {
    std::ofstream csv(recording);
    csv << "time_s,gyro_x_deg_per_s,gyro_y_deg_per_s,gyro_z_deg_per_s,accel_x_g,accel_y_g,"
           "accel_z_g,mag_x_uT,mag_y_uT,mag_z_uT\n";
    for (int i = 0; i < 100; ++i) csv << i * 0.01 << ",0,0,0,0,0,1,20,0,40\n";
  }
  // Each writer names `out` (a fresh folder) in its own way; the target sits at `at(out)`.
  const struct {
    const char* writer;
    std::string program;
    std::function<fs::path(const fs::path&)> at;
    std::function<std::vector<std::string>(const fs::path&)> args;
  } writers[] = {
      {"zarvex track --out", ZARVEX_PROGRAM, [](const fs::path& out) { return out / "poses.csv"; },
       [&](const fs::path& out) {
         return std::vector<std::string>{"track", "--imu", recording.string(), "--out",
                                         (out / "poses.csv").string()};
       }},
      {"zarvex run --out", ZARVEX_PROGRAM, [](const fs::path& out) { return out / "run"; },
       [](const fs::path& out) {
         return std::vector<std::string>{"run", "short", "--record", "none", "--out",
                                         (out / "run").string()};
       }},
      {"zarvex run --frames", ZARVEX_PROGRAM, [](const fs::path& out) { return out / "frames"; },
       [](const fs::path& out) {
         return std::vector<std::string>{"run", "short", "--frames", "--out", out.string()};
       }},
      {"film_generator --out", ZARVEX_FILM_GENERATOR,
       [](const fs::path& out) { return out / "film.mp4"; },
       [](const fs::path& out) {
         return std::vector<std::string>{"--out", (out / "film.mp4").string(), "--seconds", "1"};
       }},
  };
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::Device, "a device node"}, {Kind::Fifo, "a FIFO"}, {Kind::Link, "a symbolic link"}};
  int n = 0;
  for (const auto& writer : writers) {
    for (const auto& [kind, kindName] : kinds) {
      SCOPED_TRACE(std::string(writer.writer) + " at " + kindName);
      const fs::path out = folder_.path() / ("out" + std::to_string(n++));
      fs::create_directories(out);
      const fs::path target = writer.at(out);
      auto untouched = make(kind, target);
      if (!untouched) {
        std::printf("output targets: %s left out, this user cannot make one\n", kindName);
        continue;
      }
      auto [code, printed] = run(writer.program, writer.args(out));
      EXPECT_NE(code, 0) << printed;
      EXPECT_NE(printed.find(target.string()), std::string::npos) << printed;
      EXPECT_TRUE(untouched());
    }
  }
#endif
}

}  // namespace
}  // namespace reliability
