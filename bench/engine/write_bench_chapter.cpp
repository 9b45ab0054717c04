// Writes the load benchmarks' 5,000-command chapter to a file, so that whole programs can be
// timed on it: narrio-bench-chapter OUT, then e.g. hyperfine 'narrio-data check OUT'.

#include <iostream>

#include "bench/engine/five_thousand_commands.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: narrio-bench-chapter OUT\n";
    return 2;
  }
  if (!platform::WriteFileAtomic(argv[1], bench_chapter::FiveThousandCommands())) {
    std::cerr << "narrio-bench-chapter: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
