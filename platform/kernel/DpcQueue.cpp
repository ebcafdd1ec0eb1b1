#include "platform/kernel/DpcQueue.h"

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/InterruptLine.h"
#include "platform/kernel/Irql.h"

namespace qv::kernel {

DpcQueue::DpcQueue() { InitializeListHead(&m_queue); }

bool DpcQueue::Insert(KDPC& dpc, PVOID systemArgument1, PVOID systemArgument2) {
  {
    std::lock_guard lock(m_mutex);
    if (dpc.Inserted) return false;
    dpc.Inserted = TRUE;
    dpc.SystemArgument1 = systemArgument1;
    dpc.SystemArgument2 = systemArgument2;
    InsertTailList(&m_queue, &dpc.DpcListEntry);
  }
  m_queued.notify_one();
  return true;
}

bool DpcQueue::Remove(KDPC& dpc) {
  std::lock_guard lock(m_mutex);
  if (!dpc.Inserted) return false;
  RemoveEntryList(&dpc.DpcListEntry);
  dpc.Inserted = FALSE;
  return true;
}

void DpcQueue::WaitUntilIdle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_stopped || (IsListEmpty(&m_queue) && !m_running); });
}

void DpcQueue::RunOne(std::unique_lock<std::mutex>& lock) {
  KDPC* dpc = CONTAINING_RECORD(RemoveHeadList(&m_queue), KDPC, DpcListEntry);
  // Off the queue before its routine runs, so that the routine (or an interrupt meanwhile) can queue it again.
  dpc->Inserted = FALSE;
  const PKDEFERRED_ROUTINE routine = dpc->DeferredRoutine;
  const PVOID context = dpc->DeferredContext;
  const PVOID argument1 = dpc->SystemArgument1;
  const PVOID argument2 = dpc->SystemArgument2;
  m_running = true;
  lock.unlock();

  if (KeGetCurrentIrql() >= DISPATCH_LEVEL) BugCheck("DPCs run from a thread at or above dispatch level");
  KIRQL oldIrql;
  KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
  routine(dpc, context, argument1, argument2);
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) BugCheck("a DPC returned at another level than dispatch level");
  KeLowerIrql(oldIrql);

  lock.lock();
  m_running = false;
  if (IsListEmpty(&m_queue)) m_idle.notify_all();
}

size_t DpcQueue::RunPending() {
  size_t count = 0;
  std::unique_lock lock(m_mutex);
  while (!IsListEmpty(&m_queue)) {
    RunOne(lock);
    ++count;
  }
  return count;
}

void DpcQueue::RunUntilStopped() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_queued.wait(lock, [this] { return m_stopped || !IsListEmpty(&m_queue); });
    if (m_stopped) return;
    // Not under the queue's lock: the service routines queue DPCs.
    lock.unlock();
    InterruptLine::WaitWhileAnyServiced();
    lock.lock();
    if (m_stopped) return;
    if (!IsListEmpty(&m_queue)) RunOne(lock);
  }
}

void DpcQueue::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  m_queued.notify_all();
  m_idle.notify_all();
}

}  // namespace qv::kernel
