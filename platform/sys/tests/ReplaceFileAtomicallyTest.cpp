/*
 * Checks ReplaceFileAtomically on real files: the content and mode it leaves, how it treats
 * symbolic links, when it refuses, and what survives a failure. The tests build files, usually
 * under the fixture's root, call the function, compare the error number it returns, and then look
 * at the content, the mode and the folder's names. Expected modes depend on the umask, so the
 * fixture fixes it around each test. One test works in its own folder under /tmp and may call from
 * a child process, so that permissions bind under root as well. The last runs a reader thread
 * against a series of replaces.
 */
#include "platform/sys/ReplaceFileAtomically.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/sys/ReadWholeFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

namespace fs = std::filesystem;

class ReplaceFileAtomicallyTest : public qv::test::RootedTest {
 protected:
  // The umask belongs to the whole process, so the old value is kept and put back in TearDown.
  // With 022 a request for 0666 comes out as 0644.
  void SetUp() override { m_savedUmask = ::umask(022); }
  void TearDown() override { ::umask(m_savedUmask); }

  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }
  static std::string Read(const std::string& path) {
    std::string text;
    // EXPECT rather than ASSERT, since the fatal macros need a function returning void; after a
    // failed read the caller still gets the string and its own comparison runs too.
    EXPECT_EQ(0, ReadWholeFile(path, &text)) << path;
    return text;
  }
  // Uses lstat, so a link would report its own mode rather than its target's; pass the real file.
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  static mode_t ModeOf(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(0, ::lstat(path.c_str(), &st)) << path;
    return st.st_mode & 07777;
  }
  /// The names in `dir`: a replace leaves no temporary file behind, whether it worked or not.
  static std::set<std::string> Names(const std::string& dir) {
    // Directory order is unspecified, so a set lets callers compare whole listings.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  mode_t m_savedUmask = 022;
};

TEST_F(ReplaceFileAtomicallyTest, WritesTheContentWithTheModeAskedFor) {
  struct Case {
    const char* name;
    bool existing;
    mode_t existingMode;
    unsigned mode;
    bool keepExistingMode;
    // For a new file, mode less the umask; for an existing one, existingMode if keepExistingMode
    // is set, otherwise mode.
    mode_t expectedMode;
  };
  const Case cases[] = {
      {"new file, private", false, 0, 0600, false, 0600},
      {"new file, less the umask", false, 0, 0666, true, 0644},
      {"existing file keeps its mode", true, 0640, 0666, true, 0640},
      {"existing file takes the mode given", true, 0644, 0600, false, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name doubles as a folder name, so names must be unique and hold no slash.
    const std::string dir = Path(c.name);
    ASSERT_TRUE(fs::create_directory(dir));
    const std::string path = dir + "/HKLM.hive";
    if (c.existing) {
      // The longer old text would leave a tail behind if the new one were written over it without
      // truncation. The temporary stream closes at the end of the statement, before the replace.
      std::ofstream(path) << "old content, longer than the new";
      // chmod ignores the umask, so the starting mode is exactly the one in the table.
      ASSERT_EQ(0, ::chmod(path.c_str(), c.existingMode));
    }
    ASSERT_EQ(0, ReplaceFileAtomically(path, "QVREG\t1\n", c.mode, c.keepExistingMode));
    EXPECT_EQ("QVREG\t1\n", Read(path));
    EXPECT_EQ(c.expectedMode, ModeOf(path));
    EXPECT_EQ((std::set<std::string>{"HKLM.hive"}), Names(dir));
  }
}

TEST_F(ReplaceFileAtomicallyTest, ALinksTargetIsReplacedAndTheLinkStays) {
  ASSERT_TRUE(fs::create_directories(Path("real")));
  const std::string target = Path("real/target.ini"), link = Path("link.ini"), chain = Path("chain.ini");
  std::ofstream(target) << "[Target]\r\n";
  ASSERT_EQ(0, ::chmod(target.c_str(), 0640));
  ASSERT_EQ(0, ::symlink("real/target.ini", link.c_str()));  // relative to the link's folder
  // An absolute link to a relative link: reaching the target from here takes two hops.
  ASSERT_EQ(0, ::symlink(link.c_str(), chain.c_str()));
  ASSERT_EQ(0, ReplaceFileAtomically(link, "[Link]\r\n", 0666, true));
  ASSERT_EQ(0, ReplaceFileAtomically(chain, "[Chain]\r\n", 0666, true));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(chain));
  EXPECT_EQ("[Chain]\r\n", Read(target));
  // The mode asked for was 0666, but keepExistingMode is true, so the target's 0640 stands.
  EXPECT_EQ(0640u, ModeOf(target));
  EXPECT_EQ((std::set<std::string>{"target.ini"}), Names(Path("real")));
}

// A file that may not be written is left as it is, for root too when it has no write bit at all.
TEST_F(ReplaceFileAtomicallyTest, AReadOnlyFileIsLeftUntouched) {
  ASSERT_TRUE(fs::create_directories(Path("projects")));
  const std::string path = Path("projects/project.qvp");
  std::ofstream(path) << "old";
  ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
  // The folder is writable, so a rename over the file would succeed, and root could even open it
  // for writing. The refusal therefore has to come from looking at the file's own permissions
  // first.
  EXPECT_EQ(EACCES, ReplaceFileAtomically(path, "new", 0666, true));
  EXPECT_EQ("old", Read(path));
  EXPECT_EQ(0444u, ModeOf(path));
  EXPECT_EQ((std::set<std::string>{"project.qvp"}), Names(Path("projects")));
}

