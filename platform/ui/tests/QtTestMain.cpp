// The main of a test binary that shows widgets: every case runs on the offscreen platform, so no display is
// needed, under one application object made before the first case.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/ui/OffscreenQuiet.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qv::ui::QuietOffscreenWarnings();
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
