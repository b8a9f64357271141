// Linked into every Windows test program: standard output in binary mode from
// the start, so that GoogleTest's test listing ends its lines with \n alone.
// In text mode they end with \r\n, which gtest_discover_tests takes as part of
// each name.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

[[maybe_unused]] const int kBinaryStdout = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