// Runs `replace` as an ordinary user (nobody, when the test runs as root, in a child process), so that permissions
// bind; its errno.
int AsOrdinaryUser(const std::function<int()>& replace) {
  if (::geteuid() != 0) return replace();
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. 255 reports
    // a failed switch and matches neither result the callers expect.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(255);
    ::_exit(replace());
  }
  int status = 0;
  // -1 is neither success nor an error number, so a failed fork or a child ended by a signal fails
  // the caller's comparison.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// In a folder that takes no new file, a file the user may write is written in place; one the user may not write is
// left untouched.
TEST_F(ReplaceFileAtomicallyTest, AFolderWithoutWritePermissionGetsTheFileWrittenInPlace) {
  char dirTemplate[] = "/tmp/qv-replace-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(dirTemplate));
  const std::string dir = dirTemplate;
  const std::string mine = dir + "/mine.ini", theirs = dir + "/theirs.ini";
  std::ofstream(mine) << "[Old]\r\nA=1\r\n";
  std::ofstream(theirs) << "[Theirs]\r\n";
  ASSERT_EQ(0, ::chmod(mine.c_str(), 0644));
  ASSERT_EQ(0, ::chmod(theirs.c_str(), 0644));
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chown(dir.c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chown(mine.c_str(), 65534, 65534));  // theirs stays root's
  } else {
    // An ordinary user owns both files, so the mode rather than the owner has to forbid writing.
    ASSERT_EQ(0, ::chmod(theirs.c_str(), 0444));
  }
  // Comes after the files are made, since creating them needs write permission on the folder.
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0555));

  EXPECT_EQ(0, AsOrdinaryUser([&] { return ReplaceFileAtomically(mine, "[New]\r\n", 0666, true); }));
  EXPECT_EQ(EACCES, AsOrdinaryUser([&] { return ReplaceFileAtomically(theirs, "[New]\r\n", 0666, true); }));
  EXPECT_EQ("[New]\r\n", Read(mine));
  EXPECT_EQ("[Theirs]\r\n", Read(theirs));
  EXPECT_EQ((std::set<std::string>{"mine.ini", "theirs.ini"}), Names(dir));
  // Removing the entries needs the folder's write permission back.
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0755));
  fs::remove_all(dir);
}

TEST_F(ReplaceFileAtomicallyTest, AFailedReplaceLeavesTheOldFileAsItWas) {
  const std::string dir = Path("hives");
  ASSERT_TRUE(fs::create_directories(dir + "/HKCU.hive/inside"));  // a folder where the file should be
  const std::string path = dir + "/HKLM.hive";
  std::ofstream(path) << "QVREG\t1\nK\t1\tSOFTWARE\n";
  ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
  const std::string big(4096, 'x');

  // The file system refuses the write: a file size limit stands in for a full disk.
  const int writeFailure = [&] {
    // Lives only inside the lambda, so the limit object is gone before the other cases run. The
    // 4096 bytes of big exceed its 100.
    const qv::test::FileSizeLimit fullDisk(100);
    return ReplaceFileAtomically(path, big, 0600, false);
  }();

  struct Case {
    const char* name;
    int err;
    int expected;
  };
  // The calls run while the table is built, so the loop only compares results, and the checks
  // after it see the folder after all three failures. The 0600 asked for differs from the file's
  // 0640, so a mode changed too early would show.
  const Case cases[] = {
      {"the write fails", writeFailure, EFBIG},
      {"the folder is missing", ReplaceFileAtomically(dir + "/missing/HKLM.hive", big, 0600, false), ENOENT},
      {"a folder stands in the way", ReplaceFileAtomically(dir + "/HKCU.hive", big, 0600, false), EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.err);
  }
  EXPECT_EQ("QVREG\t1\nK\t1\tSOFTWARE\n", Read(path));
  EXPECT_EQ(0640u, ModeOf(path));
  EXPECT_TRUE(fs::is_directory(dir + "/HKCU.hive/inside"));
  EXPECT_EQ((std::set<std::string>{"HKLM.hive", "HKCU.hive"}), Names(dir));
}

TEST_F(ReplaceFileAtomicallyTest, ReadersSeeTheOldFileOrTheNewNeverAPart) {
  const std::string path = Path("vtr.ini");
  const std::string small = "[VideoTape]\r\nPal=1\r\n";
  const std::string large = "[VideoTape]\r\n" + std::string(1 << 20, ';') + "\r\nPal=0\r\n";
  // The file must exist before the reader starts, because a failed read counts as torn.
  ASSERT_EQ(0, ReplaceFileAtomically(path, small, 0666, true));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    std::string seen;
    while (!stop.load()) {
      if (ReadWholeFile(path, &seen) != 0 || (seen != small && seen != large)) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 100; ++i) {
    // Even rounds write the large text and odd ones the small, so each call changes the content,
    // starting from the small text written above.
    EXPECT_EQ(0, ReplaceFileAtomically(path, i % 2 ? small : large, 0666, true));
  }
  stop = true;
  reader.join();
  // Without a single read, a torn count of zero would prove nothing.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(0, torn.load());
}

}  // namespace
}  // namespace qv::sys
