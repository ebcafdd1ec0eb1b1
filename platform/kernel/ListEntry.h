#pragma once
// Doubly linked lists through an entry inside each element, as the driver keeps its queues, and their interlocked
// forms, which take a spin lock around each step and may be called at any level (an interrupt service routine
// appends to a list that a DPC empties).

#include <cstddef>

#include "platform/kernel/SpinLock.h"

struct LIST_ENTRY {
  LIST_ENTRY* Flink;
  LIST_ENTRY* Blink;
};
using PLIST_ENTRY = LIST_ENTRY*;

/// The element that holds the list entry `address` in its member `field`.
#define CONTAINING_RECORD(address, type, field) \
  (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))

inline void InitializeListHead(PLIST_ENTRY head) { head->Flink = head->Blink = head; }

inline bool IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }

inline void InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  PLIST_ENTRY last = head->Blink;
  entry->Flink = head;
  entry->Blink = last;
  last->Flink = entry;
  head->Blink = entry;
}

inline void InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  PLIST_ENTRY first = head->Flink;
  entry->Flink = first;
  entry->Blink = head;
  first->Blink = entry;
  head->Flink = entry;
}

/// Unlinks `entry`; true when the list is empty afterwards.
inline bool RemoveEntryList(PLIST_ENTRY entry) {
  PLIST_ENTRY next = entry->Flink;
  PLIST_ENTRY previous = entry->Blink;
  previous->Flink = next;
  next->Blink = previous;
  return next == previous;
}

/// Unlinks and returns the first entry; on an empty list, the head itself (callers test IsListEmpty first).
inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head) {
  PLIST_ENTRY first = head->Flink;
  RemoveEntryList(first);
  return first;
}

/// Appends `entry` under `lock`; the entry that was last before, or nullptr when the list was empty.
PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock);
/// Prepends `entry` under `lock`; the entry that was first before, or nullptr when the list was empty.
PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock);
/// Unlinks the first entry under `lock` and returns it; nullptr when the list is empty.
PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock);
