// The event pump: Qt's, offscreen, hands a click that arrived during a long step to its button at the next pump,
// and comes back at once when nothing waits; the scripted one runs a test's action at the chosen pump.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <vector>

#include "platform/ui/QtEventPump.h"
#include "platform/ui/scripted/ScriptedEventPump.h"

namespace qv::ui {
namespace {

void PostClick(QPushButton& button) {
  const QPointF at(button.width() / 2.0, button.height() / 2.0);
  const QPointF global = button.mapToGlobal(at);
  QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                       Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                       Qt::NoButton, Qt::NoModifier));
}

TEST(QtEventPumpTest, AClickQueuedDuringALongStepIsHandledAtTheNextPumpAndAnEmptyPumpReturns) {
  QPushButton button(QStringLiteral("Stop"));
  button.resize(80, 24);
  button.show();
  QtEventPump pump;
  pump.Pump();  // the window's own start-up events
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });

  // A long step of the main thread: the click waits in the queue until the step pumps, then reaches the button.
  PostClick(button);
  EXPECT_EQ(0, clicks);
  pump.Pump();
  EXPECT_EQ(1, clicks);
  // Nothing is pending now: a pump that waited for the next event would not come back.
  pump.Pump();
  EXPECT_EQ(1, clicks);
}

TEST(ScriptedEventPumpTest, RunsEachActionAtItsPumpOnce) {
  ScriptedEventPump pump;
  std::vector<size_t> seen;
  pump.At(2, [&] { seen.push_back(pump.Pumps()); });
  pump.At(4, [&] {
    seen.push_back(pump.Pumps());
    pump.At(5, [&] { seen.push_back(pump.Pumps()); });
  });
  for (int i = 0; i < 6; ++i) pump.Pump();
  EXPECT_EQ((std::vector<size_t>{2, 4, 5}), seen);
  EXPECT_EQ(6u, pump.Pumps());
}

}  // namespace
}  // namespace qv::ui
