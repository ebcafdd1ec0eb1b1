// The helper that gives a library a QApplication for one modal dialog. This binary starts without one.
#include "platform/ui/ModalApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "tests/support/ScopedEnv.h"

namespace qv::ui {
namespace {

using test::NoScreen;
using test::ScopedEnv;

TEST(ModalApplicationTest, MakesAnApplicationForItsLifeAndRemovesIt) {
  ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  ASSERT_EQ(nullptr, QCoreApplication::instance());
  {
    ModalApplication app;
    EXPECT_TRUE(app.Available());
    EXPECT_TRUE(app.Owned());
    ASSERT_NE(nullptr, qobject_cast<QApplication*>(QCoreApplication::instance()));
    {
      ModalApplication nested;
      EXPECT_TRUE(nested.Available());
      EXPECT_FALSE(nested.Owned());
    }
    EXPECT_NE(nullptr, QCoreApplication::instance());

    // A modal dialog runs in it.
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { dialog.done(7); });
    EXPECT_EQ(7, dialog.exec());
  }
  EXPECT_EQ(nullptr, QCoreApplication::instance());

  // And again, as the next export call does.
  ModalApplication again;
  EXPECT_TRUE(again.Owned());
}

TEST(ModalApplicationTest, WithoutAScreenThereIsNoApplication) {
  const NoScreen noScreen;
  ModalApplication app;
  EXPECT_FALSE(app.Available());
  EXPECT_FALSE(app.Owned());
  EXPECT_EQ(nullptr, QCoreApplication::instance());
}

TEST(ModalApplicationTest, ACoreApplicationIsNotOneForWidgets) {
  int argc = 1;
  char name[] = "core";
  char* argv[] = {name, nullptr};
  QCoreApplication core(argc, argv);
  ModalApplication app;
  EXPECT_FALSE(app.Available());
  EXPECT_FALSE(app.Owned());
}

}  // namespace
}  // namespace qv::ui
