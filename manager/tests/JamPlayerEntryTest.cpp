// The FPGA configuration's player entry: the file it reads, what it traces of the player's answers, how it reports
// the program's end, and the last clocks it sends; over a scripted player and a scripted driver device.

#include "manager/JamPlayerEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "manager/tests/ScriptedBoard.h"
#include "manager/tests/ScriptedPlayer.h"
#include "platform/sys/Paths.h"
#include "tests/support/Files.h"

namespace {

namespace sys = qv::sys;
using qv::manager::JamCrcResult;
using qv::manager::JamHostFunctions;
using qv::manager::JamRunResult;

class JamPlayerEntryTest : public qv::test::ScriptedBoardTest {
 protected:
  void SetUp() override {
    ScriptedBoardTest::SetUp();
    ASSERT_TRUE(sys::MakeDirs(sys::WindowsDir()));
    m_file = sys::WindowsDir() + "/f1.stp";
    ASSERT_TRUE(qv::test::WriteFileBytes(m_file, m_image));
  }

  int Run() { return qv::manager::RunJamPlayer(&m_player, m_handle->hDevice, m_file.c_str()); }

  const std::vector<uint8_t> m_image{'N', 'O', 'T', 'E', ' ', '"', 'A', '"', ';'};
  std::string m_file;
  qv::test::ScriptedPlayer m_player;
};

TEST_F(JamPlayerEntryTest, RunsTheProgramWithDoConfigureAndSendsItsLastClocks) {
  m_player.notes = {{"DESIGN", "qv-vpp"}, {"DATE", "1999/10/26"}};
  m_player.program = [](JamHostFunctions& host) {
    for (int i = 0; i < 3; ++i) (void)host.JtagIo(1, 0, false);
    host.Export("CHECKSUM", 4660);
    return JamRunResult{};
  };
  EXPECT_EQ(0, Run());
  EXPECT_EQ(1, m_player.executions);
  EXPECT_EQ(m_image, m_player.lastImage);
  EXPECT_EQ((std::vector<std::string>{"DO_CONFIGURE=1"}), m_player.lastInitList);
  const auto calls = m_board->Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(JAM_BLOCK_WRITE, calls[0].code);
  EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 0x02, 0x02, 0x02, 0}), calls[0].in);
  EXPECT_TRUE(Logged("CRC matched: CRC value = 1234\n")) << Log();
  EXPECT_TRUE(Logged("NOTE \"DESIGN\" = \"qv-vpp\"\nNOTE \"DATE\" = \"1999/10/26\"\n")) << Log();
  EXPECT_TRUE(Logged("Export: key = \"CHECKSUM\", value = 4660\n"));
  EXPECT_TRUE(Logged("Exit code = 0... Success\nElapsed time = 00:00:00\n")) << Log();
  EXPECT_FALSE(Logged("# Error"));
}

TEST_F(JamPlayerEntryTest, CrcOutcomesAreTracedAndAMismatchOnlyTraced) {
  struct Case {
    JamCrcResult crc;
    const char* line;
  };
  const Case cases[] = {
      {{JamCrcResult::Outcome::kMatched, 0xBEEF, 0xBEEF, 0}, "CRC matched: CRC value = BEEF\n"},
      {{JamCrcResult::Outcome::kNotFound, 0, 0x0ABC, 0}, "Expected CRC not found, actual CRC value = 0ABC\n"},
      {{JamCrcResult::Outcome::kMismatch, 0x1234, 0xABCD, 0}, "CRC mismatch: expected 1234, actual ABCD\n"},
      {{JamCrcResult::Outcome::kError, 0, 0, 4}, "CRC function returned error code 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearLog();
    m_player.crc = c.crc;
    EXPECT_EQ(0, Run());
    EXPECT_TRUE(Logged(c.line)) << Log();
  }
  EXPECT_EQ(4, m_player.executions);
}

TEST_F(JamPlayerEntryTest, ExitCodesAndTheirTexts) {
  const char* const kTexts[] = {"Success",
                                "Illegal initialization values",
                                "Unrecognized device",
                                "Device revision is not supported",
                                "Device programming failure",
                                "Device is not blank",
                                "Device verify failure",
                                "SRAM configuration failure",
                                "Unknown exit code",
                                "Unknown exit code"};
  const int32_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -2};
  for (size_t i = 0; i < std::size(kCodes); ++i) {
    const int32_t code = kCodes[i];
    SCOPED_TRACE(code);
    ClearLog();
    m_player.program = [code](JamHostFunctions&) { return JamRunResult{0, code, 0}; };
    const std::string line = "Exit code = " + std::to_string(code) + "... " + kTexts[i] + "\n";
    if (code == 0) {
      EXPECT_EQ(0, Run());
      EXPECT_TRUE(Logged(line)) << Log();
      EXPECT_FALSE(Logged("# Error"));
    } else {
      EXPECT_EQ(1, Run());
      EXPECT_TRUE(Logged("# Error: -1 : " + line)) << Log();
    }
  }
}

