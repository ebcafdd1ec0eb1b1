/*
 * Checks where the program's folders lie below the test's roots, that the program finds its own
 * folder, and how errno values become Windows error numbers. The folder test starts this same
 * binary in three ways, and each child sends back the folder it found for the parent to compare.
 */
#include "platform/sys/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sys/LastError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

using PathsTest = qv::test::RootedTest;

TEST_F(PathsTest, PlacesLieUnderTheRoots) {
  EXPECT_EQ(m_root.root(), Root());
  EXPECT_EQ(m_root.root() + "/windows", WindowsDir());
  EXPECT_EQ(m_root.root() + "/program", ProgramDir());
  EXPECT_EQ(m_root.runtime() + "/qvmpg", RuntimeDir());
  struct stat st{};
  ASSERT_EQ(0, ::stat(RuntimeDir().c_str(), &st));
  // The mask covers the bits of group and others, which must all be clear.
  EXPECT_EQ(0u, st.st_mode & 077) << "the runtime directory is private";
}

TEST_F(PathsTest, MakeDirsCreatesParents) {
  std::string deep = m_root.dir() + "/a/b/c";
  EXPECT_TRUE(MakeDirs(deep));
  struct stat st{};
  EXPECT_EQ(0, ::stat(deep.c_str(), &st));
}

// The test binary itself is the program: started by absolute path, through a link in another folder, and by a
// relative name from another working folder, it names the folder its binary really lies in.
TEST_F(PathsTest, ExecutableDirIsTheBinarysFolderHoweverItWasStarted) {
  // A started copy ends here after its report; going on would start further copies.
  if (qv::test::ChildRole() == "executable-dir") {
    qv::test::TellParent("dir=" + ExecutableDir());
    return;
  }
  // The kernel's link gives the real path of the running binary, so its parent is the expected
  // answer even for the copy started through a link.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string filter = "--gtest_filter=PathsTest.ExecutableDirIsTheBinarysFolderHoweverItWasStarted";
  const std::string elsewhere = m_root.dir() + "/elsewhere";
  ASSERT_TRUE(MakeDirs(elsewhere));
  std::filesystem::create_symlink(self, elsewhere + "/linked-program");

  // The role travels in the environment, as the command line holds just the program and the test
  // filter.
  std::vector<std::string> env = qv::test::Process::Environment({"QV_TEST_CHILD"});
  env.push_back("QV_TEST_CHILD=executable-dir");
  struct Case { const char* name; std::vector<std::string> argv; };
  // In the last case exec replaces the shell, so the exit code that Wait returns is the program's
  // own.
  const Case cases[] = {
      {"absolute path", {self.string(), filter}},
      {"link in another folder", {elsewhere + "/linked-program", filter}},
      {"relative name from another working folder",
       {"/bin/sh", "-c", "cd '" + elsewhere + "' && exec ./linked-program " + filter}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::test::Process child(c.argv, env);
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.WaitFor("dir=" + self.parent_path().string()));
    EXPECT_EQ(0, child.Wait());
  }
}

TEST(LastErrorTest, ErrnoMapsToWindowsNumbers) {
  struct Case { int err; uint32_t win; };
  // ENOENT and ENOTDIR stay apart as 2 and 3, so a caller can tell a missing file from a bad path.
  const Case cases[] = {{0, 0}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EBADF, 6}, {EEXIST, 80}, {ENOSPC, 112}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(c.win, ErrnoToWinError(c.err));
  }
  SetLastErrorFromErrno(ENOENT);
  EXPECT_EQ(kErrorFileNotFound, GetLastError());
  SetLastError(0);
  EXPECT_EQ(0u, GetLastError());
}

}  // namespace
}  // namespace qv::sys
