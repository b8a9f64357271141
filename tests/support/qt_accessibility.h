// Switching Qt's accessibility on in a test, as a screen reader arriving
// would. Needs Qt6::GuiPrivate.
#pragma once

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>

namespace testing_support {

// QAccessible::isActive() is the platform's to say: in Qt 6.4 only a screen
// reader arriving switches it on, and QAccessible::setActive() merely tells
// observers. The switch is in Qt's platform API (private headers); the
// offscreen platform keeps Qt's generic accessibility, which it switches.
inline bool SetAccessibilityActive(bool active) {
  QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
  if (integration == nullptr) {
    return false;
  }
  QPlatformAccessibility* accessibility = integration->accessibility();
  if (accessibility == nullptr) {
    return false;
  }
  accessibility->setActive(active);
  return QAccessible::isActive() == active;
}

}  // namespace testing_support
