/*
 * Checks SharedMemory as a named block that lives as long as some handle holds it, within one
 * process and between processes. The tests create or open a block by name, fill it with a pattern
 * and look for that pattern through another handle; after the last holder is gone, a new block
 * must be reported as new and be zeroed. The tests across processes start themselves again as a
 * child in a given role, and messages between the two fix the order of steps. Errors are read
 * through GetLastError directly after the call that failed.
 */
#include "platform/sys/SharedMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/sys/LastError.h"
#include "platform/sys/NamedMutex.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

constexpr char kManagerRecord[] = "QV-Manager Manager Parameter";
constexpr size_t kManagerSize = 1196;
constexpr char kMuxRecord[] = "MPEG2-TS MUX Parameter for Plexora";
constexpr size_t kMuxSize = 1172;

bool AllZero(const SharedMemory& m) {
  const auto* p = static_cast<const unsigned char*>(m.Data());
  return std::all_of(p, p + m.Size(), [](unsigned char c) { return c == 0; });
}

// Byte i becomes seed + 7 * i, cut to eight bits: seed 1 gives 1, 8, 15, and at i = 37 the sum 260
// wraps to 4. Neighbouring bytes differ, so shifted or partly copied data is noticed. HasPattern
// must be given the same seed.
void FillPattern(SharedMemory& m, unsigned char seed) {
  auto* p = static_cast<unsigned char*>(m.Data());
  for (size_t i = 0; i < m.Size(); ++i) p[i] = static_cast<unsigned char>(seed + i * 7);
}

bool HasPattern(const SharedMemory& m, unsigned char seed) {
  const auto* p = static_cast<const unsigned char*>(m.Data());
  for (size_t i = 0; i < m.Size(); ++i) {
    if (p[i] != static_cast<unsigned char>(seed + i * 7)) return false;
  }
  return true;
}

class SharedMemoryTest : public test::RootedTest {
 protected:
  // A child started by StartChild() plays `role` in the parent's roots, where the names live.
  bool IsChild(const std::string& role) { return test::ChildRole() == role; }
  // Ends the child with _exit, so it never runs on into the parent's half of the test. A fatal
  // assertion only returns from body; HasFailure then turns it into exit code 1, which the parent
  // sees in Wait.
  template <typename Body>
  [[noreturn]] void RunChild(Body body) {
    body();
    ::_exit(HasFailure() ? 1 : 0);
  }
  test::ChildProcess StartChild(const std::string& role) { return test::StartThisTestAs(role); }
};

