#pragma once
// Where a top-level window is, in one measure for both ways: its inside (the client area, without the frame a
// window manager draws). Under X11 a window's frame is known only once the window manager has framed it, so a
// place given as the frame's corner before the window shows lands on the inside instead, and a window that reads
// its frame's corner back at the end creeps by the frame's width and title height at every start.

#include "platform/ui/Placement.h"

class QWidget;

namespace qv::ui {

/// The primary screen's available area (without panels); empty when there is no screen.
[[nodiscard]] Rect DesktopArea();

/// Puts the inside of the top-level `window` at `at`, keeping its size.
void PlaceWindow(QWidget& window, Point at);

/// The corner of the inside of the top-level `window`: the place PlaceWindow puts back.
[[nodiscard]] Point WindowPlace(const QWidget& window);

}  // namespace qv::ui
