#pragma once
// The one line a benchmark prints per figure it measures, after its run, for scripts/bench to
// collect (with awk, so the form stays plain words separated by single spaces):
//
//   figure <number> <name> <value> <unit> <op> <goal> <description...>
//
// number: the figure's number in the performance table (1 to 12); name: one word, the row's key
// in out/bench.json; value: a plain decimal; unit: one word ("percent", "ratio", "ms",
// "allocations", "frames", "fps", "MiB", "requests"); op: "<=" or "record" (a figure kept for
// the record, with no goal); goal: the bound, or "-" with "record"; description: the rest of
// the line.

#include <cstdio>

namespace bench {

inline void printFigure(int number, const char* name, double value, const char* unit,
                        const char* op, const char* goal, const char* description) {
  std::printf("figure %d %s %.4f %s %s %s %s\n", number, name, value, unit, op, goal,
              description);
  std::fflush(stdout);
}

}  // namespace bench
