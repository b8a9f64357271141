// Qt's keys and modifiers as the shared controllers take them
// (window_rules/keys.h).
#pragma once

#include <Qt>

#include "window_rules/keys.h"

namespace marrowick::qt {

Key KeyOf(int key);
HeldModifiers HeldOf(Qt::KeyboardModifiers held);

}  // namespace marrowick::qt
