#pragma once
// The start of every benchmark program's main(): Google Benchmark's arguments read, every
// benchmark run, the library shut down; the program then prints the figures it exists for.

#include <benchmark/benchmark.h>

namespace bench {

// False, with the library's message printed, when an argument was not one of its own.
inline bool runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

}  // namespace bench
