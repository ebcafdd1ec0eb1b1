/*
 * Drives a time-code edit with synthetic Qt key, wheel, drop and mouse events, and checks the text
 * and selection it shows as well as the model behind it. Every test starts from 01:00:00:00 in
 * drop-frame mode, on a widget bound to the fixture's own model. The hand-built events go straight
 * to the widget through sendEvent, so they have been handled by the time the call returns. A
 * scripted source stands in for the real drag, which would otherwise wait for a user.
 */
#include "settings/timecode/CTimeCodeEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QMimeData>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "platform/ui/scripted/ScriptedDragSource.h"

namespace qv::timecode {
namespace {

class CTimeCodeEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(model.SetTimeCode("01:00:00:00"));
    edit.show();
  }
  // One notch of a common mouse wheel is a delta of 120; a positive delta steps the field up.
  void Wheel(int delta) {
    QWheelEvent event(QPointF(5, 5), edit.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&edit, &event);
  }
  // Sends the drag-enter first and the drop only if the enter was accepted, as Qt does. True means
  // that the widget took the event, not that the text changed.
  bool Drop(const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&edit, &enter);
    if (!enter.isAccepted()) return false;
    lastAction = enter.dropAction();
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(&edit, &drop);
    return drop.isAccepted();
  }

  // The edit is built on the model, so the model must be declared first: members are constructed
  // in this order and destroyed in reverse.
  TimeCodeEditModel model{kQvUiTcDrop, TimeCodeEditOptions::Settings()};
  CTimeCodeEdit edit{model};
  Qt::DropAction lastAction = Qt::IgnoreAction;
};

TEST_F(CTimeCodeEditTest, KeysReachTheModelAndTheWidgetShowsIt) {
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClicks(&edit, "2x9");  // 9 is refused after 2; x is swallowed
  EXPECT_EQ("21:00:00:00", edit.text());
  EXPECT_EQ(1, edit.selectionStart());
  // End selects the last digit, index 10 of the 11 characters. Neither Backspace nor Delete may
  // remove it, since the text keeps its fixed shape.
  QTest::keyClick(&edit, Qt::Key_End);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ("21:00:00:00", edit.text());
  EXPECT_EQ(10, edit.selectionStart());
  EXPECT_EQ("0", edit.selectedText());
  // A step selects the whole two-digit field, where typing and caret keys select one digit.
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ("21:00:00:01", edit.text());
  EXPECT_EQ("01", edit.selectedText());
  EXPECT_EQ(model.Text(), edit.text().toStdString());
}

TEST_F(CTimeCodeEditTest, PasteAndCutCannotBringUncheckedText) {
  QApplication::clipboard()->setText("99:99:99:99");
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ("01:00:00:00", edit.text());
}

TEST_F(CTimeCodeEditTest, TheWheelStepsTheFieldUnderTheCaret) {
  QTest::keyClick(&edit, Qt::Key_Home);
  Wheel(120);
  EXPECT_EQ("02:00:00:00", edit.text());
  Wheel(-120);
  Wheel(-120);
  EXPECT_EQ("00:00:00:00", edit.text());
  EXPECT_EQ("00", edit.selectedText());
}

TEST_F(CTimeCodeEditTest, DropsTakeOnlyValidTimeCodes) {
  EXPECT_TRUE(Drop("01:02:03:04"));
  EXPECT_EQ(Qt::MoveAction, lastAction);
  EXPECT_EQ("01:02:03:04", edit.text());
  // The drop is accepted although hour 25 is refused, so the text must be checked too. Ctrl turns
  // the proposed move into a copy.
  EXPECT_TRUE(Drop("25:00:00:00", Qt::ControlModifier));
  EXPECT_EQ(Qt::CopyAction, lastAction);
  EXPECT_EQ("01:02:03:04", edit.text());
  EXPECT_TRUE(Drop("00:01:00:00"));  // no such frame in drop-frame time code
  EXPECT_EQ("01:02:03:04", edit.text());

  QMimeData image;
  image.setImageData(QImage(1, 1, QImage::Format_RGB32));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&edit, &enter);
  EXPECT_FALSE(enter.isAccepted());
}

TEST_F(CTimeCodeEditTest, APressAndAMoveDragTheWholeText) {
  ui::ScriptedDragSource drag;
  drag.Answer(ui::DropAction::kMove);
  edit.SetDragSource(&drag);
  QTest::mousePress(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(4, 5));
  // A move event names no changed button; the held left button is in the next argument.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 5), edit.mapToGlobal(QPointF(40, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&edit, &move);
  QTest::mouseRelease(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(40, 5));
  ASSERT_EQ(1u, drag.Drags().size());
  EXPECT_EQ("01:00:00:00", drag.Drags()[0].text);
  EXPECT_TRUE(drag.Drags()[0].allowMove);
  // Moved away, yet the control keeps its text; the selection is cleared.
  EXPECT_EQ("01:00:00:00", edit.text());
  EXPECT_FALSE(edit.hasSelectedText());
}

TEST_F(CTimeCodeEditTest, AClickSelectsTheDigitUnderIt) {
  QTest::mouseClick(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(2, 5));
  EXPECT_EQ(1, edit.selectedText().size());
  EXPECT_EQ(model.SelectionStart(), edit.selectionStart());
}

}  // namespace
}  // namespace qv::timecode
