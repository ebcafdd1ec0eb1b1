// The interlocked list routines: order, and what each returns.

#include <gtest/gtest.h>

#include "platform/kernel/ListEntry.h"

namespace {

struct Item {
  int value;
  LIST_ENTRY link;
};

class ListEntryTest : public testing::Test {
 protected:
  ListEntryTest() {
    InitializeListHead(&m_head);
    KeInitializeSpinLock(&m_lock);
    for (int i = 0; i < 4; ++i) m_items[i].value = i;
  }

  int PopValue() {
    PLIST_ENTRY entry = ExInterlockedRemoveHeadList(&m_head, &m_lock);
    return entry ? CONTAINING_RECORD(entry, Item, link)->value : -1;
  }

  LIST_ENTRY m_head;
  KSPIN_LOCK m_lock;
  Item m_items[4];
};

TEST_F(ListEntryTest, InsertTailReturnsThePreviousLastEntry) {
  EXPECT_EQ(nullptr, ExInterlockedInsertTailList(&m_head, &m_items[0].link, &m_lock));
  EXPECT_EQ(&m_items[0].link, ExInterlockedInsertTailList(&m_head, &m_items[1].link, &m_lock));
  EXPECT_EQ(&m_items[1].link, ExInterlockedInsertTailList(&m_head, &m_items[2].link, &m_lock));
  EXPECT_EQ(0, PopValue());
  EXPECT_EQ(1, PopValue());
  EXPECT_EQ(2, PopValue());
  EXPECT_EQ(-1, PopValue());
  EXPECT_TRUE(IsListEmpty(&m_head));
}

TEST_F(ListEntryTest, InsertHeadReturnsThePreviousFirstEntryAndGoesFirst) {
  EXPECT_EQ(nullptr, ExInterlockedInsertHeadList(&m_head, &m_items[0].link, &m_lock));
  ExInterlockedInsertTailList(&m_head, &m_items[1].link, &m_lock);
  // Puts a taken entry back at the head, as a queue does with an element it may not handle yet.
  EXPECT_EQ(&m_items[0].link, ExInterlockedInsertHeadList(&m_head, &m_items[2].link, &m_lock));
  EXPECT_EQ(2, PopValue());
  EXPECT_EQ(0, PopValue());
  EXPECT_EQ(1, PopValue());
  EXPECT_EQ(-1, PopValue());
}

TEST_F(ListEntryTest, RemoveEntryUnlinksFromTheMiddle) {
  for (Item& item : m_items) InsertTailList(&m_head, &item.link);
  EXPECT_FALSE(RemoveEntryList(&m_items[1].link));
  EXPECT_FALSE(RemoveEntryList(&m_items[3].link));
  EXPECT_EQ(0, PopValue());
  EXPECT_EQ(2, PopValue());
  EXPECT_TRUE(IsListEmpty(&m_head));
}

TEST_F(ListEntryTest, InterlockedRoutinesLeaveTheLevelAndTheLockAlone) {
  ExInterlockedInsertTailList(&m_head, &m_items[0].link, &m_lock);
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
  EXPECT_EQ(0u, m_lock.Owner.load());
  // They serve at device level too, where an interrupt service routine appends to a list.
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL + 3, &old);
  ExInterlockedInsertTailList(&m_head, &m_items[1].link, &m_lock);
  EXPECT_EQ(0, PopValue());
  KeLowerIrql(old);
  EXPECT_EQ(1, PopValue());
}

}  // namespace
