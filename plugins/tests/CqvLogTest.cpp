// The plug-in log's registry switches, read in the log and in the switches themselves.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "plugins/CqvLog.h"
#include "plugins/PluginStatus.h"
#include "plugins/tests/PluginFixture.h"
#include "tests/support/LogFixture.h"

namespace qv::plugins::test {
namespace {

class CqvLogTest : public PluginTest {
 protected:
  // Sends one line of each kind, so what comes out shows which kinds the mode lets through. The
  // prefixes in the expected texts are added by the log, not passed here.
  static void WriteEach(CqvLog& log) {
    log.ErrorStatus(-5, "an error\n");
    log.WarningLine("a warning\n");
    log.Trace("a trace\n");
  }
};

// An absent key is not an error: status stays 0, and neither the debugger nor any switch shows a
// sign of the log.
TEST_F(CqvLogTest, WithoutTheKeyNothingIsLoggedAndEverySwitchIsOff) {
  qv::test::DebugOutputCapture debug;
  CqvLog log;
  WriteEach(log);
  EXPECT_EQ("", debug.Text());
  EXPECT_EQ(0u, log.mode());
  // Joined with OR, the six switches give 0 only if each of them is 0.
  EXPECT_EQ(0u, log.udMode() | log.makeIniFile() | log.noUI() | log.noEncode() | log.useFieldType() |
                    log.useFieldTypePrem50());
  EXPECT_EQ(0, log.status());
}

TEST_F(CqvLogTest, PrintModeChoosesTheLinesWritten) {
  struct Case {
    const char* mode;
    uint32_t bits;
    const char* written;
  };
  // The bits add up: 1 for errors, 2 for warnings and 4 for traces, so "print error warning" is 3.
  // A mode that is not recognised gives 0; its file is still made, but stays empty.
  const Case cases[] = {
      {"print all", 7, "# Error: -5 : an error\n! Warning : a warning\na trace\n"},
      {"print error warning", 3, "# Error: -5 : an error\n! Warning : a warning\n"},
      {"print error", 1, "# Error: -5 : an error\n"},
      {"print everything", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The file is made anew at each load: what an earlier one wrote is gone.
    std::ofstream(LogPath()) << "old text\n";
    SetString("Print Mode", c.mode);
    SetString("Print File", LogPath());
    {
      // The log is closed at the end of this scope, before the file is read.
      CqvLog log;
      EXPECT_EQ(c.bits, log.mode());
      EXPECT_TRUE(log.HasFile());
      WriteEach(log);
    }
    EXPECT_EQ(c.written, Log());
  }
}

// The console adds its own bit to the mode and takes the place of a file. Nothing may go to the
// debugger as well.
TEST_F(CqvLogTest, ConsoleTakesOnlyTheErrorLinesToStandardOutput) {
  SetString("Print Mode", "print error");
  SetString("Print File", "console");
  qv::test::DebugOutputCapture debug;
  testing::internal::CaptureStdout();
  {
    CqvLog log;
    EXPECT_EQ(CqvLog::kModeError | CqvLog::kModeConsole, log.mode());
    WriteEach(log);
  }
  EXPECT_EQ("# Error: -5 : an error\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("", debug.Text());
}

// Both switches are set to 1 in the registry and still read 0, because the file's failure leaves
// them off. Tracing goes on, but to the debugger.
TEST_F(CqvLogTest, AFileInAMissingFolderLeavesTheSwitchesOffAndLogsToTheDebugger) {
  SetString("Print Mode", "print all");
  SetString("Print File", m_root.root() + "/no/such/folder/plugin.log");
  SetDword("UDMode", 1);
  SetDword("NoUI", 1);
  qv::test::DebugOutputCapture debug;
  CqvLog log;
  EXPECT_EQ(kErrLogFileCreate, log.status());
  EXPECT_FALSE(log.HasFile());
  EXPECT_EQ(0u, log.udMode());
  EXPECT_EQ(0u, log.noEncode());
  EXPECT_EQ(0u, log.noUI());
  log.Trace("to the debugger\n");
  EXPECT_EQ("to the debugger\n", debug.Text());
}

TEST_F(CqvLogTest, TheDwordSwitchesTurnTheModesOn) {
  struct Case {
    const char* name;
    uint32_t udMode, makeIniFile, makeIniFileOnly;
    uint32_t wantUd, wantIni, wantNoEncode;
  };
  // MakeIniFileOnly turns on two things, the parameter file and noEncode 1. UDMode 2 gives
  // noEncode 2, and MakeIniFile leaves noEncode at 0.
  const Case cases[] = {
      {"MakeIniFileOnly alone", 0, 0, 1, 0, 1, 1},
      {"UDMode alone", 2, 0, 0, 2, 0, 2},
      {"MakeIniFile alone", 0, 1, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are written in each round, so a value from the round before can't carry over.
    SetDword("UDMode", c.udMode);
    SetDword("MakeIniFile", c.makeIniFile);
    SetDword("MakeIniFileOnly", c.makeIniFileOnly);
    CqvLog log;
    EXPECT_EQ(c.wantUd, log.udMode());
    EXPECT_EQ(c.wantIni, log.makeIniFile());
    EXPECT_EQ(c.wantNoEncode, log.noEncode());
  }
  SetDword("NoUI", 1);
  SetDword("UseFieldType", 3);
  SetDword("UseFieldTypePrem5.0", 4);
  // A new log, since the switches are read when it is made.
  CqvLog log;
  EXPECT_EQ(1u, log.noUI());
  EXPECT_EQ(3u, log.useFieldType());
  EXPECT_EQ(4u, log.useFieldTypePrem50());
}

TEST_F(CqvLogTest, ALineIsCutAtItsBuffer) {
  LogEverything();
  {
    CqvLog log;
    // The 3000 characters are longer than the line buffer. The last byte goes to the terminator,
    // so kLineBytes - 1 characters remain.
    log.Trace("%s", std::string(3000, 'x').c_str());
  }
  EXPECT_EQ(std::string(CqvLog::kLineBytes - 1, 'x'), Log());
}

}  // namespace
}  // namespace qv::plugins::test
