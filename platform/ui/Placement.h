#pragma once
// Where a settings dialog opens, and the position it reports when it closes, in plain numbers so that the rule
// can be tested without a screen.

#include <cstdint>

namespace qv::ui {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

/// How the caller asks the dialog to be placed.
enum PlacementMode : uint32_t {
  kPlaceOffset = 0,    // moved by (horizon, vertical) from where the dialog would open
  kPlaceAbsolute = 1,  // top-left corner at (horizon, vertical)
  kPlaceCentre = 2,    // centred on the desktop
};

/// Where a dialog opens on its own: centred on the desktop's available area.
[[nodiscard]] Point HomePosition(const Rect& desktop, int32_t width, int32_t height);

/// The top-left corner a dialog of `width` x `height` opens at. Modes other than the three leave it at home.
[[nodiscard]] Point OpeningPosition(uint32_t mode, int32_t horizon, int32_t vertical, const Rect& desktop,
                                    int32_t width, int32_t height);

/// The position a dialog reports after it closed at `final`: for the offset mode, and for centring and the other
/// modes, the offset from home, so that a caller that passes it back with the offset mode reopens the dialog where
/// the user left it; for the absolute mode the corner itself, which is what a caller reopening that way expects.
[[nodiscard]] Point ReportedPosition(uint32_t mode, Point final, const Rect& desktop, int32_t width, int32_t height);

}  // namespace qv::ui