TEST_F(SharedMemoryTest, LivesWhileHeldAndStartsAfreshAfterTheLastClose) {
  // Starts as the opposite of what is expected, so a Create that leaves it unset fails the check
  // below.
  bool existed = true;
  auto first = SharedMemory::Create(kManagerRecord, kManagerSize, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  EXPECT_EQ(kManagerSize, first->Size());
  EXPECT_TRUE(AllZero(*first));
  FillPattern(*first, 1);

  auto second = SharedMemory::Create(kManagerRecord, kManagerSize, &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  // The call succeeded, yet the last error still tells that the block was there already.
  EXPECT_EQ(kErrorAlreadyExists, GetLastError());
  EXPECT_NE(first->Data(), second->Data());  // a view of its own onto the same bytes
  EXPECT_TRUE(HasPattern(*second, 1));

  // The creator's handle goes first: the block must outlive it as long as any other handle is
  // open.
  first.reset();
  auto opened = SharedMemory::Open(kManagerRecord, kManagerSize);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(HasPattern(*opened, 1));
  second.reset();
  opened.reset();

  EXPECT_FALSE(SharedMemory::Open(kManagerRecord, kManagerSize));
  EXPECT_EQ(kErrorFileNotFound, GetLastError());
  auto fresh = SharedMemory::Create(kManagerRecord, kManagerSize, &existed);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(*fresh));
}

TEST_F(SharedMemoryTest, SizesAndNamesThatAreRefused) {
  // Held to the end, so that the cases below meet a living block of 1172 bytes and a living mutex.
  auto held = SharedMemory::Create(kMuxRecord, kMuxSize, nullptr);
  ASSERT_TRUE(held);
  auto mutex = NamedMutex::Create("QvMpgCtrl");
  ASSERT_TRUE(mutex);

  struct Case {
    const char* what;
    std::string name;
    size_t size;
    bool openOnly;
    uint32_t error;  // kErrorSuccess: accepted, with the block's own size
  };
  const Case cases[] = {
      {"smaller request uses the whole block", kMuxRecord, 100, false, kErrorSuccess},
      {"open of the whole block", kMuxRecord, 0, true, kErrorSuccess},
      {"larger than the block", kMuxRecord, kMuxSize + 1, false, kErrorInvalidParameter},
      {"open larger than the block", kMuxRecord, kMuxSize + 1, true, kErrorInvalidParameter},
      {"size zero", "other", 0, false, kErrorInvalidParameter},
      {"empty name", "", 16, false, kErrorInvalidName},
      {"name too long", std::string(300, 'x'), 16, false, kErrorInvalidName},
      {"name of a mutex", "QvMpgCtrl", 16, false, kErrorInvalidHandle},
      {"open of a mutex", "QvMpgCtrl", 16, true, kErrorInvalidHandle},
      {"open of a name nobody holds", "other", 16, true, kErrorFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool existed = false;
    auto m = c.openOnly ? SharedMemory::Open(c.name, c.size) : SharedMemory::Create(c.name, c.size, &existed);
    if (c.error == kErrorSuccess) {
      ASSERT_TRUE(m);
      // The size is the block's own, not the one asked for: requests for 100 and for 0 both report
      // 1172.
      EXPECT_EQ(kMuxSize, m->Size());
    } else {
      EXPECT_FALSE(m);
      EXPECT_EQ(c.error, GetLastError());
    }
  }
  // The mutex is likewise kept from a mapping's name.
  EXPECT_FALSE(NamedMutex::Create(kMuxRecord));
  // Mappings and mutexes share one set of names, so a name held by the other kind gives an invalid
  // handle error in both directions.
  EXPECT_EQ(kErrorInvalidHandle, GetLastError());
}

TEST_F(SharedMemoryTest, InitializerRunsOnlyForTheCreator) {
  int calls = 0;
  auto fill = [&](unsigned char seed) {
    return [&calls, seed](void* data, size_t size) {
      ++calls;
      std::memset(data, seed, size);
      return true;
    };
  };
  // Had the second initializer run, calls would be 2 and the bytes 0xCD. Looking at the last byte
  // also shows that the initializer was given the full size.
  auto first = SharedMemory::Create(kManagerRecord, kManagerSize, nullptr, fill(0xAB));
  auto second = SharedMemory::Create(kManagerRecord, kManagerSize, nullptr, fill(0xCD));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(0xAB, static_cast<unsigned char*>(second->Data())[kManagerSize - 1]);
}

TEST_F(SharedMemoryTest, FailedInitializerLeavesNoBlock) {
  auto refuse = [](void* data, size_t) {
    // Dirties the block before refusing, so a leftover would show up in the AllZero check at the
    // end.
    static_cast<char*>(data)[0] = 1;
    SetLastError(kErrorAccessDenied);
    return false;
  };
  EXPECT_FALSE(SharedMemory::Create(kManagerRecord, kManagerSize, nullptr, refuse));
  // The initializer's own error must come through whatever Create does to clean up.
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  // Size 0 fits a block of any size, so a size mismatch cannot be the reason for this failure.
  EXPECT_FALSE(SharedMemory::Open(kManagerRecord, 0));
  bool existed = true;
  auto m = SharedMemory::Create(kManagerRecord, kManagerSize, &existed);
  ASSERT_TRUE(m);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(*m));
}

TEST_F(SharedMemoryTest, LockOrdersUpdatesFromThreads) {
  auto m = SharedMemory::Create(kManagerRecord, kManagerSize, nullptr);
  ASSERT_TRUE(m);
  auto* counter = static_cast<uint32_t*>(m->Data());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        SharedMemory::ScopedLock lock(*m);
        uint32_t seen = *counter;
        // Yielding between the read and the write invites another thread in; without the lock,
        // updates would be lost and the sum would fall short of 4 * 500 = 2000.
        std::this_thread::yield();
        *counter = seen + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(2000u, *counter);
}

TEST_F(SharedMemoryTest, OpenerSeesTheCreatorsRecordAndItVanishesAfterBoth) {
  // The child enters the same test from the top, so its role is checked before anything the parent
  // does.
  if (IsChild("creator")) {
    RunChild([] {
      bool existed = true;
      auto m = SharedMemory::Create(kMuxRecord, kMuxSize, &existed);
      ASSERT_TRUE(m);
      EXPECT_FALSE(existed);
      FillPattern(*m, 42);
      test::TellParent("written");
      test::HearParent();  // until the parent says goodbye or goes away
    });
  }
  auto child = StartChild("creator");
  ASSERT_TRUE(child.started());
  // Waits for the message, since opening earlier could find no block or one not yet filled.
  ASSERT_TRUE(child.WaitFor("written"));

  auto opened = SharedMemory::Open(kMuxRecord, kMuxSize);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(HasPattern(*opened, 42));
  bool existed = false;
  auto created = SharedMemory::Create(kMuxRecord, kMuxSize, &existed);
  ASSERT_TRUE(created);
  EXPECT_TRUE(existed);
  EXPECT_TRUE(HasPattern(*created, 42));

  child.Send("bye");
  // Exit code 0 also means that the child's own expectations held.
  EXPECT_EQ(0, child.Wait());
  EXPECT_TRUE(HasPattern(*opened, 42));  // still held here
  opened.reset();
  created.reset();

  auto fresh = SharedMemory::Create(kMuxRecord, kMuxSize, &existed);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(*fresh));
}

