// The download modes' names taken from the settings library's message table, and the plan the real ones make: each
// plug-in mode shares its files with a controller mode, and modes that differ in the video variant alone differ in
// the VDSP program alone.

#include "platform/board/tools/ModeNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board/tools/FirmwarePlan.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace qv::board::tools {
namespace {

class ModeNamesTest : public qv::test::RootedTest {};

// A table with the mode numbers 6005-6019 and 7190-7198 named after themselves, among other texts.
std::string SampleTable(int leaveOut = 0) {
  std::string table = "# a comment\ngroup\t6000\t167\tcontroller\n6003\t006003 : a question\n";
  for (int number = 7198; number >= 7190; --number) {
    if (number != leaveOut) table += std::to_string(number) + "\tM" + std::to_string(number) + "\n";
  }
  for (int number = 6005; number <= 6019; ++number) {
    if (number != leaveOut) table += std::to_string(number) + "\tM" + std::to_string(number) + "\n";
  }
  return table + "6020\tEncoding... \n7199\tnot a mode\n";
}

TEST_F(ModeNamesTest, TheModeNumbersTextsInTheOrderOfTheirNumbers) {
  const std::string path = m_root.dir() + "/messages.tsv";
  const std::string table = SampleTable();
  ASSERT_TRUE(qv::test::WriteFileBytes(path, std::vector<uint8_t>(table.begin(), table.end())));
  std::string error;
  const auto names = ReadModeNames(path, &error);
  ASSERT_TRUE(names.has_value()) << error;
  std::vector<std::string> expected;
  for (int number = 6005; number <= 6019; ++number) expected.push_back("M" + std::to_string(number));
  for (int number = 7190; number <= 7198; ++number) expected.push_back("M" + std::to_string(number));
  EXPECT_EQ(expected, *names);
}

TEST_F(ModeNamesTest, AMissingNumberOrFileIsReported) {
  const std::string path = m_root.dir() + "/messages.tsv";
  const std::string table = SampleTable(7194);
  ASSERT_TRUE(qv::test::WriteFileBytes(path, std::vector<uint8_t>(table.begin(), table.end())));
  std::string error;
  EXPECT_FALSE(ReadModeNames(path, &error).has_value());
  EXPECT_EQ(path + ": no text 7194 (a download mode's name)", error);
  EXPECT_FALSE(ReadModeNames(m_root.dir() + "/none.tsv", &error).has_value());
  EXPECT_EQ(m_root.dir() + "/none.tsv: No such file or directory", error);
}

TEST_F(ModeNamesTest, ALineThatIsNeitherAGroupNorATextIsRefusedWithItsNumber) {
  const std::string path = m_root.dir() + "/messages.tsv";
  struct Case {
    const char* name;
    std::string line;
    std::string reason;
  };
  const Case cases[] = {
      {"a number of 11 digits", "12345678901\ttoo long", "a text number out of range"},
      {"a number past the largest int", "2147483648\tjust past", "a text number out of range"},
      {"a group whose count is too large", "group\t6000\t99999999999\ttitle", "a group whose base or count is not a number"},
      {"a group without its title", "group\t6000\t167", "neither a group nor a text"},
      {"a text without a number", "\tno number", "neither a group nor a text"},
      {"a number with a sign", "-6005\tnegative", "neither a group nor a text"},
      {"a text with a second tab", "6005\ttwo\ttabs", "neither a group nor a text"},
      {"no tab at all", "6005 a space", "neither a group nor a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad line is the third: after the comment and the group the sample starts with.
    std::string table = SampleTable();
    table.insert(table.find('\n', table.find("group")) + 1, c.line + "\r\n");
    ASSERT_TRUE(qv::test::WriteFileBytes(path, std::vector<uint8_t>(table.begin(), table.end())));
    std::string error;
    EXPECT_FALSE(ReadModeNames(path, &error).has_value());
    EXPECT_EQ(path + ":3: " + c.reason, error);
  }
}

TEST_F(ModeNamesTest, TheRealModesShareTheirFilesAsThePlanSays) {
  std::string error;
  const auto names = ReadModeNames(QV_MESSAGE_TABLE, &error);
  ASSERT_TRUE(names.has_value()) << error;
  ASSERT_EQ(15u + 9u, names->size());
  const auto plan = FirmwarePlan::Make(*names, &error);
  ASSERT_TRUE(plan.has_value()) << error;
  const std::vector<ModeFiles>& sections = plan->Sections();
  ASSERT_EQ(names->size() + 1, sections.size());

  const auto sameFiles = [](const ModeFiles& a, const ModeFiles& b) {
    return a.adsp == b.adsp && a.vdsp == b.vdsp && a.fpga == b.fpga;
  };
  const auto vdspAlone = [](const ModeFiles& a, const ModeFiles& b) {
    return a.adsp == b.adsp && a.vdsp != b.vdsp && a.fpga == b.fpga;
  };
  // Every plug-in mode (7190-7198) has a controller mode (6005-6019) of the same files.
  for (size_t plugin = 15; plugin < names->size(); ++plugin) {
    SCOPED_TRACE(sections[plugin].mode);
    bool found = false;
    for (size_t controller = 0; controller < 15; ++controller) found = found || sameFiles(sections[plugin], sections[controller]);
    EXPECT_TRUE(found);
  }
  // 6006 and 6007, 6009 and 6010, 6012 and 6013, 6015 and 6016, 6018 and 6019 differ in the variant alone.
  for (size_t first : {1, 4, 7, 10, 13}) {
    SCOPED_TRACE(sections[first].mode);
    EXPECT_TRUE(vdspAlone(sections[first], sections[first + 1]));
  }
  EXPECT_EQ(3u, plan->Adsp().size());
  EXPECT_EQ(3u, plan->Vdsp().size());
  EXPECT_EQ(4u, plan->Fpga().size());
}

}  // namespace
}  // namespace qv::board::tools
