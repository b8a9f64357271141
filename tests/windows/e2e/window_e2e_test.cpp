// The marrowick window under Wine, driven from another process.
//
// window_e2e_test --marrowick=PATH --wine=LOADER [--dpi=N] [--shots=DIR]
//                 [--slow-share=DIR] [--measure]
// PATH and DIR may be Unix paths (seen through drive Z:); LOADER is the Unix
// path of the Wine loader for PATH's bitness, for the launches under prlimit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "outside.h"
#include "text/codepage.h"
#include "win32/cell_text.h"
#include "win32/stored_form.h"

namespace e2e {
namespace {

using marrowick::win32::StoredForm;
// kStoredTForm1, the layout the program is built with.
#include "unit1_layout.inc"

using namespace std::chrono_literals;

const std::wstring default_path = L"C:\\DORV.srb";
const std::wstring fixtures = L"C:\\marrowick-e2e";

std::wstring fixture(const wchar_t* name) {
  return fixtures + L"\\" + name;
}

// The face of the font selected into `dc`.
std::wstring face_of(HDC dc) {
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  return face;
}

std::vector<std::wstring> sorted_lines(const std::vector<Room>& rooms) {
  std::vector<std::wstring> lines;
  for (const Room& room : rooms)
    lines.push_back(room_line(room));
  std::sort(lines.begin(), lines.end(), [](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  });
  return lines;
}

// Three rooms stored out of order.
const std::vector<Room> three_rooms = {{12, "Hall"}, {3, "Cellar"}, {7, "Attic"}};

// A large block of unique lower-case names, rooms 10 to 99: its sorted
// order is the same by bytes and case-insensitively.
struct LargeBlock {
  std::string bytes;
  std::wstring first, last;
};
constexpr unsigned long long kLargeNames = 5429503678976ULL;  // 26^9
// Room `i` of a large block: its name is the base-26 digits of a code, the
// first letter the most significant.
std::uint8_t large_number(int i) {
  return static_cast<std::uint8_t>(10 + i % 90);
}
unsigned long long large_code(int i) {
  // Multiplying by a number prime to 26 permutes the names: no two alike.
  return (static_cast<unsigned long long>(i) * 7919ULL + 12345ULL) % kLargeNames;
}
void large_name(unsigned long long code, char* name) {
  for (int k = 8; k >= 0; --k, code /= 26)
    name[k] = static_cast<char>('a' + code % 26);
}
LargeBlock large_block(int rooms) {
  // Written straight into the block: millions of rooms as Room values would
  // take far more memory than the block.
  LargeBlock block;
  block.bytes = encode_block({});
  block.bytes.pop_back();  // the closing byte goes after the rooms
  block.bytes.reserve(block.bytes.size() + static_cast<std::size_t>(rooms) * 10 + 1);
  Room first{255, "~"}, last{0, ""};
  auto less = [](const Room& a, const Room& b) {
    return std::tie(a.number, a.name) < std::tie(b.number, b.name);
  };
  Room room;
  room.name.assign(9, 'a');
  for (int i = 0; i < rooms; ++i) {
    large_name(large_code(i), room.name.data());
    room.number = large_number(i);
    block.bytes += static_cast<char>(room.number);
    for (char c : room.name)
      block.bytes += static_cast<char>(c ^ 0xFF);
    if (less(room, first))
      first = room;
    if (less(last, room))
      last = room;
  }
  block.bytes += '\x1A';
  block.first = room_line(first);
  block.last = room_line(last);
  return block;
}

// The lines of large_block(rooms) in sorted order, each as its number and
// its name's code in one key: eight bytes a line where the lines themselves
// would take gigabytes.
std::vector<unsigned long long> large_block_order(int rooms) {
  std::vector<unsigned long long> keys(static_cast<std::size_t>(rooms));
  for (int i = 0; i < rooms; ++i)
    keys[i] = large_number(i) * kLargeNames + large_code(i);
  std::sort(keys.begin(), keys.end());
  return keys;
}
constexpr std::size_t kLargeLineChars = 18;  // "Room NN: " and nine letters
void large_line(unsigned long long key, wchar_t* out) {
  char narrow[kLargeLineChars + 1];
  std::snprintf(narrow, sizeof narrow, "Room %.2u: ", static_cast<unsigned>(key / kLargeNames));
  large_name(key % kLargeNames, narrow + 9);
  std::copy(narrow, narrow + kLargeLineChars, out);
}
std::wstring large_line(unsigned long long key) {
  std::wstring line(kLargeLineChars, L'\0');
  large_line(key, line.data());
  return line;
}

const LargeBlock& million_rooms() {
  static const LargeBlock block = large_block(1'000'000);
  return block;
}

// The window scales every place and size by one ratio, its font's text
// height over 14 (the layout's own at 96 dpi), and not by the density
// itself: the text height it must have used, read back from the client
// width (305 at 96 dpi).
int text_height_seen(HWND form) {
  RECT client{};
  GetClientRect(form, &client);
  return static_cast<int>(client.right * 14.0 / 305 + 0.5);
}
int scaled(int at96, int text_height) {
  return MulDiv(at96, text_height, 14);
}
// Each edge is scaled on its own: a size may be a pixel off its own scaling.
int slack() {
  return options().dpi == 96 ? 0 : 1;
}

class Fresh : public testing::Test {
 protected:
  void SetUp() override { DeleteFileW(default_path.c_str()); }
  void TearDown() override { DeleteFileW(default_path.c_str()); }
};

// --- The windows' shape ------------------------------------------------

using Shape = Fresh;

TEST_F(Shape, TheProgramHasTwoTopLevelWindowsTheMainOneOwnedAndAToolWindow) {
  Marrowick app;
  ASSERT_NE(app.application(), nullptr) << "no visible TApplication window";
  EXPECT_EQ(window_text(app.application()), L"Marrowick");
  RECT taskbar_owner{};
  GetWindowRect(app.application(), &taskbar_owner);
  EXPECT_EQ(taskbar_owner.right - taskbar_owner.left, 0);
  EXPECT_EQ(taskbar_owner.bottom - taskbar_owner.top, 0);

  EXPECT_EQ(class_name(app.form()), L"TForm1");
  EXPECT_EQ(window_text(app.form()), L"Tessaloam | rooms@example.org");
  EXPECT_EQ(GetWindow(app.form(), GW_OWNER), app.application());
  const auto ex_style = GetWindowLongPtrW(app.form(), GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex_style & WS_EX_ACCEPTFILES);
  const auto style = GetWindowLongPtrW(app.form(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
}

// The task-bar entry's Minimise and Restore, as the task bar sends them to
// the window that owns the entry: the main window goes and comes back with
// it; Close on the entry ends the program.
TEST_F(Shape, TheTaskBarEntryMinimisesRestoresAndClosesTheProgram) {
  Marrowick app;
  ASSERT_TRUE(IsWindowVisible(app.form()));
  SendMessageW(app.application(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(
      wait_until([&] { return IsIconic(app.application()) && !IsWindowVisible(app.form()); }, 10s))
      << "the main window stayed up";
  SendMessageW(app.application(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(wait_until([&] { return IsWindowVisible(app.form()) != FALSE; }, 10s))
      << "the main window did not come back";
  PostMessageW(app.application(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(wait_until([&] { return !app.running(); }, 20s)) << "the program did not end";
}

// The starter's show command: 3 opens the window maximised with its controls
// where they were, 7 starts the program minimised to its task-bar entry.
TEST_F(Shape, StartedMaximisedTheControlsKeepTheirPlaces) {
  Marrowick app(SW_SHOWMAXIMIZED);
  EXPECT_TRUE(wait_until([&] { return IsZoomed(app.form()) != FALSE; }, 10s)) << "not maximised";
  RECT client{};
  GetClientRect(app.form(), &client);
  RECT list{};
  GetWindowRect(app.list(), &list);
  const int list_width = list.right - list.left;
  EXPECT_LT(list_width, client.right) << "the list grew with the window";
  // The list's stored width is 305: the text height the window scaled by.
  const int text_height = static_cast<int>(list_width * 14.0 / 305 + 0.5);
  RECT button{};
  GetWindowRect(app.button(), &button);
  MapWindowPoints(nullptr, app.form(), reinterpret_cast<POINT*>(&button), 2);
  EXPECT_NEAR(button.left, scaled(200, text_height), slack());
  EXPECT_NEAR(button.top, scaled(264, text_height), slack());
}

TEST_F(Shape, StartedMinimisedTheProgramWaitsOnItsTaskBarEntry) {
  Marrowick app(SW_SHOWMINNOACTIVE);
  EXPECT_TRUE(wait_until([&] { return IsIconic(app.application()) != FALSE; }, 10s));
  EXPECT_FALSE(IsWindowVisible(app.form()));
  SendMessageW(app.application(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(wait_until([&] { return IsWindowVisible(app.form()) != FALSE; }, 10s))
      << "the main window did not come back";
}

TEST_F(Shape, TheFrameStaysInPlaceAndTheClientAreaScalesWithTheDensity) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, options().dpi) << "the prefix is not at the density the runner asked for";
  Marrowick app;
  RECT frame{}, client{};
  GetWindowRect(app.form(), &frame);
  GetClientRect(app.form(), &client);
  EXPECT_EQ(frame.left, 194);
  EXPECT_EQ(frame.top, 118);
  const int text_height = text_height_seen(app.form());
  if (dpi == 96) {
    EXPECT_EQ(text_height, 14);
  } else {
    // Near the density's own ratio: within a tenth.
    EXPECT_NEAR(text_height, 14.0 * dpi / 96, 1.4 * dpi / 96);
  }
  EXPECT_NEAR(client.right, scaled(305, text_height), slack());
  EXPECT_NEAR(client.bottom, scaled(289, text_height), slack());
}

struct Child {
  const char* row;
  int id;
  const wchar_t* cls;
  const wchar_t* text;
  RECT at96;  // left, top, right, bottom in the main window's client area
};

class Children : public testing::TestWithParam<Child> {
 protected:
  static void SetUpTestSuite() {
    DeleteFileW(default_path.c_str());
    app_ = new Marrowick;
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static Marrowick* app_;
};
Marrowick* Children::app_ = nullptr;

TEST_P(Children, HaveTheirClassTextAndPlace) {
  const Child& child = GetParam();
  HWND hwnd = GetDlgItem(app_->form(), child.id);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(class_name(hwnd), child.cls);
  EXPECT_EQ(window_text(hwnd), child.text);
  const RECT at = rect_in_parent(hwnd);
  const int text_height = text_height_seen(app_->form());
  EXPECT_NEAR(at.left, scaled(child.at96.left, text_height), slack());
  EXPECT_NEAR(at.top, scaled(child.at96.top, text_height), slack());
  EXPECT_NEAR(at.right, scaled(child.at96.right, text_height), slack());
  // The edit box's height follows its font: only its top is placed.
  if (child.id != 2) {
    EXPECT_NEAR(at.bottom, scaled(child.at96.bottom, text_height), slack());
  }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, Children,
    testing::Values(Child{"Button1", 1, L"Button", L"Read room names", {200, 264, 305, 285}},
                    Child{"Edit2", 2, L"Edit", L"C:\\DORV.srb", {0, 264, 193, 286}},
                    Child{"ListBox1", 3, L"SysListView32", L"Rooms", {0, 0, 305, 257}}),
    [](const testing::TestParamInfo<Child>& info) { return std::string(info.param.row); });

TEST_F(Shape, TheListIsAVirtualSingleSelectionReportWithoutHeader) {
  Marrowick app;
  const auto style = GetWindowLongPtrW(app.list(), GWL_STYLE);
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
  EXPECT_TRUE(style & LVS_OWNERDATA);
  EXPECT_TRUE(style & LVS_NOCOLUMNHEADER);
  EXPECT_TRUE(style & LVS_SINGLESEL);
}

// A row is the text cell of the list's font (window_rules/scaling.h), 14 px
// for its 11 px at 96 dpi, not the list view's own 13: the list answers for
// it while the system is still making the list. At other densities the cell
// is not the 96 dpi one scaled (each of ascent and descent is rounded up), so
// only the rows' even pitch is tried there.
TEST_F(Shape, TheListsRowsAreTheTextCellOfItsFont) {
  write_file(default_path, encode_block({{1, "AAAAAAAA|"}, {2, "BBBB|"}}));
  Marrowick app;
  app.read();
  ASSERT_EQ(app.count(), 2);
  const RECT first = app.row_on_screen(0);
  const RECT second = app.row_on_screen(1);
  const int height = first.bottom - first.top;
  EXPECT_EQ(second.top - first.top, height);
  EXPECT_GT(height, 0);
  if (options().dpi == 96) {
    EXPECT_EQ(height, 14);
  }
}

// Every byte a name can hold draws with the list's font: a glyph of its own,
// not the font's missing-glyph box, as wide as a letter, so that every line
// keeps its columns; where the font draws one wider or narrower, the program
// draws it by the same face fitted to a letter's width. Tried at the size the
// list's font has in the window at this density, and at every size from 8 to
// 48 pixels, as font releases differ in which glyph misses at which size. A
// font handle means nothing in another process, so the fonts are made here as
// the program makes them, from the stored layout, in the same prefix; the
// characters are the program's drawing rule over the system's code page
// converter, and the fonts it draws them with.
TEST_F(Shape, EveryByteIsDrawnByTheListFont) {
  const marrowick::win32::StoredControl& list = kStoredTForm1.Control("ListBox1");
  const std::string family = list.font_family;
  std::wstring drawn;
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t c = 0;
    MultiByteToWideChar(1252, 0, &byte, 1, &c, 1);
    drawn += static_cast<wchar_t>(marrowick::DrawnChar(static_cast<char16_t>(c)));
  }
  std::vector<int> sizes;
  {
    const Marrowick app;
    sizes.push_back(scaled(list.font_height, text_height_seen(app.form())));
  }
  for (int size = 8; size <= 48; ++size)
    sizes.push_back(size);
  std::vector<std::string> wrong;
  const HDC dc = CreateCompatibleDC(nullptr);
  for (const int size : sizes) {
    const HFONT font = CreateFontW(-size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE,
                                   std::wstring(family.begin(), family.end()).c_str());
    const HGDIOBJ old = SelectObject(dc, font);
    INT letter = 0;
    GetCharWidth32W(dc, L'A', L'A', &letter);
    const std::wstring face = face_of(dc);
    {
      const marrowick::win32::CellText cells(font, drawn);
      for (int b = 1; b < 256; ++b) {
        const wchar_t c = drawn[b - 1];
        SelectObject(dc, cells.FontOf(c));
        WORD glyph = 0;
        INT width = 0;
        GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
        GetCharWidth32W(dc, c, c, &width);
        const char* fault = glyph == 0xFFFF       ? "has no glyph"
                            : face_of(dc) != face ? "is drawn in another face"
                            : width != letter     ? "is not as wide as a letter"
                                                  : nullptr;
        if (fault != nullptr) {
          char name[80];
          std::snprintf(name, sizeof name, "at %d px: 0x%02X (U+%04X) %s", size, b,
                        static_cast<unsigned>(c), fault);
          wrong.emplace_back(name);
        }
      }
      SelectObject(dc, old);
    }
    DeleteObject(font);
  }
  DeleteDC(dc);
  std::string all;
  for (const std::string& one : wrong)
    all += one + "; ";
  EXPECT_TRUE(wrong.empty()) << "in " << family << ": " << all;
}

// Every line keeps its columns on the screen: a name of control codes and the
// bytes the code page leaves undefined, each drawn as a picture, ends in the
// same column as a name of as many letters. Read from the pixels: the last
// column with ink in each row, the list's own colour around.
TEST_F(Shape, ControlCodesKeepEveryLinesColumns) {
  std::string odd;
  for (int b = 0x01; b < 0x20; ++b)
    odd += static_cast<char>(b);
  odd += "\x7F\x81\x8D\x8F\x90\x9D\xAD";
  std::vector<Room> rooms = {{1, "AAAAAAAA|"}};
  for (std::size_t at = 0; at < odd.size(); at += 8) {
    std::string name = odd.substr(at, 8);
    name.resize(8, 'A');
    rooms.push_back({static_cast<std::uint8_t>(rooms.size() + 1), name + "|"});
  }
  write_file(default_path, encode_block(rooms));
  Marrowick app;
  app.read();
  ASSERT_EQ(app.count(), static_cast<int>(rooms.size()));
  RedrawWindow(app.form(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  std::this_thread::sleep_for(500ms);  // for the X server to show it
  const auto last_ink = [&](int row) {
    const RECT cell = app.row_on_screen(row);
    const std::vector<COLORREF> pixels = screen_pixels(cell);
    const int width = cell.right - cell.left;
    const int height = cell.bottom - cell.top;
    if (pixels.empty() || width < 4 || height < 4)
      return -1;
    // Inside the focus rectangle's line, should there be one.
    const COLORREF background = pixels[(height / 2) * width + width - 2];
    for (int x = width - 2; x > 0; --x)
      for (int y = 1; y < height - 1; ++y)
        if (pixels[y * width + x] != background)
          return x;
    return -1;
  };
  std::vector<int> ends;
  for (int row = 0; row < app.count(); ++row) {
    wchar_t number[16];
    std::swprintf(number, 16, L"Room %.2d: ", row + 1);
    ASSERT_EQ(app.line(row).rfind(number, 0), 0u) << "row " << row << ": " << app.line(row).size();
    ends.push_back(last_ink(row));
  }
  ASSERT_GT(ends[0], 0) << "no ink in the row of letters";
  for (std::size_t row = 1; row < ends.size(); ++row)
    EXPECT_EQ(ends[row], ends[0]) << "room " << static_cast<int>(rooms[row].number)
                                  << "'s line ends elsewhere";
}

// --- Reading ------------------------------------------------------------

using Reading = Fresh;

TEST_F(Reading, AMissingDefaultFileIsReportedOverTheWindowAndTheFocusComesBack) {
  Marrowick app;
  ASSERT_TRUE(wait_until([&] { return app.focus() == app.button(); }, 10s))
      << "the focus is not on Button1 at start";
  auto box = app.space_expecting_box();
  ASSERT_TRUE(box) << "Space on Button1 showed no box";
  EXPECT_EQ(box->caption, L"Marrowick");
  EXPECT_EQ(box->text, L"Cannot open file C:\\DORV.srb.");
  EXPECT_EQ(box->owner, app.form());
  ASSERT_NE(box->ok, nullptr);
  EXPECT_FALSE(box->has_other_buttons);
  ASSERT_TRUE(press_ok(*box));
  EXPECT_TRUE(wait_until([&] { return app.focus() == app.button(); }, 10s))
      << "the focus is not back on Button1";
  EXPECT_EQ(app.count(), 0);
}

TEST_F(Reading, AnEmptyPathIsReportedWithNothingAdded) {
  Marrowick app;
  app.set_path(L"");
  auto box = app.click_expecting_box();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, L"Cannot open file ");
  ASSERT_TRUE(press_ok(*box));
  EXPECT_EQ(app.count(), 0);
}

TEST_F(Reading, TheDefaultFileIsListedSortedAndReadingItAgainListsItOnce) {
  write_file(default_path, encode_block(three_rooms));
  Marrowick app;
  ASSERT_EQ(app.focus(), app.button());
  const HWND space_target = app.focus();
  PostMessageW(space_target, WM_KEYDOWN, VK_SPACE, 0x00390001);
  PostMessageW(space_target, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
  ASSERT_TRUE(app.wait_for_count(3, 30s)) << "lines: " << app.count();
  const std::vector<std::wstring> expected = {L"Room 03: Cellar", L"Room 07: Attic",
                                              L"Room 12: Hall"};
  EXPECT_EQ(app.lines(), expected);
  app.read();
  EXPECT_EQ(app.lines(), expected);
  EXPECT_FALSE(app.wait_for_box(0ms));
}

struct BlockCase {
  const char* row;
  std::vector<Room> rooms;
  std::vector<std::wstring> lines;
};

class Listing : public Fresh, public testing::WithParamInterface<BlockCase> {};

TEST_P(Listing, ShowsOneSortedLinePerRoom) {
  write_file(fixture(L"block.srb"), encode_block(GetParam().rooms));
  Marrowick app;
  app.set_path(fixture(L"block.srb"));
  app.read();
  EXPECT_EQ(app.lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, Listing,
    testing::Values(BlockCase{"StoredOutOfOrder",
                              three_rooms,
                              {L"Room 03: Cellar", L"Room 07: Attic", L"Room 12: Hall"}},
                    BlockCase{"CaseIgnored",
                              {{5, "cherry"}, {5, "Banana"}, {5, "apple"}},
                              {L"Room 05: apple", L"Room 05: Banana", L"Room 05: cherry"}},
                    // Filler bytes end a name early; names are code page 1252.
                    BlockCase{"FillersAndCodePage",
                              {{9, "ninechars"}, {2, ""}, {1, "Caf\xE9"}},
                              {L"Room 01: Caf\u00E9", L"Room 02: ", L"Room 09: ninechars"}}),
    [](const testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.row); });

// The sample block the README offers a newcomer lists as it says, as on Linux.
TEST_F(Reading, TheSampleBlockListsAsTheReadmeShows) {
  Marrowick app;
  app.set_path(L"" MARROWICK_EXAMPLE);
  app.read();
  const std::vector<std::wstring> expected = {
      L"Room 01: Entr\u00E9e", L"Room 03: Kitchen",    L"Room 04: Study",   L"Room 04: study",
      L"Room 07: K\u00FCche",  L"Room 09: Ballroom",   L"Room 120: Belfry", L"Room 12: Sal\u00F3n",
      L"Room 15: Fa\u00E7ade", L"Room 33: \u0152uvre",
  };
  EXPECT_EQ(app.lines(), expected);
}

TEST_F(Reading, AFileNamedOnTheCommandLineIsReadAtStart) {
  write_file(fixture(L"start.srb"), encode_block(three_rooms));
  Marrowick app({fixture(L"start.srb")});
  EXPECT_EQ(window_text(app.edit()), fixture(L"start.srb"));
  ASSERT_TRUE(app.wait_for_count(3, 30s));
  EXPECT_EQ(app.lines(), sorted_lines(three_rooms));
}

TEST_F(Reading, AFileDroppedOnTheWindowIsRead) {
  write_file(fixture(L"dropped.srb"), encode_block(three_rooms));
  write_file(fixture(L"second.srb"), encode_block({{1, "Unused"}}));
  Marrowick app;
  app.drop({fixture(L"dropped.srb"), fixture(L"second.srb")});
  ASSERT_TRUE(app.wait_for_count(3, 30s)) << "lines: " << app.count();
  EXPECT_EQ(window_text(app.edit()), fixture(L"dropped.srb"));
  EXPECT_EQ(app.lines(), sorted_lines(three_rooms));
}

TEST_F(Reading, AMillionRoomsAreListedInOrder) {
  const LargeBlock& block = million_rooms();
  write_file(fixture(L"million.srb"), block.bytes);
  Marrowick app;
  app.set_path(fixture(L"million.srb"));
  app.read();
  ASSERT_EQ(app.count(), 1'000'000);
  EXPECT_EQ(app.line(0), block.first);
  EXPECT_EQ(app.line(999'999), block.last);
  EXPECT_FALSE(app.wait_for_box(0ms));
}

// How the window answered while a read ran: every 20 ms it is sent WM_NULL
// and asked whether `done` (itself questions to the window), until it is or
// `within_ms` pass; the slowest of those rounds of answers.
struct Answers {
  DWORD took_ms = 0;
  DWORD slowest_ms = 0;
  bool done = false;
};
template <typename Done>
Answers watch_answers(const Marrowick& app, Done done, DWORD within_ms) {
  Answers answers;
  const DWORD start = GetTickCount();
  while (!answers.done && GetTickCount() - start < within_ms) {
    const DWORD asked = GetTickCount();
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(app.form(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) == 0) {
      answers.slowest_ms = std::max<DWORD>(answers.slowest_ms, 5000);
      break;  // answered nothing for 5 s
    }
    answers.done = done();
    answers.slowest_ms = std::max(answers.slowest_ms, GetTickCount() - asked);
    if (!answers.done) {
      std::this_thread::sleep_for(20ms);
    }
  }
  answers.took_ms = GetTickCount() - start;
  return answers;
}

// Ten million rooms take seconds to read and sort: meanwhile the window
// answers the system's messages within a second (one that answers none for
// 5 s is "not responding" and gets a ghost; the read itself takes about 3),
// and afterwards the list scrolls to its last line.
TEST_F(Reading, TenMillionRoomsListWhileTheWindowKeepsAnswering) {
  constexpr int kRooms = 10'000'000;
  LargeBlock block = large_block(kRooms);
  write_file(fixture(L"ten-million.srb"), block.bytes);
  block.bytes.clear();
  Marrowick app;
  app.set_path(fixture(L"ten-million.srb"));
  PostMessageW(app.button(), BM_CLICK, 0, 0);
  const auto listed = [&] { return app.count() == kRooms; };
  const Answers answers = watch_answers(app, listed, 300'000);
  std::printf("ten million rooms: listed after %lu ms; the slowest answer meanwhile %lu ms\n",
              static_cast<unsigned long>(answers.took_ms),
              static_cast<unsigned long>(answers.slowest_ms));
  EXPECT_LT(answers.slowest_ms, 1000u);
  ASSERT_EQ(app.count(), kRooms);
  SendMessageW(app.list(), LVM_ENSUREVISIBLE, kRooms - 1, FALSE);
  EXPECT_GT(SendMessageW(app.list(), LVM_GETTOPINDEX, 0, 0), kRooms - 30);
  EXPECT_EQ(app.line(kRooms - 1), block.last);
  EXPECT_FALSE(app.wait_for_box(0ms));
}

// "Copy all lines" over ten million lines (MARROWICK_E2E_COPY_ROOMS others,
// for measuring): the text takes seconds to build, and the system's own
// hand-over of hundreds of megabytes to the clipboard as long again.
// Throughout, the window answers within a second; then the clipboard holds
// every line in the list's order, each ending in CR LF, and nothing else.
int copy_rooms() {
  const char* rooms = std::getenv("MARROWICK_E2E_COPY_ROOMS");
  return rooms != nullptr && std::atoi(rooms) > 0 ? std::atoi(rooms) : 10'000'000;
}

// Where `text` first differs from the lines of `order`, each with CR LF;
// empty when it is those lines and nothing more.
std::string first_difference(const wchar_t* text, std::size_t size,
                             const std::vector<unsigned long long>& order) {
  constexpr std::size_t kChars = kLargeLineChars + 2;
  wchar_t expected[kChars];
  expected[kLargeLineChars] = L'\r';
  expected[kLargeLineChars + 1] = L'\n';
  std::size_t at = 0;
  for (std::size_t row = 0; row < order.size(); ++row, at += kChars) {
    large_line(order[row], expected);
    if (size - at < kChars || std::wmemcmp(text + at, expected, kChars) != 0) {
      const std::size_t shown = std::min(kChars, size - at);
      std::string seen(text + at, text + at + shown);
      for (char& c : seen)
        c = c == '\r' ? '<' : c == '\n' ? '>' : c;
      return "line " + std::to_string(row) + " is \"" + seen + "\" (<> CR LF)";
    }
  }
  if (at != size)
    return std::to_string(size - at) + " characters after the last line";
  return "";
}

TEST_F(Reading, CopyAllLinesOfTenMillionWhileTheWindowKeepsAnswering) {
  const int rooms = copy_rooms();
  {
    const LargeBlock block = large_block(rooms);
    write_file(fixture(L"copy-all.srb"), block.bytes);
  }
  struct Cleanup {
    ~Cleanup() { DeleteFileW(fixture(L"copy-all.srb").c_str()); }
  } cleanup;
  Marrowick app;
  app.set_path(fixture(L"copy-all.srb"));
  PostMessageW(app.button(), BM_CLICK, 0, 0);
  const auto listed = [&] { return app.count() == rooms; };
  const Answers reading = watch_answers(app, listed, 600'000);
  ASSERT_EQ(app.count(), rooms) << "after " << reading.took_ms << " ms";
  // The list's own order, tried at rows spread over it: the text is then
  // compared with the order the block's rooms sort in.
  const std::vector<unsigned long long> order = large_block_order(rooms);
  for (int row : {0, 1, rooms / 3, rooms / 2, rooms - 2, rooms - 1}) {
    ASSERT_EQ(app.line(row), large_line(order[row])) << "row " << row;
  }

  set_clipboard_text(L"stale");
  const DWORD stale = GetClipboardSequenceNumber();
  // Which of the program's threads holds the clipboard open meanwhile,
  // looked at every millisecond: a hand-over on the window's thread may
  // still answer within the second here, as the system takes 400 MB in less.
  DWORD program = 0;
  GetWindowThreadProcessId(app.form(), &program);
  std::atomic<bool> copied{false};
  std::atomic<DWORD> opened_by{0};
  std::thread look_at_opener([&] {
    while (!copied) {
      DWORD process = 0;
      const HWND opener = GetOpenClipboardWindow();
      const DWORD thread = opener ? GetWindowThreadProcessId(opener, &process) : 0;
      if (opener && process == program && opened_by != app.thread())
        opened_by = thread;
      Sleep(1);
    }
  });
  // The list's menu: Copy, then Copy all lines. Nothing is selected after a
  // read, so it opens on Copy all lines.
  const bool menu = app.choose_from_list_menu(1, 1);
  std::optional<Box> box;
  const Answers copying = watch_answers(
      app,
      [&] {
        // Handed over: the clipboard changed and is closed again.
        return !menu || (box = app.wait_for_box(0ms)).has_value() || !app.running() ||
               (GetClipboardSequenceNumber() != stale && GetOpenClipboardWindow() == nullptr);
      },
      300'000);
  copied = true;
  look_at_opener.join();
  ASSERT_TRUE(menu) << "no menu came up";
  std::printf(
      "copy all lines of %d: read in %lu ms; copied in %lu ms, the slowest answer meanwhile %lu "
      "ms\n",
      rooms, static_cast<unsigned long>(reading.took_ms),
      static_cast<unsigned long>(copying.took_ms), static_cast<unsigned long>(copying.slowest_ms));
  ASSERT_FALSE(box) << "refused: " << testing::PrintToString(box->text);
  ASSERT_TRUE(app.running());
  ASSERT_TRUE(copying.done) << "the clipboard did not change";
  EXPECT_LT(copying.slowest_ms, 1000u);
  EXPECT_TRUE(opened_by != 0 && opened_by != app.thread())
      << "the clipboard was never seen held by a thread of the program's but its window's ("
      << opened_by << " seen, the window's " << app.thread() << ")";
  std::string difference = "no text";
  std::size_t size = 0;
  look_at_clipboard_text([&](const wchar_t* text, std::size_t n) {
    size = n;
    difference = first_difference(text, n, order);
  });
  EXPECT_EQ(difference, "") << size << " characters on the clipboard";
  EXPECT_EQ(size, order.size() * (kLargeLineChars + 2));
}

// A file on a share slow to answer (a host gone quiet): the open, or the
// first read, waits 10 s on the file system, and meanwhile the window answers
// the system's messages within a second; then the lines or the box come as
// from any other file.
TEST_F(Reading, AShareSlowToAnswerLeavesTheWindowAnswering) {
  if (options().slow_share.empty()) {
    GTEST_SKIP() << "no slow share here: run_window_e2e.sh makes one with FUSE (Debian's "
                    "python3-fuse and fuse3, and /dev/fuse)";
  }
  struct Case {
    std::wstring path;
    bool missing;
  };
  const std::wstring share = options().slow_share;
  for (const Case& row :
       {Case{share + L"\\open\\rooms.srb", false}, Case{share + L"\\read\\rooms.srb", false},
        Case{share + L"\\open\\gone.srb", true}}) {
    SCOPED_TRACE(std::string(row.path.begin(), row.path.end()));
    Marrowick app;
    app.set_path(row.path);
    PostMessageW(app.button(), BM_CLICK, 0, 0);
    std::optional<Box> box;
    const Answers answers = watch_answers(
        app, [&] { return app.count() == 3 || (box = app.wait_for_box(0ms)).has_value(); }, 60'000);
    std::printf("slow share: done after %lu ms; the slowest answer meanwhile %lu ms\n",
                static_cast<unsigned long>(answers.took_ms),
                static_cast<unsigned long>(answers.slowest_ms));
    EXPECT_GE(answers.took_ms, 9'000u) << "the share did not stall";
    EXPECT_LT(answers.slowest_ms, 1000u);
    if (row.missing) {
      ASSERT_TRUE(box) << "no box for a missing file";
      EXPECT_EQ(box->text, L"Cannot open file " + row.path + L".");
      ASSERT_TRUE(press_ok(*box));
      EXPECT_EQ(app.count(), 0);
    } else {
      EXPECT_FALSE(box);
      EXPECT_EQ(app.lines(), sorted_lines(three_rooms));
    }
  }
}

// A close while a read waits 30 s inside the file system (a share whose host
// is gone; "hang" holds each file's first read): asked for 2 s into the
// read, it takes the window down within a second and ends the program
// within two, with status 0, the read left where it waits. Each way of
// closing reads a file of its own, which the share has not yet held.
// The kernel waits out a read that a FUSE file system has taken, even for
// a killed process: the last thread, in that read, holds the Unix process
// (and so the Windows one, and its exit code) until the share answers. That
// the program ended is seen in /proc meanwhile: its main thread gone, that
// one thread left. Hence the launch through the Unix shell, for the pid.
struct CloseCase {
  const char* row;
  const wchar_t* file;
  void (*close)(const Marrowick& app);
  friend void PrintTo(const CloseCase& row, std::ostream* out) { *out << row.row; }
};

class ClosingWhileReading : public Fresh, public testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingWhileReading, EndsTheProgramAtOnceWithStatusZero) {
  if (options().slow_share.empty()) {
    GTEST_SKIP() << "no slow share here: run_window_e2e.sh makes one with FUSE (Debian's "
                    "python3-fuse and fuse3, and /dev/fuse)";
  }
  const CloseCase& row = GetParam();
  const std::wstring path = options().slow_share + L"\\hang\\" + row.file;
  Marrowick app({}, "unlimited");
  ASSERT_EQ(app.unix_status("State").substr(0, 1), "S") << "no Unix process seen";
  app.set_path(path);
  const DWORD clicked = GetTickCount();
  PostMessageW(app.button(), BM_CLICK, 0, 0);
  const auto never = [] { return false; };
  const Answers waiting = watch_answers(app, never, 2'000);
  ASSERT_TRUE(app.running());
  ASSERT_EQ(app.count(), 0) << "the read did not wait";
  ASSERT_FALSE(app.wait_for_box(0ms));
  EXPECT_LT(waiting.slowest_ms, 1000u);

  const DWORD closed = GetTickCount();
  row.close(app);
  const bool gone = wait_until([&] { return !IsWindowVisible(app.form()); }, 5s);
  const DWORD gone_ms = GetTickCount() - closed;
  // The main thread a zombie, and besides it at most the thread that the
  // file system holds ("Threads" counts the zombie until the last one goes).
  const auto ended = [&] {
    const std::string threads = app.unix_status("Threads");
    return app.unix_status("State").substr(0, 1) == "Z" && !threads.empty() &&
           std::atoi(threads.c_str()) <= 2;
  };
  const bool ended_soon = wait_until(ended, 5s);
  const DWORD ended_ms = GetTickCount() - closed;
  const std::optional<DWORD> exit_code = app.wait_for_exit(40s);
  const DWORD exited_ms = GetTickCount() - clicked;
  std::printf(
      "%s 2 s into a hung read: the window gone after %lu ms, the program after %lu ms; its exit "
      "code %ld once the share answered, %lu ms after the click\n",
      row.row, static_cast<unsigned long>(gone_ms), static_cast<unsigned long>(ended_ms),
      exit_code ? static_cast<long>(*exit_code) : -1L, static_cast<unsigned long>(exited_ms));
  ASSERT_TRUE(gone) << "the window stayed";
  EXPECT_LT(gone_ms, 1000u);
  EXPECT_TRUE(ended_soon) << "the program did not end: " << app.unix_status("State") << ", "
                          << app.unix_status("Threads") << " threads";
  EXPECT_LT(ended_ms, 2000u);
  ASSERT_TRUE(exit_code) << "the program did not end once the share answered";
  EXPECT_EQ(*exit_code, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    HungRead, ClosingWhileReading,
    testing::Values(
        CloseCase{"CloseToTheMainWindow", L"rooms.srb",
                  [](const Marrowick& app) { PostMessageW(app.form(), WM_CLOSE, 0, 0); }},
        // As the task bar's entry closes the program, through its
        // window.
        CloseCase{"CloseToTheTaskBarEntry", L"rooms-2.srb",
                  [](const Marrowick& app) { PostMessageW(app.application(), WM_CLOSE, 0, 0); }},
        // Keys, which a busy window takes for a close only.
        CloseCase{"AltF4", L"rooms-3.srb", [](const Marrowick& app) {
                    ASSERT_TRUE(bring_to_front(app.form()));
                    std::vector<INPUT> keys = key_press(VK_F4);
                    const std::vector<INPUT> alt = key_press(VK_MENU);
                    keys.insert(keys.begin(), alt.front());
                    keys.push_back(alt.back());
                    send_keys(keys);
                  }}));

// The Wine process's address space capped (prlimit), then nearly all of it
// taken from outside: the list runs out while four million rooms come in.
// Their lines take twice what is left: Wine may still hand out some
// megabytes of its own reserve that no reservation from outside reaches.
TEST_F(Reading, ALineTheListCannotHoldIsRefusedAndTheLinesBeforeItAreKept) {
  if constexpr (sizeof(void*) == 4) {
    // Under the cap, 32-bit Wine's own threads can't end: glibc loads
    // libgcc_s for that, and finds no room to map it. The 32-bit refusal is
    // the address space's own, below.
    GTEST_SKIP() << "a 32-bit Wine process can't run at an address-space cap";
  }
  constexpr int kRooms = 4'000'000;
  LargeBlock block = large_block(kRooms);
  write_file(fixture(L"four-million.srb"), block.bytes);
  write_file(fixture(L"small.srb"), encode_block(three_rooms));
  long long peak_kb = -1;
  {
    Marrowick probe({}, "unlimited");
    probe.set_path(fixture(L"small.srb"));
    probe.read();
    peak_kb = probe.unix_status_kb("VmPeak");
  }
  ASSERT_GT(peak_kb, 0) << "cannot read the Wine process's /proc status";
  // Room to start, whatever Wine maps at start varying from run to run.
  const std::uint64_t cap = static_cast<std::uint64_t>(peak_kb) * 1024 + (256 << 20);
  Marrowick app({}, std::to_string(cap));
  app.set_path(fixture(L"small.srb"));
  app.read();
  ASSERT_EQ(app.count(), 3) << "a small read failed under the cap";
  // Left: the block once over and a little, not its lines.
  ASSERT_TRUE(app.leave_address_space(cap, block.bytes.size() + (8 << 20)));
  app.set_path(fixture(L"four-million.srb"));
  PostMessageW(app.button(), BM_CLICK, 0, 0);
  std::optional<Box> box;
  wait_until(
      [&] {
        box = app.wait_for_box(0ms);
        return box || !app.running() || app.count() == kRooms;
      },
      300s);
  ASSERT_TRUE(box) << (app.running() ? "the read was not refused" : "marrowick ended") << "; lines "
                   << (app.running() ? app.count() : -1) << ", cap " << cap / 1024 << " kB, VmPeak "
                   << app.unix_status_kb("VmPeak") << " kB";
  EXPECT_EQ(box->text, L"Unable to insert a line.");
  EXPECT_EQ(box->caption, L"Marrowick");
  const int kept = app.count();
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, kRooms);
  ASSERT_TRUE(press_ok(*box));
  EXPECT_TRUE(app.running());
  EXPECT_EQ(app.count(), kept);
}

// A 32-bit program's own address space runs out: a block of more rooms
// than their lines can take in it is read until a line is refused. The box
// shows over the lines kept, the window answers the system within a second
// at every moment (while the lines come, while the box is up, after it),
// and it reads again after OK. A 64-bit one would read on for gigabytes:
// its refusal is the capped one above.
TEST_F(Reading, ABlockTooLargeForTheAddressSpaceIsRefusedWhileTheWindowKeepsAnswering) {
  if constexpr (sizeof(void*) == 8) {
    GTEST_SKIP() << "a 64-bit address space holds these lines; the refusal there is the capped one";
  }
  // Eighty million rooms, the million-room block over and over: more than
  // twice what a 4 GiB address space holds as lines.
  constexpr int kCopies = 80;
  const std::wstring path = fixture(L"eighty-million.srb");
  {
    const std::string& rooms = million_rooms().bytes;
    const std::string_view body = std::string_view(rooms).substr(8, rooms.size() - 9);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    bool written = true;
    auto put = [&](std::string_view bytes) {
      DWORD n = 0;
      written = written &&
                WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
                n == bytes.size();
    };
    put(std::string_view(rooms.data(), 8));
    for (int i = 0; i < kCopies; ++i)
      put(body);
    put("\x1A");
    CloseHandle(file);
    ASSERT_TRUE(written) << "cannot write the block";
  }
  write_file(fixture(L"small.srb"), encode_block(three_rooms));
  struct Cleanup {
    std::wstring path;
    ~Cleanup() { DeleteFileW(path.c_str()); }
  } cleanup{path};

  Marrowick app;
  app.set_path(path);
  PostMessageW(app.button(), BM_CLICK, 0, 0);
  std::optional<Box> box;
  const Answers reading = watch_answers(
      app, [&] { return (box = app.wait_for_box(0ms)).has_value() || !app.running(); }, 600'000);
  ASSERT_TRUE(box) << (app.running() ? "no box" : "marrowick ended") << " after " << reading.took_ms
                   << " ms";
  EXPECT_EQ(box->text, L"Unable to insert a line.");
  EXPECT_EQ(box->caption, L"Marrowick");
  const int kept = app.count();
  // With the box up for a while: its own loop answers for the window.
  const auto never = [] { return false; };
  const Answers boxed = watch_answers(app, never, 2'000);
  ASSERT_TRUE(press_ok(*box));
  const Answers after = watch_answers(app, never, 1'000);
  std::printf(
      "32-bit refusal: the box after %lu ms over %d lines; the slowest answer %lu ms while "
      "reading, %lu ms with the box up, %lu ms after it\n",
      static_cast<unsigned long>(reading.took_ms), kept,
      static_cast<unsigned long>(reading.slowest_ms), static_cast<unsigned long>(boxed.slowest_ms),
      static_cast<unsigned long>(after.slowest_ms));
  EXPECT_GT(kept, 1'000'000);
  EXPECT_LT(kept, kCopies * 1'000'000);
  EXPECT_LT(reading.slowest_ms, 1000u);
  EXPECT_LT(boxed.slowest_ms, 1000u);
  EXPECT_LT(after.slowest_ms, 1000u);
  EXPECT_TRUE(app.running());
  EXPECT_EQ(app.count(), kept);
  EXPECT_EQ(app.line(0), million_rooms().first);
  // The memory comes back for the next read.
  app.set_path(fixture(L"small.srb"));
  app.read();
  EXPECT_EQ(app.lines(), sorted_lines(three_rooms));
  EXPECT_FALSE(app.wait_for_box(0ms));
}

// --- The keyboard -------------------------------------------------------

// Rooms 00 to 19 named after their number.
std::vector<Room> twenty_rooms() {
  std::vector<Room> rooms;
  for (int i = 19; i >= 0; --i)
    rooms.push_back({static_cast<std::uint8_t>(i), "R" + std::to_string(i)});
  return rooms;
}

class Keyboard : public Fresh {
 protected:
  void SetUp() override {
    Fresh::SetUp();
    write_file(fixture(L"twenty.srb"), encode_block(twenty_rooms()));
    app_ = std::make_unique<Marrowick>(std::vector<std::wstring>{fixture(L"twenty.srb")});
    ASSERT_TRUE(app_->wait_for_count(20, 30s));
  }
  void TearDown() override {
    app_.reset();
    Fresh::TearDown();
  }
  void type_to_list(const std::wstring& text) const {
    for (wchar_t c : text)
      PostMessageW(app_->list(), WM_CHAR, c, 1);
  }
  bool selects(int index) const {
    return wait_until([&] { return app_->selected() == index; }, 10s);
  }
  bool focus_on(HWND hwnd) const {
    return wait_until([&] { return app_->focus() == hwnd; }, 10s);
  }
  std::unique_ptr<Marrowick> app_;
};

TEST_F(Keyboard, TypedCharactersSelectTheFirstLineStartingWithThemWhateverTheirCase) {
  type_to_list(L"rOOm 07");
  EXPECT_TRUE(selects(7)) << "selected: " << app_->selected();
  // A pause well past the half second starts a new prefix.
  std::this_thread::sleep_for(1500ms);
  type_to_list(L"room 1");
  EXPECT_TRUE(selects(10)) << "selected: " << app_->selected();
}

TEST_F(Keyboard, TabReachesTheListWhereTypingSelectsAndCtrlCCopiesTheLine) {
  ASSERT_TRUE(bring_to_front(app_->form())) << "the window could not be brought to the front";
  ASSERT_EQ(app_->focus(), app_->button());
  send_keys(key_press(VK_TAB));
  ASSERT_TRUE(focus_on(app_->edit())) << "Tab order: Button1, Edit2, ListBox1";
  send_keys(key_press(VK_TAB));
  ASSERT_TRUE(focus_on(app_->list())) << "Tab order: Button1, Edit2, ListBox1";
  send_keys(typed(L"Room 12"));
  ASSERT_TRUE(selects(12)) << "selected: " << app_->selected();
  set_clipboard_text(L"stale");
  send_keys(key_press('C', true));
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"Room 12: R12"; }, 10s))
      << "clipboard: " << testing::PrintToString(clipboard_text());
  send_keys(key_press(VK_TAB));
  EXPECT_TRUE(focus_on(app_->button())) << "Tab from the list wraps to Button1";
}

// Keys while the button has the focus (the edit box naming a file that is not
// there, so a read shows the box): Enter and Space read, with no modifier
// only; Escape does nothing; arrows move the focus like Tab and Shift+Tab, all
// wrapping; entered from the keyboard, the edit box selects its whole text.
enum class Goes { kButton, kEdit, kList };
struct KeyRow {
  const char* name;
  WORD key;
  bool shift;
  bool reads;
  Goes focus;
  friend void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }
};

class KeysOnTheButton : public Keyboard, public testing::WithParamInterface<KeyRow> {};

TEST_P(KeysOnTheButton, ReadOrMoveTheFocus) {
  const KeyRow& row = GetParam();
  const std::wstring missing = L"C:\\no-such.srb";
  SetWindowTextW(app_->edit(), missing.c_str());
  ASSERT_TRUE(bring_to_front(app_->form())) << "the window could not be brought to the front";
  ASSERT_TRUE(focus_on(app_->button()));
  std::vector<INPUT> keys = key_press(row.key);
  if (row.shift) {
    const std::vector<INPUT> shift = key_press(VK_SHIFT);
    keys.insert(keys.begin(), shift.front());
    keys.push_back(shift.back());
  }
  send_keys(keys);
  if (row.reads) {
    const std::optional<Box> box = app_->wait_for_box(10s);
    ASSERT_TRUE(box) << "no read";
    EXPECT_EQ(box->text, L"Cannot open file " + missing + L".");
    press_ok(*box);
  } else {
    EXPECT_FALSE(app_->wait_for_box(1500ms)) << "a read that should not be";
  }
  const HWND target = row.focus == Goes::kButton ? app_->button()
                      : row.focus == Goes::kEdit ? app_->edit()
                                                 : app_->list();
  EXPECT_TRUE(focus_on(target)) << "focus on " << app_->focus();
  if (row.focus == Goes::kEdit) {
    const auto selection = static_cast<DWORD>(SendMessageW(app_->edit(), EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), missing.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeysOnTheButton,
    testing::Values(KeyRow{"Enter", VK_RETURN, false, true, Goes::kButton},
                    KeyRow{"Space", VK_SPACE, false, true, Goes::kButton},
                    KeyRow{"ShiftEnterDoesNothing", VK_RETURN, true, false, Goes::kButton},
                    KeyRow{"EscapeDoesNothing", VK_ESCAPE, false, false, Goes::kButton},
                    KeyRow{"RightToTheEditBox", VK_RIGHT, false, false, Goes::kEdit},
                    KeyRow{"DownToTheEditBox", VK_DOWN, false, false, Goes::kEdit},
                    KeyRow{"TabToTheEditBox", VK_TAB, false, false, Goes::kEdit},
                    KeyRow{"LeftWrapsToTheList", VK_LEFT, false, false, Goes::kList},
                    KeyRow{"UpWrapsToTheList", VK_UP, false, false, Goes::kList},
                    KeyRow{"ShiftTabWrapsToTheList", VK_TAB, true, false, Goes::kList}),
    [](const testing::TestParamInfo<KeyRow>& info) { return info.param.name; });

// Backspace takes back the last typed key; a prefix emptied that way
// selects the first line.
// A clipboard manager, or the program pasting, may hold the clipboard just as
// the copy comes: the copy waits for it a moment rather than doing nothing.
TEST_F(Keyboard, CtrlCCopiesWhileAnotherProgramHoldsTheClipboardAMoment) {
  ASSERT_TRUE(bring_to_front(app_->form())) << "the window could not be brought to the front";
  type_to_list(L"Room 03");
  ASSERT_TRUE(selects(3)) << "selected: " << app_->selected();
  send_keys(key_press(VK_TAB));
  ASSERT_TRUE(focus_on(app_->edit())) << "Tab order: Button1, Edit2, ListBox1";
  send_keys(key_press(VK_TAB));
  ASSERT_TRUE(focus_on(app_->list())) << "Tab order: Button1, Edit2, ListBox1";
  set_clipboard_text(L"stale");
  ASSERT_TRUE(OpenClipboard(nullptr));
  send_keys(key_press('C', true));
  std::this_thread::sleep_for(100ms);
  CloseClipboard();
  EXPECT_TRUE(wait_until([] { return clipboard_text() == L"Room 03: R3"; }, 10s))
      << "clipboard: " << testing::PrintToString(clipboard_text());
}

TEST_F(Keyboard, BackspaceTakesBackTheLastKeyTyped) {
  type_to_list(L"room 12");
  ASSERT_TRUE(selects(12)) << "selected: " << app_->selected();
  PostMessageW(app_->list(), WM_KEYDOWN, VK_BACK, 0x000E0001);
  EXPECT_TRUE(selects(10)) << "\"room 1\": room 10, selected: " << app_->selected();
  for (int i = 0; i < 6; ++i) {
    PostMessageW(app_->list(), WM_KEYDOWN, VK_BACK, 0x000E0001);
  }
  EXPECT_TRUE(selects(0)) << "emptied: the first line, selected: " << app_->selected();
}

// --- Screenshots --------------------------------------------------------

using Screenshots = Fresh;

TEST_F(Screenshots, OfTheWindowWithLinesAndOfItsErrorBox) {
  if (options().shots.empty())
    GTEST_SKIP() << "no --shots directory";
  write_file(default_path, encode_block(twenty_rooms()));
  Marrowick app;
  app.read();
  SendMessageW(app.list(), LVM_ENSUREVISIBLE, 0, FALSE);
  RedrawWindow(app.form(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  std::this_thread::sleep_for(500ms);  // for the X server to show it
  RECT frame{};
  GetWindowRect(app.form(), &frame);
  const std::wstring dpi = std::to_wstring(options().dpi);
  EXPECT_TRUE(save_screen(frame, options().shots + L"\\window-" + dpi + L"dpi.bmp"));
  app.set_path(L"C:\\no-such.srb");
  auto box = app.click_expecting_box();
  ASSERT_TRUE(box);
  std::this_thread::sleep_for(500ms);
  RECT both = frame, boxed{};
  GetWindowRect(box->hwnd, &boxed);
  UnionRect(&both, &frame, &boxed);
  EXPECT_TRUE(save_screen(both, options().shots + L"\\refusal-" + dpi + L"dpi.bmp"));
  press_ok(*box);
}

// --- Measurement ---------------------------------------------------------

int measure() {
  const LargeBlock& block = million_rooms();
  write_file(fixture(L"million.srb"), block.bytes);
  // Under prlimit with no cap: the Unix process is known, for its peak.
  Marrowick app({}, "unlimited");
  app.set_path(fixture(L"million.srb"));
  const long long peak_before_kb = app.unix_status_kb("VmHWM");
  long long peak_after_kb = -1;
  std::vector<double> seconds;
  for (int run = 0; run < 3; ++run) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    app.read();
    const int count = app.count();  // a round trip after the click
    QueryPerformanceCounter(&end);
    if (count != 1'000'000) {
      std::fprintf(stderr, "listed %d lines, not 1000000\n", count);
      return 1;
    }
    seconds.push_back(static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    if (run == 0) {
      peak_after_kb = app.unix_status_kb("VmHWM");
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("click to 1,000,000 sorted lines at %d dpi: %.3f s (median of 3; %.3f, %.3f)\n",
              options().dpi, seconds[1], seconds[0], seconds[2]);
  if (peak_before_kb >= 0 && peak_after_kb >= 0) {
    std::printf("peak memory growth: %.1f bytes per line\n",
                static_cast<double>(peak_after_kb - peak_before_kb) * 1024 / 1'000'000);
  }
  return 0;
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Coordinates as the screen has them, like the window's own.
  SetProcessDPIAware();
  auto& opts = e2e::options();
  for (int i = 1; i < argc; ++i) {
    if (!e2e::take_option(argv[i])) {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (opts.marrowick.empty() || opts.wine.empty()) {
    std::fprintf(stderr,
                 "usage: window_e2e_test --marrowick=PATH --wine=LOADER [--dpi=N] [--shots=DIR] "
                 "[--slow-share=DIR] [--measure]\n");
    return 2;
  }
  CreateDirectoryW(e2e::fixtures.c_str(), nullptr);
  if (opts.measure)
    return e2e::measure();
  return RUN_ALL_TESTS();
}
