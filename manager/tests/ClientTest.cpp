// A client of the shared library, built as one: it reaches the manager through the client header only. The
// registry it shares with the library is the one in files under the test's root.
#include "QvMpgMan.h"

#include <gtest/gtest.h>

#include "platform/sys/Registry.h"
#include "tests/support/TestRoot.h"

namespace {

using ClientTest = qv::test::RootedTest;

TEST_F(ClientTest, ManagerStartsReportsAndEndsThroughTheSharedLibrary) {
  SqvManagerInfo info[2]{};
  EXPECT_EQ(kQvErrNoManager, qvReadInfo(info));

  qv::sys::RegKey key;
  ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\QvMpg\\Parameters",
                          qv::sys::REG_OPTION_VOLATILE));
  ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "NumOfCard", 0));
  SqvInit init{};
  ASSERT_EQ(0, qvInitManager(&init, nullptr));
  ASSERT_EQ(0, qvReadInfo(info));
  EXPECT_STREQ("3.50", info[0].szVersion);
  HEOBJ object = nullptr;
  EXPECT_EQ(-31666, qvCreateEncObject(nullptr, nullptr, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(0, qvExitManager());
}

}  // namespace
