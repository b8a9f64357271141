/*
 * Copies the first argc entries of argv into owned strings, bytes unchanged.
 */
#include "os/command_line.h"

namespace marrowick {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return {argv, argv + argc};
}

}  // namespace marrowick
