// Text on Windows: names, UTF-8 in, UTF-16 to the system and back, and the
// long names that only open with "\\?\" before them (Wine opens long names
// without it, so only these rows tell a name that would not open on Windows);
// and the system's words for an error.
#include "os/windows/unicode.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "os/file.h"

#include <optional>
#include <ostream>
#include <string>

namespace {

using marrowick::windows::SystemPath;
using marrowick::windows::Utf16;
using marrowick::windows::Utf8;
using namespace std::string_literals;

// One row of the conversion table. An empty utf16 optional is a refusal, which differs from an
// empty string: the Empty row expects a value of length 0.
struct NameCase {
  std::string name;
  std::string utf8;
  std::optional<std::wstring> utf16;  // nothing: refused
  friend void PrintTo(const NameCase& row, std::ostream* out) { *out << row.name; }
};

class Utf16Test : public testing::TestWithParam<NameCase> {};

TEST_P(Utf16Test, ConvertsUtf8AndRefusesAnythingElse) {
  const NameCase& row = GetParam();
  EXPECT_EQ(Utf16(row.utf8), row.utf16);
  // Only an accepted name has a value to dereference. Converting it back must give the same bytes,
  // so two different UTF-8 names can't turn into one UTF-16 name.
  if (row.utf16) {
    EXPECT_EQ(Utf8(*row.utf16), row.utf8);  // and back
  }
}

// OutsideTheBasicPlane is U+1F3E0: less 0x10000 that is 0xF3E0, whose top ten bits give 0xD83C and
// low ten 0xDFE0. EmbeddedNul needs the s suffix, since a plain literal would end at the NUL and
// leave the acceptable name "real.srb".
INSTANTIATE_TEST_SUITE_P(
    Names, Utf16Test,
    testing::Values(NameCase{"Ascii", "rooms.srb", L"rooms.srb"}, NameCase{"Empty", "", L""},
                    NameCase{"Cyrillic", "\xD0\x9A\xD0\xBE\xD0\xBC.srb", L"\x041A\x043E\x043C.srb"},
                    NameCase{"OutsideTheBasicPlane", "\xF0\x9F\x8F\xA0", L"\xD83C\xDFE0"},
                    NameCase{"Latin1Byte", "caf\xE9.srb", std::nullopt},
                    NameCase{"EncodedSurrogate", "a\xED\xA0\x80", std::nullopt},
                    NameCase{"Overlong", "\xC0\xAF", std::nullopt},
                    NameCase{"CutShort", "\xD0", std::nullopt},
                    NameCase{"EmbeddedNul", "real.srb\0x"s, std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct SurrogateCase {
  std::string name;
  std::wstring utf16;
  std::string utf8;
  friend void PrintTo(const SurrogateCase& row, std::ostream* out) { *out << row.name; }
};

class LoneSurrogateTest : public testing::TestWithParam<SurrogateCase> {};

// A name UTF-8 can't spell is still shown, and opens nothing.
TEST_P(LoneSurrogateTest, GetsBytesThatUtf16Refuses) {
  // Each lone surrogate becomes three bytes by the usual UTF-8 bit pattern, 0xD800 giving ED A0
  // 80. In PairReversed the low half comes first, so the two don't combine and give six bytes.
  EXPECT_EQ(Utf8(GetParam().utf16), GetParam().utf8);
  EXPECT_EQ(Utf16(GetParam().utf8), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Names, LoneSurrogateTest,
                         testing::Values(SurrogateCase{"High", L"a\xD800", "a\xED\xA0\x80"},
                                         SurrogateCase{"Low", L"\xDC00z", "\xED\xB0\x80z"},
                                         SurrogateCase{"PairReversed", L"\xDC00\xD800",
                                                       "\xED\xB0\x80\xED\xA0\x80"}),
                         [](const auto& info) { return info.param.name; });

// On success the call returns the length without the closing null, which is the count the string
// constructor takes.
std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH * 4];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 4, folder);
  return {folder, length};
}

struct PathCase {
  std::string name;
  std::string path;
  std::wstring system;  // what SystemPath gives
  friend void PrintTo(const PathCase& row, std::ostream* out) { *out << row.name; }
};

class SystemPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(SystemPathTest, LongNamesAreFullAndLiteral) {
  // SystemPath returns an optional, so a refusal equals no row's string and fails here too.
  EXPECT_EQ(SystemPath(GetParam().path), GetParam().system);
}

// Reads the current folder while the rows are built, so LongRelative holds only if the folder is
// still the same when the test runs.
std::vector<PathCase> PathCases() {
  // 100 characters a folder: three make a name longer than MAX_PATH.
  const std::string a(100, 'a');
  const std::wstring wa(100, L'a');
  const std::string deep = a + "\\" + a + "\\" + a + "\\r.srb";
  const std::wstring wdeep = wa + L"\\" + wa + L"\\" + wa + L"\\r.srb";
  // With MAX_PATH at 260 this is 3 + 245 = 248 characters, the longest name left as it is. One
  // more "b" makes 249 and brings the prefix.
  const std::string shallow = "C:\\" + std::string(MAX_PATH - 12 - 3, 'b');
  std::wstring folder = CurrentFolder();
  // A drive's root, such as C:\, already ends in a backslash, and a second one would spoil the
  // expected name.
  if (!folder.ends_with(L'\\')) {
    folder += L'\\';
  }
  // Windows takes what follows "\\?\" literally, so slashes and ".." must be resolved before the
  // prefix goes on, while short names keep both. A share's two leading backslashes give way to
  // UNC\, and a name already literal gets no second prefix.
  return {
      {"ShortAsItIs", "C:/rooms/../r.srb", L"C:/rooms/../r.srb"},
      {"ShortRelativeAsItIs", "r.srb", L"r.srb"},
      {"UpToTheLimitAsItIs", shallow, std::wstring(shallow.begin(), shallow.end())},
      {"OneOverTheLimitMadeLiteral", shallow + "b",
       L"\\\\?\\C:\\" + std::wstring(MAX_PATH - 12 - 2, L'b')},
      {"LongAbsolute", "C:\\" + deep, L"\\\\?\\C:\\" + wdeep},
      {"LongWithSlashes", "C:/" + a + "/" + a + "/" + a + "/r.srb", L"\\\\?\\C:\\" + wdeep},
      {"LongWithDotDot", "C:\\x\\..\\" + deep, L"\\\\?\\C:\\" + wdeep},
      {"LongRelative", deep, L"\\\\?\\" + folder + wdeep},
      {"LongOnAShare", "\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + wdeep},
      {"LongLiteralAsItIs", "\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + wdeep},
      {"LongCyrillic", "C:\\" + deep + "\xD0\x9A", L"\\\\?\\C:\\" + wdeep + L"\x041A"},
  };
}

INSTANTIATE_TEST_SUITE_P(Paths, SystemPathTest, testing::ValuesIn(PathCases()),
                         [](const auto& info) { return info.param.name; });

TEST(SystemPathTest, RefusesWhatIsNoName) {
  EXPECT_EQ(SystemPath("caf\xE9"), std::nullopt);
  // The bad byte comes after 303 good ones, so the long-name route must refuse it as well.
  EXPECT_EQ(SystemPath("C:\\" + std::string(300, 'a') + "\xE9"), std::nullopt);
}

// Fit to go inside a message, as strerror's words do.
TEST(ErrorTextTest, IsTheSystemsWordsWithoutTheFullStopOrLineEnd) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NO_DATA}) {
    const std::string text = marrowick::ErrorText(static_cast<int>(code));
    EXPECT_GT(text.size(), 5u) << code;
    // The search starts at the last character, so full stops inside the text are allowed. For an
    // empty text the start wraps round and nothing is found, which leaves the size check above to
    // catch it.
    EXPECT_EQ(text.find_first_of(".\r\n", text.size() - 1), std::string::npos) << text;
  }
  // A code the system has no words for still gives a text with its number in it.
  EXPECT_EQ(marrowick::ErrorText(123456), "Unknown error 123456");
}

}  // namespace
