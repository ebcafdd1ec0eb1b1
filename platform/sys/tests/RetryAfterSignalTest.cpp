/*
 * Checks that RetryAfterSignal repeats a call while it returns the given failure value with errno
 * at EINTR, and otherwise hands back the result and errno as they are. Scripted callables count
 * the attempts, and a real pipe shows that arguments reach system calls.
 */
#include "platform/sys/RetryAfterSignal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace qv::sys {
namespace {

// One scripted result of a call: what it returns and the errno it leaves.
struct Step {
  int result;
  int err;
};

TEST(RetryAfterSignalTest, CallsAgainOnlyWhileTheCallFailsWithEintr) {
  struct Case {
    const char* name;
    std::vector<Step> script;
    int result;
    int err;     // errno afterwards
    int calls;
  };
  // In the second case two calls return -1 with EINTR and the third returns 3, so three calls are
  // counted. In the last, 0 is not the failure value, so it stands although errno is EINTR.
  const Case cases[] = {
      {"succeeds at once", {{5, 0}}, 5, 0, 1},
      {"interrupted twice, then succeeds", {{-1, EINTR}, {-1, EINTR}, {3, 0}}, 3, 0, 3},
      {"interrupted, then fails otherwise", {{-1, EINTR}, {-1, EAGAIN}, {1, 0}}, -1, EAGAIN, 2},
      {"another error is not retried", {{-1, EIO}, {7, 0}}, -1, EIO, 1},
      {"a result other than the failure value stands", {{0, EINTR}, {7, 0}}, 0, EINTR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    auto scripted = [&](int bias) {
      // at() throws if the script runs out, so one retry too many cannot pass unnoticed.
      const Step& step = c.script.at(static_cast<size_t>(calls++));
      errno = step.err;
      return step.result == -1 ? -1 : step.result + bias;
    };
    errno = 0;
    EXPECT_EQ(c.result, RetryAfterSignal(-1, scripted, 0));
    EXPECT_EQ(c.err, errno);
    EXPECT_EQ(c.calls, calls);
  }
}

TEST(RetryAfterSignalTest, TakesTheFailureValueOfTheCall) {
  // Calls that fail with a null pointer (fopen-like) are retried on theirs.
  int calls = 0;
  int value = 42;
  auto interruptedOnce = [&]() -> int* {
    if (calls++ == 0) {
      errno = EINTR;
      return nullptr;
    }
    return &value;
  };
  EXPECT_EQ(&value, RetryAfterSignal(nullptr, interruptedOnce));
  EXPECT_EQ(2, calls);
}

TEST(RetryAfterSignalTest, PassesTheArgumentsToASystemCall) {
  int fds[2];
  ASSERT_EQ(0, ::pipe2(fds, O_CLOEXEC));
  ASSERT_EQ(3, RetryAfterSignal(-1, ::write, fds[1], "abc", 3));
  char buf[8] = {};
  EXPECT_EQ(3, RetryAfterSignal(-1, ::read, fds[0], buf, sizeof buf));
  EXPECT_STREQ("abc", buf);
  ::close(fds[1]);
  // With the write end closed, an empty pipe reads as 0; were it still open, this read would
  // block.
  EXPECT_EQ(0, RetryAfterSignal(-1, ::read, fds[0], buf, sizeof buf)) << "end of the pipe";
  ::close(fds[0]);
  EXPECT_EQ(-1, RetryAfterSignal(-1, ::read, fds[0], buf, sizeof buf));
  EXPECT_EQ(EBADF, errno);
}

}  // namespace
}  // namespace qv::sys
