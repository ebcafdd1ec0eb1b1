// A caller without a QApplication, as a console program or a plug-in host is: the exports give their dialogs an
// application for as long as each runs. This binary makes none of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "QvMpgUI.h"
#include "platform/ui/DialogModel.h"
#include "platform/ui/Placement.h"
#include "settings/QtDialogHost.h"
#include "settings/SettingsProfile.h"
#include "tests/support/Oracles.h"
#include "tests/support/Packed.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestRoot.h"
#include "tests/support/VirtualScreen.h"
#include "tests/support/Wait.h"

namespace qv::settings {
namespace {

using qv::test::Val;

class ConsoleCallerTest : public qv::test::RootedTest {
 protected:
  ~ConsoleCallerTest() override { QtDialogHost::SetOpenedHook({}); }
  qv::test::ScopedEnv m_platform{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(ConsoleCallerTest, EachDialogRunsUnderAnApplicationOfItsOwn) {
  ASSERT_EQ(nullptr, QCoreApplication::instance());
  bool hadApplication = false;
  QtDialogHost::SetOpenedHook([&](QDialog& dialog) {
    hadApplication = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    dialog.findChild<QPushButton*>(QStringLiteral("ctl%1").arg(ui::kEndOk))->click();
  });
  SqvTimeCode tc{};
  uint32_t cancelled = 1;
  EXPECT_EQ(kQvUiOk, qvUiTCSetting(nullptr, 0, kQvUiTcNonDrop, 0, &tc, &cancelled));
  EXPECT_TRUE(hadApplication);
  EXPECT_EQ(0u, cancelled);
  EXPECT_EQ(1, Val(tc.bHour));
  EXPECT_EQ(nullptr, QCoreApplication::instance());

  // And again, for the next call.
  SqvTimeCode list[256] = {{0, 0, 5, 0}};
  SqvUiEntryRecord record{1, list};
  EXPECT_EQ(kQvUiEntryPointOk, SetEntryPoint(&record, 0, kQvUiTcNonDrop, nullptr));
  EXPECT_EQ(1, Val(record.wNumData));
  EXPECT_EQ(nullptr, QCoreApplication::instance());
}

// A dialog opened at a place and closed unmoved gives that place back in dwPosX/dwPosY, round after round: offscreen
// and under a window manager, which frames the dialog.
TEST_F(ConsoleCallerTest, ASettingsDialogComesBackWhereItWasPut) {
  QV_REQUIRE_ORACLES("Xvfb", "openbox", "xprop");
  qv::test::VirtualScreen screen(1280, 900);
  ASSERT_TRUE(screen.ready());
  SqvUiInit init{};
  init.dwActionMode = 1;
  init.dwBoardType = 1;
  init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "window manager" : "offscreen");
    qv::test::ScopedEnv platform("QT_QPA_PLATFORM", framed ? "xcb" : "offscreen");
    qv::test::ScopedEnv display("DISPLAY", screen.display().c_str());
    bool hadFrame = false;
    QtDialogHost::SetOpenedHook([&](QDialog& dialog) {
      // Closed only once the window manager has framed it, where the frame and the inside differ.
      if (framed) {
        hadFrame = qv::test::WaitUntil([&] {
          QApplication::processEvents();
          return dialog.frameGeometry().topLeft() != dialog.geometry().topLeft();
        });
      }
      dialog.findChild<QPushButton*>(QStringLiteral("ctl%1").arg(ui::kEndOk))->click();
    });
    for (const uint32_t mode : {ui::kPlaceAbsolute, ui::kPlaceOffset}) {
      SCOPED_TRACE(mode);
      int32_t x = 199, y = 130;
      for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE(round);
        SqvUiCustom request{};
        request.dwPage = kQvUiPageSystemTs;
        request.dwPosition = mode;
        request.dwHorizon = x;
        request.dwVertical = y;
        SqvUiParam in{};
        in.IoParam.tsParam.udwSystemBitRate = 10000000;
        in.IoParam.tsParam.udwPMTPID = 256;
        in.IoParam.tsParam.udwVideoPID = 4113;
        in.IoParam.tsParam.udwAudio1PID = 4352;
        SqvUiParam out{};
        SqvUiResult result{};
        ASSERT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputTs, &in, &out, &result, kQvUiTcNonDrop));
        EXPECT_EQ(framed, hadFrame);
        EXPECT_EQ(0u, Val(result.isCancelled));
        x = static_cast<int32_t>(Val(result.dwPosX));
        y = static_cast<int32_t>(Val(result.dwPosY));
        EXPECT_EQ(199, x);
        EXPECT_EQ(130, y);
      }
    }
  }
}

}  // namespace
}  // namespace qv::settings
