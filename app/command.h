#pragma once
// The subcommands of `zarvex <command> [options]`. Each app/command_*.cpp registers one while
// the program starts; zarvex.cpp dispatches to it.

#include <span>
#include <string_view>

struct Command {
  std::string_view name;
  // One line for `zarvex --help`.
  std::string_view summary;
  // Gets the arguments after the command's name; returns the exit code (0 done, 1 failed,
  // 2 bad arguments).
  int (*run)(std::span<const std::string_view> args);
};

// Adds `command` to the table; returns true so it can initialize a namespace-scope constant.
bool registerCommand(const Command& command);
