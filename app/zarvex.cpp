// zarvex: the project's program. `zarvex <command> [options]`; `zarvex --help` lists the
// commands, `zarvex <command> --help` explains one.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command.h"
#include "content/tools/command_line.h"

namespace {

// The table is built on the first call, so commands can register during static initialisation,
// whichever source file is initialised first.
std::vector<Command>& commands() {
  static std::vector<Command> table;
  return table;
}

std::string commandList() {
  // Sorts a copy, since the table itself stays in registration order.
  std::vector<Command> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  std::string text = "\ncommands:\n";
  for (const Command& c : sorted) {
    char line[160];
    // The precision arguments bound both texts by their size, so neither needs a terminating null.
    std::snprintf(line, sizeof line, "  %-8.*s %.*s\n", static_cast<int>(c.name.size()),
                  c.name.data(), static_cast<int>(c.summary.size()), c.summary.data());
    text += line;
  }
  return text + "\n`zarvex <command> --help` explains a command.\n";
}

}  // namespace

// The constant result lets a registration serve as the initialiser of a static variable.
bool registerCommand(const Command& command) {
  commands().push_back(command);
  return true;
}

int main(int argc, char** argv) {
  auto app = cli::makeApp("zarvex", "The Zarvex VR experience on a simulated phone, and its tools.",
                          "zarvex <command> [options]");
  // The list is put together here, so it shows only commands registered by now.
  app->footer(commandList());
  // Everything from the command's name on is the command's own.
  app->prefix_command();
  if (auto code = cli::run(*app, argc, argv)) return *code;
  const std::vector<std::string> rest = app->remaining();
  if (rest.empty()) return cli::refuse("zarvex", "a command is needed (run, sign, ...)");
  if (rest[0] == "help") {
    std::fputs(app->help().c_str(), stdout);
    return 0;
  }
  // These views point into `rest`, which outlives the command's run.
  const std::vector<std::string_view> args(rest.begin() + 1, rest.end());
  // If two commands share a name, the one registered first runs.
  for (const Command& c : commands())
    if (c.name == rest[0]) return c.run(args);
  return cli::refuse("zarvex", "unknown command \"" + rest[0] + "\"");
}
