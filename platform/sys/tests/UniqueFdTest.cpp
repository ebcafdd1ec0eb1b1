#include "platform/sys/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <type_traits>
#include <utility>

namespace qv::sys {
namespace {

static_assert(!std::is_copy_constructible_v<UniqueFd> && !std::is_copy_assignable_v<UniqueFd>);
static_assert(std::is_nothrow_move_constructible_v<UniqueFd> && std::is_nothrow_move_assignable_v<UniqueFd>);

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

ino_t InodeOf(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

/// Watches one descriptor number. When a case says the descriptor must have closed just now, the probe checks it
/// and puts a sentinel on the same number; a second close by anyone would then close the sentinel, which the probe
/// notices at the end.
class CloseProbe {
 public:
  // The sentinel's source is made first, so that it does not take the number the watched descriptor frees.
  explicit CloseProbe(int fd) : m_fd(fd) { EXPECT_EQ(0, ::pipe2(m_sentinelSource, O_CLOEXEC)); }
  ~CloseProbe() {
    if (m_sentinelPlaced) ::close(m_fd);
    ::close(m_sentinelSource[0]);
    ::close(m_sentinelSource[1]);
  }

  void ExpectClosedNow() {
    EXPECT_FALSE(IsOpen(m_fd)) << "closed at this point";
    ASSERT_FALSE(m_sentinelPlaced) << "closed once only";
    ASSERT_EQ(m_fd, ::dup3(m_sentinelSource[0], m_fd, O_CLOEXEC));
    m_sentinelPlaced = true;
  }
  void ExpectOpenNow() { EXPECT_TRUE(IsOpen(m_fd)) << "still open at this point"; }

  /// After every object of the case is gone: the descriptor was closed, and only once.
  void ExpectClosedExactlyOnce() {
    EXPECT_TRUE(m_sentinelPlaced) << "the descriptor was never closed";
    if (m_sentinelPlaced) {
      EXPECT_EQ(InodeOf(m_sentinelSource[0]), InodeOf(m_fd)) << "a second close hit the sentinel";
    }
  }

 private:
  const int m_fd;
  int m_sentinelSource[2] = {-1, -1};
  bool m_sentinelPlaced = false;
};

TEST(UniqueFdTest, EachOwnerClosesItsDescriptorExactlyOnce) {
  struct Case {
    const char* name;
    std::function<void(int fd, CloseProbe& probe)> run;
  };
  const Case cases[] = {
      {"destructor",
       [](int fd, CloseProbe& probe) {
         {
           UniqueFd owner(fd);
           probe.ExpectOpenNow();
         }
         probe.ExpectClosedNow();
       }},
      {"move construction hands it over",
       [](int fd, CloseProbe& probe) {
         UniqueFd second;
         {
           UniqueFd first(fd);
           second = UniqueFd(std::move(first));
           EXPECT_FALSE(first.IsValid());
         }
         probe.ExpectOpenNow();
         EXPECT_EQ(fd, second.Get());
         {
           UniqueFd gone(std::move(second));
         }
         probe.ExpectClosedNow();
       }},
      {"move assignment closes the descriptor it overwrites",
       [](int fd, CloseProbe& probe) {
         int other[2];
         ASSERT_EQ(0, ::pipe2(other, O_CLOEXEC));
         ::close(other[1]);
         UniqueFd owner(fd);
         owner = UniqueFd(other[0]);
         probe.ExpectClosedNow();
         EXPECT_EQ(other[0], owner.Get());
       }},
      {"self move assignment keeps it",
       [](int fd, CloseProbe& probe) {
         UniqueFd owner(fd);
         UniqueFd& alias = owner;
         owner = std::move(alias);
         probe.ExpectOpenNow();
         EXPECT_EQ(fd, owner.Get());
         (void)owner.Close();
         probe.ExpectClosedNow();
       }},
      {"Close, then the destructor",
       [](int fd, CloseProbe& probe) {
         UniqueFd owner(fd);
         EXPECT_EQ(0, owner.Close());
         probe.ExpectClosedNow();
         EXPECT_FALSE(owner.IsValid());
         EXPECT_EQ(0, owner.Close()) << "nothing left to close";
       }},
      {"Release gives it up unclosed",
       [](int fd, CloseProbe& probe) {
         int released = -1;
         {
           UniqueFd owner(fd);
           released = owner.Release();
           EXPECT_EQ(-1, owner.Get());
         }
         probe.ExpectOpenNow();
         EXPECT_EQ(fd, released);
         ::close(released);
         probe.ExpectClosedNow();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(0, ::pipe2(fds, O_CLOEXEC));
    ::close(fds[1]);
    CloseProbe probe(fds[0]);
    c.run(fds[0], probe);
    probe.ExpectClosedExactlyOnce();
  }
}

TEST(UniqueFdTest, HoldsNothingForAFailedOpen) {
  for (int fd : {-1, -2}) {
    SCOPED_TRACE(fd);
    UniqueFd owner(fd);
    EXPECT_FALSE(owner);
    EXPECT_EQ(-1, owner.Get());
    EXPECT_EQ(0, owner.Close());
  }
  EXPECT_FALSE(UniqueFd());
}

TEST(UniqueFdTest, DestructorKeepsErrnoForTheCallerThatGaveUp) {
  // A close that itself fails (here: the number was closed behind the owner's back) must not overwrite the errno
  // of the call that made the caller give up.
  int fds[2];
  ASSERT_EQ(0, ::pipe2(fds, O_CLOEXEC));
  ::close(fds[1]);
  {
    UniqueFd stale(fds[0]);
    ::close(fds[0]);
    errno = ENOENT;
  }
  EXPECT_EQ(ENOENT, errno);

  // Close() reports such a failure instead.
  ASSERT_EQ(0, ::pipe2(fds, O_CLOEXEC));
  ::close(fds[1]);
  UniqueFd stale(fds[0]);
  ::close(fds[0]);
  EXPECT_EQ(-1, stale.Close());
  EXPECT_EQ(EBADF, errno);
  EXPECT_FALSE(stale);
}

}  // namespace
}  // namespace qv::sys
