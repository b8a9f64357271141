#include "qt/desktop.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "text/messages.h"

namespace marrowick {

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHasFunctions = 1U << 0;
constexpr std::uint32_t kHasDecorations = 1U << 1;
constexpr std::uint32_t kFunctionMove = 1U << 2;
constexpr std::uint32_t kFunctionMinimize = 1U << 3;
constexpr std::uint32_t kFunctionClose = 1U << 5;
constexpr std::uint32_t kDecorationBorder = 1U << 1;
constexpr std::uint32_t kDecorationTitle = 1U << 3;
constexpr std::uint32_t kDecorationMenu = 1U << 4;

// Functions: move, minimise and close; no resizing, no maximising. Minimise
// is a function without a button: a manager that draws buttons from the
// decorations (mutter, xfwm4) then draws close only, yet lets its task bar,
// window menu and shortcuts minimise the window; one that derives buttons
// from the functions (kwin) draws minimise and close; openbox draws its
// theme's buttons whatever the hints say.
constexpr std::array<std::uint32_t, 5> kFrameHints{
    kHasFunctions | kHasDecorations, kFunctionMove | kFunctionMinimize | kFunctionClose,
    kDecorationBorder | kDecorationTitle | kDecorationMenu, 0, 0};

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Whether the X display `name` (nullptr: DISPLAY's) takes a connection.
bool XDisplayAnswers(const char* name) {
  xcb_connection_t* connection = xcb_connect(name, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

// Where a Wayland client connects: WAYLAND_DISPLAY (wayland-0 when unset), in
// XDG_RUNTIME_DIR unless it is a full path.
bool WaylandAnswers() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  std::string socket = name != nullptr && *name != '\0' ? name : "wayland-0";
  if (socket.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
      return false;
    }
    socket = std::string(runtime) + '/' + socket;
  }
  struct stat status = {};
  return ::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

std::optional<std::string> MissingDisplay(int argc, const char* const* argv) {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  std::string platforms = chosen != nullptr ? chosen : "";
  const char* display = std::getenv("DISPLAY");
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") {
      break;
    }
    if (word == "-platform") {
      platforms = argv[i + 1];
    } else if (word == "-display") {
      display = argv[i + 1];
    }
  }
  if (platforms.empty()) {
    // Qt's own choice when none is made: X, or Wayland in a Wayland session.
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const bool wayland =
        IsSet("WAYLAND_DISPLAY") || (session != nullptr && std::strcmp(session, "wayland") == 0);
    platforms = wayland ? "wayland;xcb" : "xcb";
  }
  for (std::size_t start = 0; start <= platforms.size();) {
    std::size_t end = platforms.find(';', start);
    if (end == std::string::npos) {
      end = platforms.size();
    }
    const std::string entry = platforms.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));
    start = end + 1;
    if (name == "xcb") {
      if (display != nullptr && *display != '\0' && XDisplayAnswers(display)) {
        return std::nullopt;
      }
    } else if (name.starts_with("wayland")) {
      if (WaylandAnswers()) {
        return std::nullopt;
      }
    } else if (!name.empty()) {
      return std::nullopt;  // offscreen, vnc, eglfs...: no display to find
    }
  }
  if (display == nullptr || *display == '\0') {
    return FormatMessage(Message::kNoDisplay);
  }
  return FormatMessage(Message::kCannotOpenDisplay, display);
}

void ChoosePlatform() {
  if (IsSet("QT_QPA_PLATFORM")) {
    return;
  }
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland =
      IsSet("WAYLAND_DISPLAY") || (session != nullptr && std::strcmp(session, "wayland") == 0);
  if (wayland && IsSet("DISPLAY") && XDisplayAnswers(nullptr)) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
}

void ApplyFrameHints(QWidget& window) {
  // Other platforms (offscreen, for one) may still answer for X11, without
  // a connection.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (QGuiApplication::platformName() != QLatin1String("xcb") || connection == nullptr) {
    return;
  }
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t motif = Atom(connection, "_MOTIF_WM_HINTS");
  if (motif != XCB_ATOM_NONE) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, kFrameHints.size(),
                        kFrameHints.data());
  }
  // The legacy icon name is Latin-1 text; Qt writes only _NET_WM_ICON_NAME.
  const QByteArray icon_name = window.windowIconText().toLatin1();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING,
                      8, static_cast<std::uint32_t>(icon_name.size()), icon_name.constData());
  xcb_flush(connection);
}

bool WindowManagerRuns() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (QGuiApplication::platformName() != QLatin1String("xcb") || connection == nullptr) {
    return true;
  }
  const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
  if (check == XCB_ATOM_NONE) {
    return false;
  }
  // The window the property names, or none.
  const auto named = [connection, check](xcb_window_t window) -> std::optional<xcb_window_t> {
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1),
            nullptr),
        &std::free);
    if (!reply || reply->type != XCB_ATOM_WINDOW ||
        xcb_get_property_value_length(reply.get()) < 4) {
      return std::nullopt;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  };
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  // A manager that ended leaves its mark on the root, naming a window gone.
  const std::optional<xcb_window_t> child = named(root);
  return child && named(*child) == child;
}

}  // namespace marrowick
