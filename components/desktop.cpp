#include "components/desktop.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

bool XDisplayAnswers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

void ChoosePlatform() {
  if (IsSet("QT_QPA_PLATFORM")) {
    return;
  }
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland =
      IsSet("WAYLAND_DISPLAY") || (session != nullptr && std::strcmp(session, "wayland") == 0);
  if (wayland && IsSet("DISPLAY") && XDisplayAnswers()) {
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

}  // namespace marrowick
