// The boards of a machine description become board models in their slots, configured by their sections' keys;
// a section with a bad value makes no board and says why.

#include <gtest/gtest.h>

#include "platform/board/BoardFactory.h"
#include "platform/board/BoardModel.h"
#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Machine.h"
#include "tests/support/TestRoot.h"

namespace qv::board::testing {
namespace {

class BoardFactoryTest : public qv::test::RootedTest {};

USHORT ConfigWord(kernel::PciDeviceModel& model, ULONG offset) {
  USHORT value = 0;
  EXPECT_EQ(2u, model.ConfigSpace().Read(offset, &value, 2));
  return value;
}

TEST_F(BoardFactoryTest, TheMachinesBoardsAreBoardModelsConfiguredByTheirSections) {
  InstallBoardModels();
  kernel::ManualClock clock;
  kernel::Kernel kernel(clock);
  kernel::MachineDescription description;
  description.boards.push_back({0, 0, 3, {{"pacing", "manual"}, {"serialnumber", "77"}}});
  description.boards.push_back({1, 0, 9, {{"pacing", "manual"}}});
  kernel::Machine machine(kernel, description);

  auto* first = dynamic_cast<BoardModel*>(machine.Board(0));
  auto* second = dynamic_cast<BoardModel*>(machine.Board(1));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(77u, first->Config().serialNumber);
  for (BoardModel* board : {first, second}) {
    EXPECT_EQ(0x1057, ConfigWord(*board, 0));
    EXPECT_EQ(0x1801, ConfigWord(*board, 2));
    EXPECT_EQ(0x7E51, ConfigWord(*board, 0x2C));
    EXPECT_EQ(0x0B2C, ConfigWord(*board, 0x2E));
  }
  EXPECT_NE(ConfigWord(*first, 0x3C) & 0xFF, ConfigWord(*second, 0x3C) & 0xFF) << "one interrupt line each";
}

TEST_F(BoardFactoryTest, ABadValueMakesNoBoardAndSaysWhy) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, MakeBoardModel({2, 0, 5, {{"pacing", "sometimes"}}}));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, said.find("[Board2]")) << said;
  EXPECT_NE(std::string::npos, said.find("pacing")) << said;
}

}  // namespace
}  // namespace qv::board::testing
