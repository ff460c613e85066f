#pragma once
// The command line of every program of the project, on CLI11: one help layout (usage, what the
// program does, the options, then the rest of its text), `--help` and `--version` on each, and
// one style for bad arguments: "PROGRAM: what is wrong" and a pointer to --help on stderr, exit
// status 2.
//
//   auto app = cli::makeApp("zarvex sign", "Prints the Authorization header ...");
//   app->add_option("--verb", verb, "GET, POST or PUT, as sent")->required();
//   if (auto code = cli::run(*app, args)) return *code;
//   ... go on with what was parsed ...

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// The exit status of a refused command line.
inline constexpr int kBadArguments = 2;

// An app for `program` (as the user types it, "zarvex run") with `description` under the usage
// line, `--help` (-h) and `--version` (printing "PROGRAM VERSION", the project's version). An
// option given twice takes the last value, unless the program's option_defaults() say otherwise.
// `usage` replaces the usage line CLI11 would make from the options ("zarvex <command> ...").
std::unique_ptr<CLI::App> makeApp(std::string program, std::string description,
                                  std::string usage = {});

// What parsing a command line came to.
struct Outcome {
  // None: the program goes on with what was parsed. Otherwise the program ends with it: 0 after
  // --help or --version, kBadArguments for a refused command line.
  std::optional<int> exitCode;
  // The text for stdout (the help, the version), when the exit code is 0.
  std::string output;
  // Why the command line was refused, in one line without the program's name.
  std::string error;
};

// Parses `args` (without the program's name) into the options bound to `app`; prints nothing.
Outcome parse(CLI::App& app, std::span<const std::string_view> args);

// The refusal of a command line, as every program prints it ("PROGRAM: MESSAGE" and the pointer
// to --help, on stderr); returns kBadArguments.
int refuse(std::string_view program, std::string_view message);

// parse(), printing what it came to: the help or the version on stdout, a refusal on stderr.
// None when the program goes on.
std::optional<int> run(CLI::App& app, std::span<const std::string_view> args);
std::optional<int> run(CLI::App& app, int argc, char** argv);

// A check for add_option()->check(): the value is a number above 0 (finite).
CLI::Validator positiveNumber();

}  // namespace cli
