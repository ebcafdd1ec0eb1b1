/*
 * Checks the arithmetic that turns a placement mode and two numbers into a dialog's opening
 * corner, and the reverse step that reports where it closed. Both work from home, the corner that
 * centres the dialog on the desktop. No window is involved; rectangles and sizes are plain
 * numbers.
 */
#include "platform/ui/Placement.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// For a 200 x 100 dialog, home is (1000 - 200) / 2 = 400 across and (800 - 100) / 2 = 350 down.
const Rect kDesktop{0, 0, 1000, 800};

TEST(PlacementTest, OpensWhereTheCallerAsks) {
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t horizon, vertical;
    Point expected;
  };
  // A 200 x 100 dialog is at home at (400, 350).
  const Case kCases[] = {
      {"offset from home", kPlaceOffset, 30, -20, {430, 330}},
      {"no offset is home", kPlaceOffset, 0, 0, {400, 350}},
      {"absolute", kPlaceAbsolute, 12, 34, {12, 34}},
      {"centred", kPlaceCentre, 99, 99, {400, 350}},
      {"another mode stays home", 7, 99, 99, {400, 350}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The two numbers count only for offset and absolute; the 99s in the other rows must have no
    // effect.
    EXPECT_EQ(c.expected, OpeningPosition(c.mode, c.horizon, c.vertical, kDesktop, 200, 100));
  }
}

TEST(PlacementTest, ReportsWhatReopensTheDialogWhereItWasLeft) {
  struct Case {
    const char* name;
    uint32_t mode;
    Point final;
    Point reported;
  };
  const Case kCases[] = {
      {"offset: from home", kPlaceOffset, {450, 300}, {50, -50}},
      {"absolute: the corner", kPlaceAbsolute, {450, 300}, {450, 300}},
      {"centred: from home", kPlaceCentre, {400, 350}, {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Closed at (450, 300), an offset dialog reports 450 - 400 = 50 and 300 - 350 = -50.
    const Point reported = ReportedPosition(c.mode, c.final, kDesktop, 200, 100);
    EXPECT_EQ(c.reported, reported);
    // Passed back with the mode it stands for, it opens the dialog where it closed.
    const uint32_t back = c.mode == kPlaceAbsolute ? kPlaceAbsolute : kPlaceOffset;
    EXPECT_EQ(c.final, OpeningPosition(back, reported.x, reported.y, kDesktop, 200, 100));
  }
}

}  // namespace
}  // namespace qv::ui
