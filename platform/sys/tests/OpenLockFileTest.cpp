/*
 * Checks that opening a lock file takes the asked flock lock, reports a failure as an errno value
 * and leaves the descriptor empty then. One process can play both sides, because flock locks
 * belong to the open file and not to the process.
 */
#include "platform/sys/OpenLockFile.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

class OpenLockFileTest : public qv::test::RootedTest {
 protected:
  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }
};

TEST_F(OpenLockFileTest, LocksExcludeEachOtherAsFlockDoes) {
  // Each OpenLockFile opens the file anew, so two locks of one process contend as two processes' would.
  struct Case {
    const char* name;
    int held;
    // Carries LOCK_NB, so a conflict returns EWOULDBLOCK at once; a blocking try would hang, as
    // the same thread holds the other lock.
    int tried;
    int err;
  };
  const Case cases[] = {
      {"shared beside shared", LOCK_SH, LOCK_SH | LOCK_NB, 0},
      {"exclusive beside shared", LOCK_SH, LOCK_EX | LOCK_NB, EWOULDBLOCK},
      {"shared beside exclusive", LOCK_EX, LOCK_SH | LOCK_NB, EWOULDBLOCK},
      {"exclusive beside exclusive", LOCK_EX, LOCK_EX | LOCK_NB, EWOULDBLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("HKLM.lock");
    // Both descriptors end with the pass, so the next case finds the same file unlocked.
    UniqueFd held, tried;
    ASSERT_EQ(0, OpenLockFile(path, c.held, &held));
    EXPECT_TRUE(held);
    EXPECT_EQ(c.err, OpenLockFile(path, c.tried, &tried));
    EXPECT_EQ(c.err == 0, tried.IsValid());
    (void)held.Close();
    tried = UniqueFd();
    EXPECT_EQ(0, OpenLockFile(path, c.tried, &tried)) << "the lock went with the descriptor";
  }
}

TEST_F(OpenLockFileTest, CreatesAPrivateFileOnlyWhenAsked) {
  UniqueFd lock;
  // The last argument forbids creation, and the access call confirms that the failed try left no
  // file behind.
  EXPECT_EQ(ENOENT, OpenLockFile(Path("obj-m.lock"), LOCK_EX, &lock, false));
  EXPECT_FALSE(lock);
  EXPECT_NE(0, ::access(Path("obj-m.lock").c_str(), F_OK));

  ASSERT_EQ(0, OpenLockFile(Path("obj-m.lock"), LOCK_EX, &lock));
  struct stat st{};
  ASSERT_EQ(0, ::stat(Path("obj-m.lock").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  UniqueFd other;
  // Creation covers the file but not its folder, so a missing parent still gives ENOENT.
  EXPECT_EQ(ENOENT, OpenLockFile(Path("missing/QvTest0.lock"), LOCK_EX, &other));
}

}  // namespace
}  // namespace qv::sys
