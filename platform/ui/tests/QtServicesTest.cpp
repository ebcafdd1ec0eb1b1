// The Qt implementations of the services, driven offscreen: each box or dialog is answered from inside its own
// modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>

#include "platform/ui/QtFileDialogs.h"
#include "platform/ui/QtMessageBoxes.h"
#include "platform/ui/QtTimers.h"
#include "tests/support/TestRoot.h"

namespace qv::ui {
namespace {

// Queues a step for the modal widget that the next call opens. It must be called before that call,
// which blocks: the zero timer fires once the modal loop handles events. The step is captured by
// copy, because this function has returned by then.
template <typename Widget>
void WhenModal(std::function<void(Widget&)> step) {
  QTimer::singleShot(0, [step] {
    auto* widget = qobject_cast<Widget*>(QApplication::activeModalWidget());
    ASSERT_NE(nullptr, widget);
    step(*widget);
  });
}

TEST(QtMessageBoxesTest, ShowsTheTextWithLineBreaksAndReturnsTheButtonPressed) {
  struct Case {
    MessageButtons buttons;
    QMessageBox::StandardButton press;
    MessageAnswer answer;
  };
  const Case kCases[] = {
      {MessageButtons::kOk, QMessageBox::Ok, MessageAnswer::kOk},
      {MessageButtons::kOkCancel, QMessageBox::Cancel, MessageAnswer::kCancel},
      {MessageButtons::kYesNo, QMessageBox::No, MessageAnswer::kNo},
      {MessageButtons::kYesNoCancel, QMessageBox::Yes, MessageAnswer::kYes},
  };
  QtMessageBoxes boxes;
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    // Copied out of the box inside the step, since the comparison comes after Show has returned.
    QString shownText, shownTitle;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
      shownText = box.text();
      shownTitle = box.windowTitle();
      // Clicking the real button closes the box, and that lets Show return.
      box.button(c.press)->click();
    });
    // A lone carriage return and a CR LF pair each become one line break, so the text has three
    // lines and no blank one.
    EXPECT_EQ(c.answer, boxes.Show({"Title", "one\rtwo\r\nthree", MessageIcon::kQuestion, c.buttons, 1, 2}));
    EXPECT_EQ("one\ntwo\nthree", shownText);
    EXPECT_EQ("Title", shownTitle);
  }
}

TEST(QtMessageBoxesTest, EscapeAnswersAsClosingTheBox) {
  QtMessageBoxes boxes;
  WhenModal<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  // The same answer that DismissAnswer gives for a Yes/No box.
  EXPECT_EQ(MessageAnswer::kNo, boxes.Show({"T", "q", MessageIcon::kQuestion, MessageButtons::kYesNo, 0, 0}));
}

// Gives each case its own root, held as a member so that it lasts as long as the case. Dir() needs
// QV_ROOT to be set, because a std::string cannot be made from a null pointer.
class QtFileDialogsTest : public ::testing::Test {
 protected:
  test::TempRoot root;
  std::string Dir() const { return std::getenv("QV_ROOT"); }
};

TEST_F(QtFileDialogsTest, OpenReturnsTheChosenFileAndCancelNone) {
  const std::string file = Dir() + "/list.txt";
  // The file has to exist before the dialog can accept it. The temporary stream closes at the end
  // of this statement, so the file is complete by then.
  std::ofstream(file) << "x\n";
  QtFileDialogs files;
  FileRequest request;
  request.title = "Import";
  request.filters = ParseWindowsFilter("All files(*.*) | *.*; ||");
  request.initialPath = Dir();
  QStringList filters;
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    dialog.selectFile(QString::fromStdString(file));
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(file, files.OpenFile(request));
  // Qt expects the patterns in brackets after the description, so the parsed "*" is appended to a
  // description that already has brackets.
  EXPECT_EQ(QStringList{"All files(*.*) (*)"}, filters);

  WhenModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(std::nullopt, files.OpenFile(request));
}

TEST_F(QtFileDialogsTest, SaveAddsTheDefaultExtension) {
  QtFileDialogs files;
  FileRequest request;
  request.defaultExtension = "txt";
  request.initialPath = Dir();
  bool confirms = false;
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    // Qt states this option in the negative: if it is not set, the dialog asks before overwriting.
    confirms = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    // Picked without an extension; ".txt" must come from the request's default.
    dialog.selectFile(QString::fromStdString(Dir() + "/out"));
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(Dir() + "/out.txt", files.SaveFile(request));
  EXPECT_TRUE(confirms);
}

TEST(QtTimersTest, ATimerTicksInTheEventLoopUntilStopped) {
  QtTimers timers;
  auto timer = timers.CreateTimer();
  int ticks = 0;
  QEventLoop loop;
  const int64_t start = timers.GetClock().NowMs();
  timer->Start(std::chrono::milliseconds(1), [&] {
    // The third tick stops the timer from within its own callback and then ends the loop, so
    // exec() returns with exactly three ticks.
    if (++ticks == 3) {
      timer->Stop();
      loop.quit();
    }
  });
  EXPECT_TRUE(timer->IsActive());
  loop.exec();
  EXPECT_EQ(3, ticks);
  EXPECT_FALSE(timer->IsActive());
  // Checks just that the clock does not run backwards; how long the ticks took depends on the
  // machine.
  EXPECT_GE(timers.GetClock().NowMs(), start);
}

}  // namespace
}  // namespace qv::ui
