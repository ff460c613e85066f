// Every program's command line, run as a user runs it: the built programs in a subprocess.
// They share one style: `--help` and `--version` answer on stdout with exit 0, and a bad
// argument is one line naming the program and what is wrong, then the pointer to --help, on
// stderr, with exit 2.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "zarvex_version.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandLine : public ::testing::Test {
 protected:
  Ran run(const std::string& program, const std::string& arguments) {
    const fs::path out = folder_.path() / "out.txt";
    const fs::path err = folder_.path() / "err.txt";
    const std::string command = "cd '" + folder_.path().string() + "' && '" + program + "' " +
                                arguments + " >'" + out.string() + "' 2>'" + err.string() +
                                "' </dev/null";
    Ran ran;
    const int status = std::system(command.c_str());
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = readText(out);
    ran.err = readText(err);
    return ran;
  }

  testing_support::TempFolder folder_{"zarvex-cli"};
};

struct Program {
  const char* name;  // as the user types it, and as it names itself
  const char* binary;
  const char* command;  // a subcommand of zarvex, or nothing
};

const Program kPrograms[] = {
    {"zarvex", ZARVEX_BINARY, ""},
    {"zarvex run", ZARVEX_BINARY, "run"},
    {"zarvex sign", ZARVEX_BINARY, "sign"},
    {"zarvex track", ZARVEX_BINARY, "track"},
    {"zarvex-service", ZARVEX_SERVICE_BINARY, ""},
    {"film_generator", FILM_GENERATOR_BINARY, ""},
    {"sound_generator", SOUND_GENERATOR_BINARY, ""},
    {"imu_sample_generator", IMU_SAMPLE_GENERATOR_BINARY, ""},
};

TEST_F(CommandLine, EveryProgramAnswersHelpAndVersionAndRefusesAnUnknownOptionAlike) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const std::string prefix = std::string(p.command) + " ";
    const Ran help = run(p.binary, prefix + "--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("usage: " + std::string(p.name)), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Ran version = run(p.binary, prefix + "--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(p.name) + " " + std::string(kZarvexVersion) + "\n");

    const Ran bad = run(p.binary, prefix + "--no-such-option");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    const std::string head = std::string(p.name) + ": ";
    const std::string tail = "\n`" + std::string(p.name) + " --help` lists the options.\n";
    EXPECT_TRUE(bad.err.starts_with(head) && bad.err.ends_with(tail)) << bad.err;
    EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 2) << bad.err;
  }
}

// Options each program refuses for what they say rather than for their names.
TEST_F(CommandLine, BadValuesAreRefusedInTheSameStyleWithExitTwo) {
  const struct {
    const char* name;
    const char* binary;
    const char* arguments;
    const char* says;
  } cases[] = {
      {"zarvex run", ZARVEX_BINARY, "run --seconds soon", "--seconds"},
      {"zarvex run", ZARVEX_BINARY, "run --log-level chatty", "info, warning or error"},
      {"zarvex run", ZARVEX_BINARY, "run --out", "--out"},
      {"zarvex run", ZARVEX_BINARY, "run one two", "two"},
      {"zarvex sign", ZARVEX_BINARY, "sign --verb GET --path /v3 --timestamp 1", "--client-id"},
      {"zarvex sign", ZARVEX_BINARY, "sign --client-id a --client-id b --verb GET --path /v3 "
       "--timestamp 1", "--client-id"},
      {"zarvex-service", ZARVEX_SERVICE_BINARY, "--port 70000", "--port"},
      {"zarvex-service", ZARVEX_SERVICE_BINARY, "--cert c.pem", "--key"},
      {"film_generator", FILM_GENERATOR_BINARY, "--size 640", "WIDTHxHEIGHT"},
      {"sound_generator", SOUND_GENERATOR_BINARY, "", "--out"},
      {"imu_sample_generator", IMU_SAMPLE_GENERATOR_BINARY, "--out a.csv", "--truth"},
      {"zarvex", ZARVEX_BINARY, "fly", "unknown command \"fly\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
    const Ran bad = run(c.binary, c.arguments);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.starts_with(std::string(c.name) + ": ")) << bad.err;
    EXPECT_NE(bad.err.find(c.says), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.err.ends_with("`" + std::string(c.name) + " --help` lists the options.\n"))
        << bad.err;
  }
}

// A folder with files of the names a run writes, which no run wrote, stays as it was.
TEST_F(CommandLine, RunRefusesAnOutFolderItDidNotWrite) {
  const fs::path foreign = folder_.path() / "mine";
  fs::create_directories(foreign / "frames");
  std::ofstream(foreign / "frames" / "holiday.png") << "not a frame";
  std::ofstream(foreign / "log.txt") << "my own notes";
  const Ran refused = run(ZARVEX_BINARY, "run short --record none --out mine");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "zarvex run: the out folder mine holds log.txt, which no run wrote there (no "
            ".zarvex-run marker): give another --out, or move it away\n");
  EXPECT_EQ(readText(foreign / "log.txt"), "my own notes");
  EXPECT_EQ(readText(foreign / "frames" / "holiday.png"), "not a frame");
  EXPECT_FALSE(fs::exists(foreign / ".zarvex-run"));
}

// --log-level leaves the lower levels out of log.txt; a second run into the same folder replaces
// what the first wrote.
TEST_F(CommandLine, RunKeepsToItsLogLevelAndReplacesItsOwnOutFolder) {
  const struct {
    const char* level;
    bool infoLines;
  } cases[] = {{"", true}, {"--log-level warning", false}, {"--log-level info", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    // The last --out wins, as scripts/run relies on.
    const Ran ran = run(ZARVEX_BINARY, "run short --seconds 1 --record none --out other --out same " +
                                           std::string(c.level));
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string log = readText(folder_.path() / "same" / "log.txt");
    EXPECT_EQ(log.find("[info]") != std::string::npos, c.infoLines) << log;
  }
  EXPECT_FALSE(fs::exists(folder_.path() / "other"));
}

}  // namespace
