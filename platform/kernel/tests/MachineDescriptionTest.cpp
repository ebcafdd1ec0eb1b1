// The machine description: the default without a file, boards in their slots with their own keys, and each kind
// of malformed file refused with a reason that names the line at fault.

#include "platform/kernel/MachineDescription.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/Paths.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::kernel::MachineDescription;
using qv::kernel::ReadMachineDescription;

class MachineDescriptionTest : public qv::test::RootedTest {
 protected:
  // Reads the description after writing `text` as the file.
  bool Read(const std::string& text, MachineDescription* out, std::string* error) {
    EXPECT_TRUE(qv::test::WriteFileBytes(Path(), {text.begin(), text.end()}));
    return ReadMachineDescription(Path(), out, error);
  }
  static std::string Path() { return qv::kernel::MachineDescriptionPath(); }
};

TEST_F(MachineDescriptionTest, WithoutAFileOneBoardInSlot3AndTheDriverInstalled) {
  EXPECT_EQ(qv::sys::Root() + "/machine.ini", Path());
  MachineDescription description;
  description.driverInstalled = false;
  std::string error;
  ASSERT_TRUE(ReadMachineDescription(Path(), &description, &error));
  EXPECT_TRUE(description.driverInstalled);
  ASSERT_EQ(1u, description.boards.size());
  EXPECT_EQ(0, description.boards[0].index);
  EXPECT_EQ(0u, description.boards[0].bus);
  EXPECT_EQ(3u, description.boards[0].device);
  EXPECT_TRUE(description.boards[0].keys.empty());
}

TEST_F(MachineDescriptionTest, BoardsTakeTheirSlotsAndKeepTheirKeys) {
  MachineDescription description;
  std::string error;
  ASSERT_TRUE(Read("[Machine]\r\nDriver=Installed\r\nBoards=3\r\n"
                   "[Board0]\r\nSlot=0:9\r\nType=QV-760\r\nLive Sources=\"camera a\"\r\n"
                   "[board1]\r\n"
                   "[Board2]\r\nSLOT = 2:31\r\n"
                   "[Deck]\r\nTape=in\r\n",  // the tape deck's, not the machine's
                   &description, &error))
      << error;
  EXPECT_TRUE(description.driverInstalled);
  ASSERT_EQ(3u, description.boards.size());
  const struct {
    ULONG bus;
    ULONG device;
  } slots[] = {{0, 9}, {0, 4}, {2, 31}};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(n, description.boards[n].index);
    EXPECT_EQ(slots[n].bus, description.boards[n].bus) << n;
    EXPECT_EQ(slots[n].device, description.boards[n].device) << n;
  }
  const std::map<std::string, std::string> keys{{"slot", "0:9"}, {"type", "QV-760"}, {"live sources", "camera a"}};
  EXPECT_EQ(keys, description.boards[0].keys);
  EXPECT_TRUE(description.boards[1].keys.empty());
  EXPECT_EQ((std::map<std::string, std::string>{{"slot", "2:31"}}), description.boards[2].keys);
}

TEST_F(MachineDescriptionTest, NoDriverAndNoBoardsAreDescriptionsToo) {
  MachineDescription description;
  std::string error;
  ASSERT_TRUE(Read("[Machine]\nDriver=none\n", &description, &error)) << error;
  EXPECT_FALSE(description.driverInstalled);
  ASSERT_EQ(1u, description.boards.size()) << "one board by default, its section optional";
  EXPECT_EQ(3u, description.boards[0].device);

  ASSERT_TRUE(Read("[Machine]\nBoards=0\n", &description, &error)) << error;
  EXPECT_TRUE(description.driverInstalled);
  EXPECT_TRUE(description.boards.empty());
}

TEST_F(MachineDescriptionTest, AMalformedFileIsRefusedWithTheLineAtFault) {
  struct Case {
    const char* name;
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"unknown driver", "[Machine]\nDriver=maybe\n", "[Machine] Driver=maybe"},
      {"too many boards", "[Machine]\nBoards=9\n", "[Machine] Boards=9: not a number from 0 to 8"},
      {"negative boards", "[Machine]\nBoards=-1\n", "[Machine] Boards=-1"},
      {"boards not a number", "[Machine]\nBoards=two\n", "[Machine] Boards=two"},
      {"missing section", "[Machine]\nBoards=2\n[Board0]\n", "[Board1] is missing"},
      {"device out of range", "[Machine]\nBoards=1\n[Board0]\nSlot=0:32\n", "[Board0] Slot=0:32: not bus:device"},
      {"bus out of range", "[Machine]\n[Board0]\nSlot=256:3\n", "[Board0] Slot=256:3"},
      {"no colon", "[Machine]\n[Board0]\nSlot=3\n", "[Board0] Slot=3"},
      {"empty device", "[Machine]\n[Board0]\nSlot=0:\n", "[Board0] Slot=0:"},
      {"two in one slot", "[Machine]\nBoards=2\n[Board0]\nSlot=0:4\n[Board1]\n",
       "[Board0] and [Board1] are both in slot 0:4"},
      // What would otherwise be ignored or boot the default machine.
      {"no [Machine] section", "[Board0]\nSlot=0:3\n", "no [Machine] section"},
      {"random bytes", "\x8f\x13=\xe4\x01\x7fZ[\x9c\n\xff\xfe\x02", "no [Machine] section"},
      {"an empty file", "", "no [Machine] section"},
      {"a misspelt key of the machine", "[Machine]\nBoard=2\n", "[Machine] Board: not a key of the machine"},
      {"a board beyond the count", "[Machine]\nBoards=2\n[Board0]\n[Board1]\n[Board2]\nSerialNumber=5\n",
       "[Board2]: not a section of the machine (Boards=2: [Machine], [Board0] to [Board1])"},
      {"a board section without a count", "[Machine]\n[Board0]\n[Board1]\n",
       "[Board1]: not a section of the machine (Boards=1: [Machine], [Board0])"},
      {"a misspelt section", "[Machine]\nBoards=0\n[Bord0]\n", "[Bord0]: not a section of the machine (Boards=0"},
      {"a board number written with a zero", "[Machine]\nBoards=2\n[Board0]\n[Board1]\n[Board01]\n",
       "[Board01]: not a section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MachineDescription description;
    std::string error;
    EXPECT_FALSE(Read(c.text, &description, &error));
    EXPECT_EQ(0u, error.rfind(Path() + ": ", 0)) << error;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
  }
}

}  // namespace
