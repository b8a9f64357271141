// What the program tells the desktop it runs on: which windowing platform it
// uses, and the hints its main window's frame gives the window manager. Kept
// together because both are about how desktops treat the window, and both are
// settled per platform rather than per window.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace marrowick {

// Runs before the application object exists: Qt aborts when the platform it
// is to use finds no display. Nothing when one answers, or when the platform
// (`-platform NAME` or QT_QPA_PLATFORM: a list of names, the first that
// works is used) needs none, as offscreen; otherwise why not, in a line.
std::optional<std::string> MissingDisplay(int argc, const char* const* argv);

// Runs before the application object exists. In a Wayland session no program
// may place its own window, and the window's stored place is part of its
// layout; so when the user has not chosen a platform (QT_QPA_PLATFORM unset)
// and an X display answers, the window goes to X (XWayland there). Otherwise
// Qt chooses as usual. A user's own QT_QPA_PLATFORM always wins.
void ChoosePlatform();

// The hints of an ordinary, fixed-size top-level window with a close button
// only, which the desktop can still minimise (from its task bar, window menu
// or a shortcut). Qt has no flag for "a function without its button", so on
// X11 the Motif hints are written here, after Qt has written its own; the
// legacy WM_ICON_NAME, which Qt leaves out, is written too. Call after the
// native window exists and before it is shown. Does nothing on other
// platforms.
void ApplyFrameHints(QWidget& window);

// Whether a window manager looks after the windows, and so will activate the
// main window when it is shown. On X11 that is the manager's own mark on the
// root window (_NET_SUPPORTING_WM_CHECK, naming a window that carries it
// too); a bare X server or a kiosk session has none. Other platforms activate
// windows themselves, or their compositor does.
bool WindowManagerRuns();

}  // namespace marrowick
