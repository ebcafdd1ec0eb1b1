// The views of the two System Parameters dialogs, offscreen: the widgets show the models, the user's actions
// reach them, Enter only ends the edit it is pressed in, and a refused PID takes the focus back. Through the
// library's own host, pages 2 and 3 are placed and report where they closed.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QtTest/QTest>

#include "QvMpgUI.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/QtDialogHost.h"
#include "settings/dialogs/PsSystemDialogView.h"
#include "settings/dialogs/TsSystemDialogView.h"
#include "settings/tests/FindControl.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using namespace qv::settings;

using qv::settings::test::Find;

/// Runs `step` once the dialog's modal loop is running.
void WhenShown(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

/// Types `text` over an edit's text and presses Enter in it.
void TypeAndEnter(QLineEdit& edit, const char* text) {
  // With the old text selected, the first typed key replaces it; otherwise the keys would be
  // inserted at the cursor.
  edit.selectAll();
  QTest::keyClicks(&edit, QString::fromLatin1(text));
  QTest::keyClick(&edit, Qt::Key_Return);
  QApplication::processEvents();
}

// The constructor fills both the transport stream and the program stream part of one record; a
// test then sets the id and overrides what it needs before it builds its model. OK writes the
// edits back into m_dialog, which is where the tests read the results once Run() has returned.
class SystemDialogViewsTest : public qv::test::RootedTest {
 protected:
  SystemDialogViewsTest() {
    m_dialog.context.modelIndex = 5;
    SqvUiTsParam& ts = m_dialog.ioParam.tsParam;
    ts.udwSystemBitRate = 10000000;
    ts.isAudio1 = 1;
    ts.isAudio2 = 1;
    ts.udwPMTPID = 256;
    ts.udwVideoPID = 4113;
    ts.udwAudio1PID = 4352;
    ts.udwAudio2PID = 4353;
    ts.udwPATCycle = 45000;
    SqvUiPsParam& ps = m_dialog.ioParam.psParam;
    ps.udwSystemBitRate = 10000000;
    ps.udwVideoID = 0xE2;
    ps.udwAudioID = 0xC1;
  }
  qv::ui::ScriptedUi m_ui;
  SettingsDialog m_dialog;
};

// Run() blocks until the dialog ends, so the checks are queued first and run inside its modal
// loop. The click on OK at the end of the step is what lets Run() return, and the record is
// checked after that.
TEST_F(SystemDialogViewsTest, TransportStreamEditsAndEnter) {
  using Model = TsSystemDialogModel;
  m_dialog.id = DialogId::kSystemTs;
  // The scripted services record message boxes, so a refusal can be read from m_ui.messages
  // without a box stopping the test.
  Model model(m_dialog, m_ui.Services());
  TsSystemDialogView view(model);
  WhenShown([&] {
    EXPECT_EQ("System Parameters", view.windowTitle().toStdString());
    auto* slider = Find<QSlider>(view, Model::kIdSystemSlider);
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(120, slider->maximum());
    // A slider step is 100000 bit/s: 10000000 / 100000 = 100, and the maximum of 120 is 12 Mbit/s.
    EXPECT_EQ(100, slider->value());
    EXPECT_EQ("10.000000", Find<QLineEdit>(view, Model::kIdSystemRate)->text().toStdString());
    auto* pmt = Find<QLineEdit>(view, Model::kIdPmtPid);
    auto* video = Find<QLineEdit>(view, Model::kIdVideoPid);
    ASSERT_NE(nullptr, pmt);
    ASSERT_NE(nullptr, video);
    EXPECT_EQ("256", pmt->text().toStdString());
    EXPECT_EQ("100h", Find<QLabel>(view, Model::kIdPmtHex)->text().toStdString());
    EXPECT_EQ("1101h", Find<QLabel>(view, Model::kIdAudio2Hex)->text().toStdString());
    EXPECT_TRUE(Find<QLineEdit>(view, Model::kIdAudio2Pid)->isEnabled());
    EXPECT_TRUE(Find<QGroupBox>(view, Model::kIdSelectionGroup)->isEnabled());
    EXPECT_EQ("2", Find<QComboBox>(view, Model::kIdPatInterval)->currentText().toStdString());

    // Enter in an edit checks it and nothing more.
    TypeAndEnter(*video, "8190");
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(std::nullopt, model.Result());
    EXPECT_EQ("1ffeh", Find<QLabel>(view, Model::kIdVideoHex)->text().toStdString());
    // 15 is refused with message 8096 and the edit returns to the last accepted value, 256.
    // SystemPagesTest has the same edit take 16.
    TypeAndEnter(*pmt, "15");
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(std::vector<uint32_t>{8096}, m_ui.messages.Numbers());
    EXPECT_EQ("256", pmt->text().toStdString());

    // Leaving a refused edit for another brings the focus back to it.
    pmt->setFocus();
    pmt->selectAll();
    QTest::keyClicks(pmt, QStringLiteral("8191"));
    video->setFocus();
    QApplication::processEvents();
    // Numbers() accumulates: the first 8096 came from 15, the second from 8191. Just one is added,
    // so moving the focus out and back does not raise another box.
    EXPECT_EQ((std::vector<uint32_t>{8096, 8096}), m_ui.messages.Numbers());
    EXPECT_EQ("256", pmt->text().toStdString());
    // focusWidget() names the focused child of this window even when the window is not the active
    // one, a condition that hasFocus() would add.
    EXPECT_EQ(pmt, view.focusWidget());

    Find<QRadioButton>(view, Model::kIdSelectDolby)->click();
    EXPECT_FALSE(Find<QRadioButton>(view, Model::kIdSelectMpeg)->isChecked());
    Find<QCheckBox>(view, Model::kIdAutoAdjust)->click();
    EXPECT_FALSE(slider->isEnabled());
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  EXPECT_EQ(8190u, Val(m_dialog.ioParam.tsParam.udwVideoPID));
  EXPECT_EQ(256u, Val(m_dialog.ioParam.tsParam.udwPMTPID));
  EXPECT_EQ(1u, Val(m_dialog.ioParam.tsParam.udwAudioSelect));
  EXPECT_EQ(1u, Val(m_dialog.ioParam.tsParam.isAutoSystemBitRate));
  EXPECT_EQ(45000u, Val(m_dialog.ioParam.tsParam.udwPATCycle));
}

// Two independent conditions in one dialog: VBR video disables the rate controls and shows "VBR"
// in place of a number, and a missing second audio stream disables its PID and the choice between
// the streams.
TEST_F(SystemDialogViewsTest, TransportStreamWithVbrVideoAndOneAudio) {
  using Model = TsSystemDialogModel;
  m_dialog.id = DialogId::kSystemTs;
  m_dialog.request.isVideoVBR = 1;
  m_dialog.ioParam.tsParam.isAudio2 = 0;
  Model model(m_dialog, m_ui.Services());
  TsSystemDialogView view(model);
  WhenShown([&] {
    EXPECT_EQ("VBR", Find<QLineEdit>(view, Model::kIdSystemRate)->text().toStdString());
    EXPECT_FALSE(Find<QLineEdit>(view, Model::kIdSystemRate)->isEnabled());
    EXPECT_FALSE(Find<QSlider>(view, Model::kIdSystemSlider)->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(view, Model::kIdAutoAdjust)->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(view, Model::kIdAudio2Pid)->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>(view, Model::kIdSelectMpeg)->isEnabled());
    EXPECT_TRUE(Find<QLabel>(view, Model::kIdSingleAudioNote)->isVisible());
    Find<QPushButton>(view, qv::ui::kEndCancel)->click();
  });
  EXPECT_EQ(qv::ui::kEndCancel, view.Run());
}

TEST_F(SystemDialogViewsTest, ProgramStreamEditsAndEnter) {
  using Model = PsSystemDialogModel;
  m_dialog.id = DialogId::kSystemPs;
  // Format 2 fixes the audio id at 0xBD: the list shows it and is disabled, although the record
  // holds 0xC1.
  m_dialog.context.audioFormat = 2;
  Model model(m_dialog, m_ui.Services());
  PsSystemDialogView view(model);
  WhenShown([&] {
    EXPECT_EQ("System Parameters", view.windowTitle().toStdString());
    auto* slider = Find<QSlider>(view, Model::kIdSystemSlider);
    ASSERT_NE(nullptr, slider);
    EXPECT_EQ(140, slider->maximum());
    auto* rate = Find<QLineEdit>(view, Model::kIdSystemRate);
    EXPECT_EQ("10.000000", rate->text().toStdString());
    auto* video = Find<QComboBox>(view, Model::kIdVideoId);
    auto* audio = Find<QComboBox>(view, Model::kIdAudioId);
    EXPECT_EQ(16, video->count());
    EXPECT_EQ("E2 h", video->currentText().toStdString());
    // One more than the 32 MPEG audio stream ids C0h to DFh, because BDh is in the list too.
    EXPECT_EQ(33, audio->count());
    EXPECT_EQ("BD h", audio->currentText().toStdString());
    EXPECT_FALSE(audio->isEnabled());
    for (const int id : {Model::kIdRateControl, Model::kIdCopyright, Model::kIdPackSize, Model::kIdProgramStream,
                         Model::kIdStreamType}) {
      EXPECT_FALSE(Find<QWidget>(view, id)->isVisible()) << id;
    }

    // 8.000001 is refused with 8099 while 8 is taken below; the refused text must not move the
    // slider from 100.
    TypeAndEnter(*rate, "8.000001");
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(std::vector<uint32_t>{8099}, m_ui.messages.Numbers());
    EXPECT_EQ(100, slider->value());
    TypeAndEnter(*rate, "8");
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(std::nullopt, model.Result());
    EXPECT_EQ(80, slider->value());

    video->setCurrentIndex(4);
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice only, so the
    // test emits it to play that choice. Index 4 gives 0xE4.
    emit video->activated(4);
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  EXPECT_EQ(8000000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
  EXPECT_EQ(0xE4u, Val(m_dialog.ioParam.psParam.udwVideoID));
  EXPECT_EQ(0xBDu, Val(m_dialog.ioParam.psParam.udwAudioID));
}

// The opened hook is static and the test's hook refers to a local string; clearing it here keeps a
// later dialog from calling into a scope that has ended.
class SystemPagesOnScreenTest : public qv::test::RootedTest {
 protected:
  ~SystemPagesOnScreenTest() override { QtDialogHost::SetOpenedHook({}); }
};

// Goes through the exported functions, so the library opens the dialog itself. The hook gets hold
// of that dialog, plays the user and clicks OK; it is set again for each page because it captures
// that pass's caption by reference.
TEST_F(SystemPagesOnScreenTest, PagesRunPlacedOnTheLibrarysHost) {
  SqvUiInit init{};
  init.dwActionMode = 1;
  init.dwBoardType = 1;
  init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  for (const uint32_t page : {kQvUiPageSystemTs, kQvUiPageSystemPs}) {
    SCOPED_TRACE(page);
    std::string caption;
    QtDialogHost::SetOpenedHook([&caption, page](QDialog& dialog) {
      caption = dialog.windowTitle().toStdString();
      if (page == kQvUiPageSystemTs) {
        auto* edit = Find<QLineEdit>(dialog, TsSystemDialogModel::kIdAudio1Pid);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("4400"));
        QTest::keyClick(edit, Qt::Key_Return);
      } else {
        Find<QSlider>(dialog, PsSystemDialogModel::kIdSystemSlider)->setValue(64);
      }
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    });
    SqvUiCustom request{};
    request.dwPage = page;
    // With dwPosition 1 the dialog opens at 40, 30; nobody moves it, so the same numbers come back
    // as the place where it closed.
    request.dwPosition = 1;
    request.dwHorizon = 40;
    request.dwVertical = 30;
    std::strcpy(request.szTitle, "Output");
    SqvUiParam in{};
    in.IoParam.tsParam.udwPMTPID = 256;
    in.IoParam.tsParam.udwVideoPID = 4113;
    in.IoParam.tsParam.udwAudio1PID = 4352;
    in.IoParam.tsParam.isAudio1 = 1;
    in.IoParam.psParam.udwSystemBitRate = 10000000;
    SqvUiParam out{};
    SqvUiResult result{};
    // Both pages run with the transport stream output type; dwPage alone picks the dialog here.
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputTs, &in, &out, &result, kQvUiTcNonDrop));
    EXPECT_EQ("Output", caption);
    EXPECT_EQ(0u, Val(result.isCancelled));
    EXPECT_EQ(40, Val(result.dwPosX));
    EXPECT_EQ(30, Val(result.dwPosY));
    if (page == kQvUiPageSystemTs) {
      EXPECT_EQ(4400u, Val(out.IoParam.tsParam.udwAudio1PID));
      EXPECT_EQ(4352u, Val(in.IoParam.tsParam.udwAudio1PID));
    } else {
      // 64 x 100000 = 6400000; the input keeps 10000000 because the edits go to the separate
      // output record.
      EXPECT_EQ(6400000u, Val(out.IoParam.psParam.udwSystemBitRate));
      EXPECT_EQ(10000000u, Val(in.IoParam.psParam.udwSystemBitRate));
    }
  }
}

}  // namespace
