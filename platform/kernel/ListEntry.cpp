#include "platform/kernel/ListEntry.h"

namespace {

// Held for a few pointer moves only; the level is left alone because these run at every level up to the device's.
class ListLock {
 public:
  explicit ListLock(PKSPIN_LOCK lock) : m_lock(*lock) { qv::kernel::AcquireSpinLockRaw(m_lock); }
  ~ListLock() { qv::kernel::ReleaseSpinLockRaw(m_lock); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  KSPIN_LOCK& m_lock;
};

}  // namespace

PLIST_ENTRY ExInterlockedInsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
  ListLock guard(lock);
  PLIST_ENTRY previous = IsListEmpty(head) ? nullptr : head->Blink;
  InsertTailList(head, entry);
  return previous;
}

PLIST_ENTRY ExInterlockedInsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry, PKSPIN_LOCK lock) {
  ListLock guard(lock);
  PLIST_ENTRY previous = IsListEmpty(head) ? nullptr : head->Flink;
  InsertHeadList(head, entry);
  return previous;
}

PLIST_ENTRY ExInterlockedRemoveHeadList(PLIST_ENTRY head, PKSPIN_LOCK lock) {
  ListLock guard(lock);
  return IsListEmpty(head) ? nullptr : RemoveHeadList(head);
}