TEST_F(JamPlayerEntryTest, PlayerStatusesAndTheirTexts) {
  const char* const kTexts[] = {"out of memory",
                                "stack overflow",
                                "file access error",
                                "unexpected end of file",
                                "illegal instruction code",
                                "integer overflow",
                                "divide by zero",
                                "CRC mismatch",
                                "internal error",
                                "bounds error",
                                "vector signal name not found",
                                "execution cancelled"};
  for (int32_t status = 1; status <= 13; ++status) {
    SCOPED_TRACE(status);
    ClearLog();
    m_player.program = [status](JamHostFunctions&) { return JamRunResult{status, 0, 40 + status}; };
    EXPECT_EQ(1, Run());
    const std::string line = status <= 12 ? "Error at address " + std::to_string(40 + status) + ": " +
                                                kTexts[status - 1] + ".\nProgram terminated.\n"
                                          : std::string("Unknown error code 13\n");
    EXPECT_TRUE(Logged(line)) << Log();
    EXPECT_TRUE(Logged("Elapsed time = 00:00:00\n"));
    EXPECT_FALSE(Logged("Exit code"));
  }
}

TEST_F(JamPlayerEntryTest, AHostFailureCancelsTheProgram) {
  // The board does not answer the TDO read; the player gives up with its status 12.
  m_board->failing = {KAICTRL_JAM_BYTE_READ};
  m_player.program = [](JamHostFunctions& host) {
    (void)host.JtagIo(0, 1, false);
    if (host.JtagIo(1, 1, true) < 0) return JamRunResult{12, 0, 17};
    return JamRunResult{};
  };
  EXPECT_EQ(1, Run());
  EXPECT_TRUE(Logged("# Error: 1 : I/O error on KAICTRL_JAM_BYTE_READ\n")) << Log();
  EXPECT_TRUE(Logged("Error at address 17: execution cancelled.\nProgram terminated.\n")) << Log();
}

TEST_F(JamPlayerEntryTest, TheLastClocksMustReachTheBoard) {
  m_board->failing = {JAM_BLOCK_WRITE};
  m_player.program = [](JamHostFunctions& host) {
    (void)host.JtagIo(1, 0, false);
    return JamRunResult{};
  };
  EXPECT_EQ(1, Run());
  EXPECT_TRUE(Logged("Exit code = 0... Success\n"));
  EXPECT_TRUE(Logged("# Error: 1 : I/O error on JAM_BLOCK_WRITE\n")) << Log();
}

// A file whose size the system states and whose reading gives less: the files of sysfs report a page and hold a
// line.
std::string FileThatReadsShort() {
  for (const char* path : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled",
                           "/sys/power/state"}) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > qv::test::ReadFileBytes(path).size()) return path;
  }
  return {};
}

TEST_F(JamPlayerEntryTest, FilesThatCannotBeReadAreReportedAndNotRun) {
  const std::string missing = sys::WindowsDir() + "/missing.stp";
  const std::string folder = sys::WindowsDir();
  struct Case {
    std::string path;
    std::string line;
  };
  std::vector<Case> cases = {
      {missing, "Error: can't access file \"" + missing + "\"\n"},
      {folder, "Error: can't open file \"" + folder + "\"\n"},
  };
  if (const std::string shortFile = FileThatReadsShort(); !shortFile.empty()) {
    cases.push_back({shortFile, "Error reading file \"" + shortFile + "\"\n"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ClearLog();
    EXPECT_EQ(1, qv::manager::RunJamPlayer(&m_player, m_handle->hDevice, c.path.c_str()));
    EXPECT_TRUE(Logged("# Error: 1 : " + c.line)) << Log();
  }
  EXPECT_EQ(0, m_player.executions);
  EXPECT_TRUE(m_board->Calls().empty());
}

TEST_F(JamPlayerEntryTest, WithoutAPlayerNothingRuns) {
  EXPECT_EQ(1, qv::manager::RunJamPlayer(nullptr, m_handle->hDevice, m_file.c_str()));
  EXPECT_TRUE(Logged("# Error: 1 : ")) << Log();
  EXPECT_TRUE(m_board->Calls().empty());
}

}  // namespace
