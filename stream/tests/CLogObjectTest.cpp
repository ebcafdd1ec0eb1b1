/*
 * Checks how the logger takes its levels and its target from registry values. The first tests
 * build loggers on keys of their own; the later ones look at the library's logger from child
 * processes. The values have to be written before a logger is constructed, because it reads them
 * and opens its file at that point. A child runs the same test body again under a role, does its
 * part and leaves, while the parent prepares the registry and compares the log file afterwards.
 */
#include "stream/log/CLogObject.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "stream/files/qvmanFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/LogFixture.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::kManagerKey;
using qv::test::ReadFileText;
using qv::test::SetLogValues;

// Kept apart from the manager key, which the library's own logger reads.
constexpr const char kTestKey[] = "SOFTWARE\\Test\\Logger";

class CLogObjectTest : public qv::test::RootedTest {
 protected:
  std::string LogPath() const { return m_root.dir() + "/qv.log"; }
  // Collects what is sent to the debugger, where the lines go when the log file cannot be opened.
  qv::test::DebugOutputCapture m_debugger;
};

// Errors and warnings are printed in two calls, a prefix and then the text, so the expected output
// also shows that the logger puts nothing between two calls.
void PrintAllLevels(CLogObject& log) {
  log.PrintError("# Error: %d : ", -31104);
  log.PrintError("E line (C::F)\n");
  log.PrintWarning("! Warning : ");
  log.PrintWarning("W line\n");
  log.PrintTrace("T %s\n", "line");
}

