// The push button's keys, as both windows take them.
#include "window_rules/button_keys.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using marrowick::ButtonKeyAction;
using marrowick::HeldModifiers;
using marrowick::Key;

struct KeyRow {
  const char* name;
  Key key;
  HeldModifiers held;
  ButtonKeyAction expected;
  friend void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }
};

class ButtonKeyTest : public testing::TestWithParam<KeyRow> {};

TEST_P(ButtonKeyTest, GivesTheAction) {
  const KeyRow& row = GetParam();
  EXPECT_EQ(marrowick::ButtonKey(row.key, row.held), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ButtonKeyTest,
    testing::Values(
        KeyRow{"EnterAlonePresses", Key::kEnter, {}, ButtonKeyAction::kClick},
        KeyRow{"ShiftEnterDoesNot", Key::kEnter, {true, false, false}, ButtonKeyAction::kNone},
        KeyRow{"CtrlEnterDoesNot", Key::kEnter, {false, true, false}, ButtonKeyAction::kNone},
        KeyRow{"AltEnterDoesNot", Key::kEnter, {false, false, true}, ButtonKeyAction::kNone},
        KeyRow{"RightGoesOn", Key::kRight, {}, ButtonKeyAction::kFocusNext},
        KeyRow{"DownGoesOn", Key::kDown, {false, true, false}, ButtonKeyAction::kFocusNext},
        KeyRow{"LeftGoesBack", Key::kLeft, {}, ButtonKeyAction::kFocusPrevious},
        KeyRow{"UpGoesBack", Key::kUp, {true, false, false}, ButtonKeyAction::kFocusPrevious},
        KeyRow{"OtherKeysAreTheButtonsOwn", Key::kOther, {}, ButtonKeyAction::kNone}),
    [](const testing::TestParamInfo<KeyRow>& info) { return info.param.name; });

}  // namespace
