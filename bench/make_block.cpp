// make_block ROOMS FILE: writes a room-name block of ROOMS random rooms, for
// benchmarks. Names are 0 to 9 letters; a fixed seed keeps runs comparable.
#include <cstdio>
#include <cstdlib>

#include "support/test_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_block ROOMS FILE\n");
    return 2;
  }
  if (!testing_support::WriteRandomBlock(argv[2], std::strtoull(argv[1], nullptr, 10))) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
