// zarvex: the project's program. `zarvex <command> [options]`; `zarvex --help` lists the
// commands, `zarvex <command> --help` explains one.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command.h"
#include "zarvex_version.h"

namespace {

std::vector<Command>& commands() {
  static std::vector<Command> table;
  return table;
}

void printHelp(std::FILE* out) {
  std::fprintf(out, "usage: zarvex <command> [options]\n\ncommands:\n");
  std::vector<Command> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  for (const Command& c : sorted)
    std::fprintf(out, "  %-8.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
  std::fprintf(out, "\n`zarvex <command> --help` explains a command; `zarvex --version` prints the version.\n");
}

}  // namespace

bool registerCommand(const Command& command) {
  commands().push_back(command);
  return true;
}

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    printHelp(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp(stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("zarvex %.*s\n", static_cast<int>(kZarvexVersion.size()), kZarvexVersion.data());
    return 0;
  }
  for (const Command& c : commands()) {
    if (c.name == args[0]) return c.run(std::span<const std::string_view>(args).subspan(1));
  }
  std::fprintf(stderr, "zarvex: unknown command \"%.*s\"\n", static_cast<int>(args[0].size()),
               args[0].data());
  printHelp(stderr);
  return 2;
}
