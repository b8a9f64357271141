// The program's arguments as the rest of the program takes names (os/file.h):
// on Windows, UTF-8 from the system's UTF-16 command line, since argv holds
// them in the ANSI code page, which can't spell every file name; elsewhere
// argv's bytes as they are.
#pragma once

#include <string>
#include <vector>

namespace marrowick {

// argv[0] first, as in argv.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace marrowick