TEST_F(CLogObjectTest, PrintModeChoosesTheLevels) {
  struct Case {
    const char* name;
    bool createKey;
    const char* mode;
    const char* want;
  };
  // A null result means that no file may exist, an empty one that the file is created but stays
  // empty. The mode text must match exactly, including case, and any other text turns the levels
  // off.
  const Case cases[] = {
      {"no key", false, nullptr, nullptr},
      {"no Print Mode value", true, nullptr, ""},
      {"wrong case", true, "Print All", ""},
      {"unknown text", true, "print everything", ""},
      {"print all", true, "print all", "# Error: -31104 : E line (C::F)\n! Warning : W line\nT line\n"},
      {"print error warning", true, "print error warning", "# Error: -31104 : E line (C::F)\n! Warning : W line\n"},
      {"print error", true, "print error", "# Error: -31104 : E line (C::F)\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new key and a new file for each case, so that no case sees the values or the output of the
    // one before.
    std::string key = std::string(kTestKey) + std::to_string(n++);
    std::string path = LogPath() + std::to_string(n);
    if (c.createKey) SetLogValues(key.c_str(), c.mode, path.c_str());
    {
      // The inner scope destroys the logger before its file is read.
      CLogObject log(key.c_str());
      PrintAllLevels(log);
    }
    if (c.want) {
      EXPECT_EQ(c.want, ReadFileText(path));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  EXPECT_EQ("", m_debugger.Text()) << "nothing reaches the debugger when a file is open or the levels are off";
}

TEST_F(CLogObjectTest, ConsoleTakesOnlyTheChosenLevels) {
  // The word "console" in place of a path selects standard output, which shows up as a bit of its
  // own in the mode.
  SetLogValues(kTestKey, "print error", "console");
  testing::internal::CaptureStdout();
  {
    CLogObject log(kTestKey);
    EXPECT_EQ(CLogObject::kModeError | CLogObject::kModeConsole, log.Mode());
    PrintAllLevels(log);
  }
  EXPECT_EQ("# Error: -31104 : E line (C::F)\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ("", m_debugger.Text());
}

TEST_F(CLogObjectTest, UnwritablePathSendsLinesToTheDebugger) {
  // The directories do not exist and the logger does not create them, so opening the file fails.
  std::string path = m_root.dir() + "/no/such/dir/qv.log";
  SetLogValues(kTestKey, "print error warning", path.c_str());
  CLogObject log(kTestKey);
  EXPECT_FALSE(log.HasFile());
  EXPECT_EQ(-11102, log.ReadRegistry(kTestKey));
  PrintAllLevels(log);
  // The chosen levels still apply on this way out: the trace line is missing.
  EXPECT_EQ("# Error: -31104 : E line (C::F)\n! Warning : W line\n", m_debugger.Text());
}

TEST_F(CLogObjectTest, LongLinesAreCut) {
  SetLogValues(kTestKey, "print all", LogPath().c_str());
  {
    CLogObject log(kTestKey);
    log.PrintTrace("%s", std::string(3000, 'x'));
  }
  // One character of the line size is not available for text, and the rest of the 3000 is dropped
  // without an error.
  EXPECT_EQ(std::string(CLogObject::kLineSize - 1, 'x'), ReadFileText(LogPath()));
}

TEST_F(CLogObjectTest, LoadingTruncatesTheFile) {
  SetLogValues(kTestKey, "print all", LogPath().c_str());
  {
    CLogObject first(kTestKey);
    first.PrintTrace("first\n");
  }
  {
    CLogObject second(kTestKey);
    second.PrintTrace("second\n");
  }
  EXPECT_EQ("second\n", ReadFileText(LogPath()));
}

// The library's own logger, as a process that loads it sees it: the child's static logger reads the registry at
// load, before the test starts.
TEST(LibraryLogger, ErrorLineOfTheFileModule) {
  if (qv::test::ChildRole() == "file-module") {
    // The file module has not been initialised in this process, so the call fails and logs the one
    // line that the parent looks for.
    int32_t status = qvmanFOpen(nullptr, "x", QVMANF_READ);
    qv::test::TellParent(status == -1 ? "done" : "bad");
    // Leaves at once, so the child does not run on into the parent's half of the test. No
    // destructors run either, so the line must already be in the file by then.
    _exit(0);
  }
  qv::test::TempRoot root;
  std::string log = root.dir() + "/qv.log";
  // Must come before the child starts, whose logger reads the key while the process loads.
  SetLogValues(kManagerKey, "print error", log.c_str());
  qv::test::ChildProcess child("LibraryLogger.ErrorLineOfTheFileModule", "file-module");
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(child.WaitFor("done"));
  child.Wait();
  EXPECT_EQ("# Error: -31104 : File module was not initilized yet\n", ReadFileText(log));
}

TEST(LibraryLogger, TwoProcessesKeepEveryLineWhole) {
  constexpr int kLines = 2000;
  // Matches by prefix, so writerA and writerB share this branch.
  if (std::string role = qv::test::ChildRole(); role.rfind("writer", 0) == 0) {
    // The logger has opened and truncated the file by the time the test body runs, so this message
    // tells the parent that the truncation is over.
    qv::test::TellParent("loaded");
    if (qv::test::HearParent() == "go") {
      for (int i = 0; i < kLines; ++i) {
        g_LogObject.PrintTrace("%s line %04d of a process that shares the log file with another\n", role, i);
      }
    }
    qv::test::TellParent("done");
    _exit(0);
  }
  qv::test::TempRoot root;
  std::string log = root.dir() + "/qv.log";
  SetLogValues(kManagerKey, "print all", log.c_str());
  qv::test::ChildProcess a("LibraryLogger.TwoProcessesKeepEveryLineWhole", "writerA");
  ASSERT_TRUE(a.WaitFor("loaded"));
  qv::test::ChildProcess b("LibraryLogger.TwoProcessesKeepEveryLineWhole", "writerB");
  ASSERT_TRUE(b.WaitFor("loaded"));  // the second load truncated the file; both now write
  // Neither child writes before both have loaded; otherwise the truncation by the second could
  // remove lines of the first.
  a.Send("go");
  b.Send("go");
  EXPECT_TRUE(a.WaitFor("done"));
  EXPECT_TRUE(b.WaitFor("done"));
  a.Wait();
  b.Wait();

  std::istringstream in(ReadFileText(log));
  std::set<std::string> seen;
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    char role[16] = {};
    int index = -1;
    ASSERT_EQ(2, std::sscanf(line.c_str(), "%15s line %d of a process", role, &index)) << line;
    // Rebuilds the whole line from its role and number, so a line with a piece of another one
    // inside fails even if its start can be read.
    ASSERT_EQ(line, std::string(role) + " line " + qv::stream::Format("%04d", {index}) +
                        " of a process that shares the log file with another");
    seen.insert(line);
  }
  EXPECT_EQ(2 * kLines, count);
  // The count shows that no line is missing or extra, the set that none came twice: 4000 lines,
  // all different.
  EXPECT_EQ(2u * kLines, seen.size());
}

}  // namespace
