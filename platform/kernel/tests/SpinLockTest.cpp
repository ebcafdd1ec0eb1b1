// Spin locks and interlocked lists between threads: real exclusion, seen through the lock's count of waiting
// threads rather than through a pause.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/ListEntry.h"
#include "platform/kernel/SpinLock.h"
#include "tests/support/Wait.h"

namespace {

TEST(SpinLockTest, SecondThreadWaitsUntilTheHolderReleases) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);

  std::atomic<bool> entered{false};
  std::atomic<KIRQL> levelInside{0};
  std::atomic<KIRQL> levelAfter{0xFF};
  std::thread other([&] {
    KIRQL otherOld;
    KeAcquireSpinLock(&lock, &otherOld);
    entered = true;
    levelInside = KeGetCurrentIrql();
    KeReleaseSpinLock(&lock, otherOld);
    levelAfter = KeGetCurrentIrql();
  });

  ASSERT_TRUE(qv::test::WaitUntil([&] { return lock.Waiters.load() == 1; }));
  EXPECT_FALSE(entered.load()) << "the lock let a second thread in";
  KeReleaseSpinLock(&lock, old);
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(DISPATCH_LEVEL, levelInside.load());
  EXPECT_EQ(PASSIVE_LEVEL, levelAfter.load());
  EXPECT_EQ(0u, lock.Waiters.load());
}

TEST(SpinLockTest, CountsUnderContentionAddUp) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20'000;
  KSPIN_LOCK lock{};
  long counter = 0;  // deliberately plain: only the lock orders the threads' accesses
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        KIRQL old;
        KeAcquireSpinLock(&lock, &old);
        ++counter;
        KeReleaseSpinLock(&lock, old);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(long{kThreads} * kRounds, counter);
}

TEST(SpinLockTest, InterlockedListCarriesEveryEntryOnceBetweenThreads) {
  constexpr int kProducers = 3;
  constexpr int kPerProducer = 2'000;
  struct Item {
    int value;
    LIST_ENTRY link;
  };
  std::vector<Item> items(kProducers * kPerProducer);
  LIST_ENTRY head;
  InitializeListHead(&head);
  KSPIN_LOCK lock{};

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      // At device level, as an interrupt service routine appends its causes.
      KIRQL old;
      KeRaiseIrql(DISPATCH_LEVEL + 3, &old);
      for (int i = 0; i < kPerProducer; ++i) {
        Item& item = items[p * kPerProducer + i];
        item.value = p * kPerProducer + i;
        ExInterlockedInsertTailList(&head, &item.link, &lock);
      }
      KeLowerIrql(old);
    });
  }
  std::vector<int> seen(items.size(), 0);
  size_t taken = 0;
  std::vector<int> lastOfProducer(kProducers, -1);
  while (taken < items.size()) {
    PLIST_ENTRY entry = ExInterlockedRemoveHeadList(&head, &lock);
    if (!entry) {
      std::this_thread::yield();
      continue;
    }
    const int value = CONTAINING_RECORD(entry, Item, link)->value;
    ++seen[value];
    // Each producer's entries come out in the order it put them in.
    const int producer = value / kPerProducer;
    EXPECT_LT(lastOfProducer[producer], value);
    lastOfProducer[producer] = value;
    ++taken;
  }
  for (std::thread& producer : producers) producer.join();
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(1, seen[i]) << "entry " << i;
  EXPECT_TRUE(IsListEmpty(&head));
}

}  // namespace