TEST_F(SharedMemoryTest, KilledHolderNeitherKeepsItNorItsLock) {
  if (IsChild("holder")) {
    RunChild([] {
      auto m = SharedMemory::Create(kManagerRecord, kManagerSize, nullptr);
      ASSERT_TRUE(m);
      FillPattern(*m, 9);
      // Never unlocked here: the process is killed with the lock held.
      m->Lock();
      test::TellParent("locked");
      test::HearParent();  // killed while waiting here
    });
  }
  auto child = StartChild("holder");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("locked"));
  auto opened = SharedMemory::Open(kManagerRecord, kManagerSize);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(HasPattern(*opened, 9));

  child.Kill();
  // The child was killed rather than exiting, which Wait reports as -1. Waiting also makes sure
  // that it is gone before the lock is tried.
  EXPECT_EQ(-1, child.Wait());
  // The handle was opened while the holder lived, so this lock must recover from an owner that
  // died; otherwise the test would hang here.
  opened->Lock();  // the dead holder's lock passes on
  opened->Unlock();
  opened.reset();

  EXPECT_FALSE(SharedMemory::Open(kManagerRecord, kManagerSize));
  EXPECT_EQ(kErrorFileNotFound, GetLastError());
  bool existed = true;
  auto fresh = SharedMemory::Create(kManagerRecord, kManagerSize, &existed);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(*fresh));
}

// Unlike the test above, the parent opens nothing before the kill. No living process holds the
// block by then, so Create itself must treat what the dead one left as gone and start from zeros.
TEST_F(SharedMemoryTest, OnlyTheKilledHolderHeldIt) {
  if (IsChild("holder")) {
    RunChild([] {
      auto m = SharedMemory::Create(kMuxRecord, kMuxSize, nullptr);
      ASSERT_TRUE(m);
      FillPattern(*m, 3);
      test::TellParent("ready");
      test::HearParent();  // killed while waiting here
    });
  }
  auto child = StartChild("holder");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("ready"));
  child.Kill();
  EXPECT_EQ(-1, child.Wait());

  bool existed = true;
  auto fresh = SharedMemory::Create(kMuxRecord, kMuxSize, &existed);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(*fresh));
}

}  // namespace
}  // namespace qv::sys
