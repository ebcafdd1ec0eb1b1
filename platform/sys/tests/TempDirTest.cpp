#include "platform/sys/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/sys/Paths.h"
#include "platform/sys/ReadWholeFile.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

namespace fs = std::filesystem;
using TempDirTest = qv::test::RootedTest;

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(0, ::lstat(path.c_str(), &st));
  return st.st_mode;
}

TEST_F(TempDirTest, IsMadePrivateUnderTheRuntimeFolder) {
  std::string error;
  const std::string dir = TempDir(&error);
  ASSERT_EQ(RuntimeDir() + "/tmp", dir) << error;
  EXPECT_TRUE(S_ISDIR(ModeOf(dir)));
  EXPECT_EQ(0700u, ModeOf(dir) & 0777);
  EXPECT_EQ(dir, TempDir()) << "a second call takes the folder it made";
}

TEST_F(TempDirTest, RefusesAFolderItCannotTrust) {
  const std::string dir = RuntimeDir() + "/tmp";
  const std::string target = m_root.dir() + "/elsewhere";
  ASSERT_TRUE(MakeDirs(target));
  struct Case {
    const char* name;
    std::function<void()> make;
    uid_t owner;
    const char* reason;
  };
  const Case cases[] = {
      {"mode 0755", [&] { ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700)); ASSERT_EQ(0, ::chmod(dir.c_str(), 0755)); },
       ::getuid(), "is open to other users"},
      {"group-writable", [&] { ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700)); ASSERT_EQ(0, ::chmod(dir.c_str(), 0770)); },
       ::getuid(), "is open to other users"},
      // Made by this user, judged as if another had made it.
      {"another owner", [&] { ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700)); }, ::getuid() + 1, "belongs to another user"},
      {"a link to a private folder", [&] { fs::create_symlink(target, dir); }, ::getuid(), "is a link"},
      {"a file", [&] { std::ofstream(dir) << "x"; }, ::getuid(), "is not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    c.make();
    const mode_t before = ModeOf(dir);
    std::string error;
    EXPECT_EQ("", PrivateDir(dir, c.owner, &error));
    EXPECT_EQ("the temporary folder " + dir + " " + c.reason, error);
    EXPECT_EQ(before, ModeOf(dir)) << "a refused folder is left as it is";
  }
  // TempDir itself applies the same check with the process's user.
  fs::remove_all(dir);
  ASSERT_EQ(0, ::mkdir(dir.c_str(), 0755));
  ASSERT_EQ(0, ::chmod(dir.c_str(), 0755));
  EXPECT_EQ("", TempDir());
}

TEST_F(TempDirTest, OpensInsideWithoutFollowingAPlantedLink) {
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  const std::string victim = m_root.dir() + "/victim";
  std::ofstream(victim) << "kept";
  fs::create_symlink(victim, dir + "/planted");

  errno = 0;
  UniqueFd fd = OpenInPrivateDir(dir, "planted", O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_FALSE(fd.IsValid());
  EXPECT_EQ(ELOOP, errno);
  std::string text;
  ASSERT_EQ(0, ReadWholeFile(victim, &text));
  EXPECT_EQ("kept", text);

  fd = OpenInPrivateDir(dir, "own", O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_TRUE(fd.IsValid());
  EXPECT_EQ(0600u, ModeOf(dir + "/own") & 0777);
  for (const char* bad : {"", ".", "..", "a/b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(OpenInPrivateDir(dir, bad, O_RDONLY).IsValid());
    EXPECT_EQ(EINVAL, errno);
  }
}

}  // namespace
}  // namespace qv::sys
