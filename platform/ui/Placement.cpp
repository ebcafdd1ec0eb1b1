/*
 * Computes dialog positions from plain numbers, with opening and reporting both measured from the
 * same home point.
 */
#include "platform/ui/Placement.h"

namespace qv::ui {

Point HomePosition(const Rect& desktop, int32_t width, int32_t height) {
  return {desktop.x + (desktop.width - width) / 2, desktop.y + (desktop.height - height) / 2};
}

Point OpeningPosition(uint32_t mode, int32_t horizon, int32_t vertical, const Rect& desktop, int32_t width,
                      int32_t height) {
  const Point home = HomePosition(desktop, width, height);
  switch (mode) {
    case kPlaceOffset:
      // With a 1920 x 1040 desktop at (0, 0) and a 400 x 300 dialog, home is (760, 370); offset
      // (10, -20) opens at (770, 350), and ReportedPosition turns that back into (10, -20).
      return {home.x + horizon, home.y + vertical};
    case kPlaceAbsolute:
      return {horizon, vertical};
    case kPlaceCentre:
    default:
      return home;
  }
}

Point ReportedPosition(uint32_t mode, Point final, const Rect& desktop, int32_t width, int32_t height) {
  if (mode == kPlaceAbsolute) return final;
  const Point home = HomePosition(desktop, width, height);
  return {final.x - home.x, final.y - home.y};
}

}  // namespace qv::ui
