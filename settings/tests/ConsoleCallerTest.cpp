// A caller without a QApplication, as a console program or a plug-in host is: the exports give their dialogs an
// application for as long as each runs. This binary makes none of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "QvMpgUI.h"
#include "platform/ui/DialogModel.h"
#include "settings/QtDialogHost.h"
#include "settings/SettingsProfile.h"
#include "tests/support/Packed.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestRoot.h"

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

}  // namespace
}  // namespace qv::settings
