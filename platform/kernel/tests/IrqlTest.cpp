// Levels per thread and the rules of the spin-lock routines; a broken rule is a bug check in every build.

#include <gtest/gtest.h>

#include "platform/kernel/Irql.h"
#include "platform/kernel/SpinLock.h"

namespace {

class IrqlDeathTest : public testing::Test {
 protected:
  IrqlDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(IrqlTest, ThreadStartsAtPassiveAndRaiseStoresTheOldLevel) {
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
  KIRQL old = 0xFF;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  EXPECT_EQ(PASSIVE_LEVEL, old);
  EXPECT_EQ(DISPATCH_LEVEL, KeGetCurrentIrql());
  KIRQL oldDispatch = 0xFF;
  KeRaiseIrql(5, &oldDispatch);
  EXPECT_EQ(DISPATCH_LEVEL, oldDispatch);
  EXPECT_EQ(5, KeGetCurrentIrql());
  KeLowerIrql(oldDispatch);
  KeLowerIrql(old);
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
}

TEST(IrqlTest, SpinLockRaisesToDispatchAndReleaseRestores) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old = 0xFF;
  KeAcquireSpinLock(&lock, &old);
  EXPECT_EQ(PASSIVE_LEVEL, old);
  EXPECT_EQ(DISPATCH_LEVEL, KeGetCurrentIrql());
  EXPECT_NE(0u, lock.Owner.load());
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
  EXPECT_EQ(0u, lock.Owner.load());
}

TEST(IrqlTest, AtDpcLevelFormsLeaveTheLevelAlone) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  KeAcquireSpinLockAtDpcLevel(&lock);
  EXPECT_EQ(DISPATCH_LEVEL, KeGetCurrentIrql());
  EXPECT_NE(0u, lock.Owner.load());
  KeReleaseSpinLockFromDpcLevel(&lock);
  EXPECT_EQ(DISPATCH_LEVEL, KeGetCurrentIrql());
  EXPECT_EQ(0u, lock.Owner.load());
  KeLowerIrql(old);
}

TEST(IrqlTest, ZeroedLockIsFree) {
  KSPIN_LOCK lock{};
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
}

TEST_F(IrqlDeathTest, RaiseBelowTheCurrentLevel) {
  EXPECT_DEATH(
      {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        KeRaiseIrql(APC_LEVEL, &old);
      },
      "KeRaiseIrql to a level below");
}

TEST_F(IrqlDeathTest, LowerAboveTheCurrentLevel) {
  EXPECT_DEATH(KeLowerIrql(DISPATCH_LEVEL), "KeLowerIrql to a level above");
}

TEST_F(IrqlDeathTest, SpinLockTakenTwiceByOneThread) {
  EXPECT_DEATH(
      {
        KSPIN_LOCK lock{};
        KIRQL old;
        KeAcquireSpinLock(&lock, &old);
        KeAcquireSpinLockAtDpcLevel(&lock);
      },
      "taken again by the thread that holds it");
}

TEST_F(IrqlDeathTest, SpinLockReleasedWithoutBeingHeld) {
  EXPECT_DEATH(
      {
        KSPIN_LOCK lock{};
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        KeReleaseSpinLockFromDpcLevel(&lock);
      },
      "released by a thread that does not hold it");
}

TEST_F(IrqlDeathTest, AtDpcLevelFormBelowDispatchLevel) {
  EXPECT_DEATH(
      {
        KSPIN_LOCK lock{};
        KeAcquireSpinLockAtDpcLevel(&lock);
      },
      "KeAcquireSpinLockAtDpcLevel below dispatch level");
}

TEST_F(IrqlDeathTest, AcquireAboveDispatchLevel) {
  EXPECT_DEATH(
      {
        KSPIN_LOCK lock{};
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL + 1, &old);
        KeAcquireSpinLock(&lock, &old);
      },
      "KeAcquireSpinLock above dispatch level");
}

TEST_F(IrqlDeathTest, ReleaseNotAtDispatchLevel) {
  EXPECT_DEATH(
      {
        KSPIN_LOCK lock{};
        KIRQL old;
        KeAcquireSpinLock(&lock, &old);
        KIRQL device;
        KeRaiseIrql(DISPATCH_LEVEL + 1, &device);
        KeReleaseSpinLock(&lock, old);
      },
      "KeReleaseSpinLock not at dispatch level");
}

}  // namespace
