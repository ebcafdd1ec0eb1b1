#include "platform/ui/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qv::ui {

Rect DesktopArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect area = screen->availableGeometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

void PlaceWindow(QWidget& window, Point at) {
  // setGeometry places the inside; move() would place the frame, and only until the native window exists.
  window.setGeometry(at.x, at.y, window.width(), window.height());
}

Point WindowPlace(const QWidget& window) { return {window.geometry().x(), window.geometry().y()}; }

}  // namespace qv::ui
