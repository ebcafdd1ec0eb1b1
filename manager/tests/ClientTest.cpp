// A client of the shared library, built as one: it reaches the manager through the client header only. The
// registry it shares with the library is the one in files under the test's root; the driver and the board model
// run inside the library, on the machine of that root (no description: one board, the driver installed).
#include "QvMpgMan.h"

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

namespace {

using ClientTest = qv::test::RootedTest;

TEST_F(ClientTest, ManagerStartsReportsAndEndsThroughTheSharedLibrary) {
  SqvManagerInfo info[2]{};
  EXPECT_EQ(kQvErrNoManager, qvReadInfo(info));

  SqvInit init{};
  ASSERT_EQ(0, qvInitManager(&init, nullptr));
  SqvSpecQV boards[1]{};
  int16_t count = 0;
  ASSERT_EQ(0, qvScanQV(1, boards, &count));
  EXPECT_EQ(1, count) << "the driver in the library counted the machine's board";
  EXPECT_EQ(1u, +boards[0].fudwFuncID);
  ASSERT_EQ(0, qvReadInfo(info));
  EXPECT_STREQ("3.50", info[0].szVersion);
  EXPECT_STREQ("Ver2.6 10/26/99 11:12:37", info[1].szVersion) << "the driver's own version text";
  EXPECT_EQ(2u, +info[1].udwMajorVersion);
  EXPECT_EQ(6u, +info[1].udwMinorVersion);
  HEOBJ object = nullptr;
  EXPECT_EQ(-31666, qvCreateEncObject(nullptr, nullptr, &object));
  EXPECT_EQ(nullptr, object);
  EXPECT_EQ(0, qvExitManager());
}

}  // namespace
