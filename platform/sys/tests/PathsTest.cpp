#include "platform/sys/Paths.h"

#include <sys/stat.h>

#include "platform/sys/LastError.h"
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
  EXPECT_EQ(0u, st.st_mode & 077) << "the runtime directory is private";
}

TEST_F(PathsTest, MakeDirsCreatesParents) {
  std::string deep = m_root.dir() + "/a/b/c";
  EXPECT_TRUE(MakeDirs(deep));
  struct stat st{};
  EXPECT_EQ(0, ::stat(deep.c_str(), &st));
}

TEST(LastErrorTest, ErrnoMapsToWindowsNumbers) {
  struct Case { int err; uint32_t win; };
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
