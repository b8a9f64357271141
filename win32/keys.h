// Win32's virtual keys and the modifiers held as the shared controllers take
// them (window_rules/keys.h).
#pragma once

#include "win32/windows_api.h"

#include "window_rules/keys.h"

namespace marrowick::win32 {

Key KeyOf(WPARAM key);
// As the message being handled saw them.
HeldModifiers HeldNow();

}  // namespace marrowick::win32
