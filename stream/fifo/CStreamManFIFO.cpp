/*
 * Queues write requests between a producing thread and a writing thread, keeping a running total
 * of the bytes waiting. A request enters through Add, which blocks while a reader is attached and
 * the total is too high, and leaves singly through Get or as a whole chain through GetAll. A
 * chain's unperformed part goes back through Requeue and its emptied nodes through Recycle, which
 * feeds later Adds. One mutex guards the lists, the total and the reader flag; one event announces
 * requests, the other announces room.
 */
#include "stream/fifo/CStreamManFIFO.h"

#include <new>

#include "platform/sys/Event.h"
#include "platform/sys/Mutex.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/Wait.h"
#include "stream/areas/CPluralArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

// Sums the pieces of an area, so pieces of 100 and 200 bytes give 300. A null area, or one whose
// count cannot be read, gives 0, and a piece that cannot be read adds nothing.
uint64_t AreaSize(CPluralArea* area) {
  uint32_t count = 0;
  if (!area || area->Register(&count) < 0) return 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (area->Index(i, &data, &size) >= 0) total += size;
  }
  return total;
}

}  // namespace

CStreamManFIFO::CStreamManFIFO(uint64_t maxQueuedBytes) : m_maxQueuedBytes(maxQueuedBytes) {
  m_hMutex.reset(new (std::nothrow) qv::sys::RecursiveMutex);
  if (!m_hMutex) return;
  m_hEvent.reset(new (std::nothrow) qv::sys::Event(true, false));
  // Starts set because an empty queue has room.
  m_hRoom.reset(new (std::nothrow) qv::sys::Event(true, true));
  // without its events the FIFO is unusable: drop the mutex too, so every operation reports it
  if (!m_hEvent || !m_hRoom) m_hMutex.reset();
}

CStreamManFIFO::~CStreamManFIFO() {
  // Without a mutex every Add fails in Lock, so both lists are still empty here.
  if (!m_hMutex) return;
  // Both threads have ended by now; what is left was never written and is discarded.
  if (m_pHead) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("exist data in STM FIFO\n");
  }
  while (SSTMBlock* block = m_pHead) {
    m_pHead = block->pNext;
    delete block->pArea;
    delete block;
  }
  m_pTail = nullptr;
  m_queuedBytes = 0;
  while (SSTMBlock* block = m_pSpare) {
    m_pSpare = block->pNext;
    delete block;
  }
}

int32_t CStreamManFIFO::Lock() {
  if (!m_hMutex) return LogError(kErrSTMLockNoMutex, "nothing mutex\n");
  if (m_hMutex->Wait(qv::sys::CurrentTimeouts().outputFifoMutexMs) != qv::sys::kWaitObject0)
    return LogError(kErrSTMLockTimeout, "mutex timeout\n");
  return 0;
}

int32_t CStreamManFIFO::LockWithRoom(uint64_t size) {
  for (;;) {
    if (int32_t rc = Lock(); rc != 0) return rc;
    // With a bound of 1048576 and 1000000 bytes queued, a request of 48576 passes and one of 48577
    // waits. The test is repeated after each wake, since one Get may free too little. The caller
    // must not already hold the recursive mutex: the single release below would then leave the
    // reader locked out.
    if (!m_isReaderAttached || m_queuedBytes == 0 || m_queuedBytes + size <= m_maxQueuedBytes) return 0;
    // Full: wait for the reader to take requests. The reset is made under the mutex, and Get sets the event
    // under it too, so no room made after this check is missed.
    m_hRoom->Reset();
    (void)m_hMutex->Release();
    (void)m_hRoom->Wait(qv::sys::kInfinite);
  }
}

int32_t CStreamManFIFO::Add(CStream* stream, CPluralArea* area, uint16_t attribute) {
  // Measured before locking and stored in the node, so that exactly this amount is subtracted when
  // the request leaves.
  const uint64_t size = AreaSize(area);
  if (int32_t rc = LockWithRoom(size); rc != 0) return rc;
  SSTMBlock* block = m_pSpare;
  if (block) {
    m_pSpare = block->pNext;
    *block = SSTMBlock{stream, area, attribute, nullptr, size};
  } else {
    block = new (std::nothrow) SSTMBlock{stream, area, attribute, nullptr, size};
  }
  if (!block) {
    (void)m_hMutex->Release();
    return LogError(kErrSTMBlockAlloc, "STM block Alloc\n");
  }
  if (m_pTail)
    m_pTail->pNext = block;
  else
    m_pHead = block;
  m_pTail = block;
  m_queuedBytes += size;
  m_hEvent->Set();
  if (!m_hMutex->Release()) return LogError(kErrSTMAddRelease, "release mutex\n");
  return 0;
}

int32_t CStreamManFIFO::Get(CStream** stream, CPluralArea** area, uint16_t* attribute) {
  *stream = nullptr;
  *area = nullptr;
  *attribute = 0;
  if (int32_t rc = Lock(); rc != 0) return rc;
  if (SSTMBlock* block = m_pHead) {
    m_pHead = block->pNext;
    // A tail left behind would point to the node deleted below, and the next Add would link to it.
    if (!m_pHead) m_pTail = nullptr;
    *stream = block->pStream;
    *area = block->pArea;
    *attribute = static_cast<uint16_t>(block->fuwAttribute);
    m_queuedBytes -= block->udwSize;
    delete block;
    m_hRoom->Set();
  }
  if (!m_hMutex->Release()) return LogError(kErrSTMGetRelease, "release mutex\n");
  return 0;
}

int32_t CStreamManFIFO::GetAll(SSTMBlock** chain) {
  *chain = nullptr;
  if (int32_t rc = Lock(); rc != 0) return rc;
  if (m_pHead) {
    *chain = m_pHead;
    m_pHead = m_pTail = nullptr;
    // A taken chain no longer counts against the bound, so the producer can fill the queue again
    // while the chain is being written.
    m_queuedBytes = 0;
    m_hRoom->Set();
  }
  if (!m_hMutex->Release()) return LogError(kErrSTMGetRelease, "release mutex\n");
  return 0;
}

// The chain must end in null. It is measured before locking to keep the lock short. The bound is
// not checked, so the total may exceed it, and Add then waits until it falls.
void CStreamManFIFO::Requeue(SSTMBlock* chain) {
  if (!chain) return;
  SSTMBlock* last = chain;
  uint64_t bytes = chain->udwSize;
  while (last->pNext) {
    last = last->pNext;
    bytes += last->udwSize;
  }
  if (Lock() != 0) {
    // Without the mutex the requests cannot go back; they are discarded as the destructor would.
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("exist data in STM FIFO\n");
    while (SSTMBlock* block = chain) {
      chain = block->pNext;
      delete block->pArea;
      delete block;
    }
    return;
  }
  last->pNext = m_pHead;
  // Only an empty queue needs a new tail; otherwise the newest queued request stays last.
  if (!m_pHead) m_pTail = last;
  m_pHead = chain;
  m_queuedBytes += bytes;
  (void)m_hMutex->Release();
}

// Areas are not deleted here, so they must already be disposed of. If the lock fails the nodes are
// simply freed, which costs only their reuse.
void CStreamManFIFO::Recycle(SSTMBlock* chain) {
  if (!chain) return;
  SSTMBlock* last = chain;
  while (last->pNext) last = last->pNext;
  if (Lock() != 0) {
    while (SSTMBlock* block = chain) {
      chain = block->pNext;
      delete block;
    }
    return;
  }
  last->pNext = m_pSpare;
  m_pSpare = chain;
  (void)m_hMutex->Release();
}

int32_t CStreamManFIFO::GetAddEvent(qv::sys::Event** event) {
  *event = nullptr;
  if (!m_hMutex) return LogError(kErrSTMEventNoMutex, "nothing mutex\n");
  *event = m_hEvent.get();
  return 0;
}

void CStreamManFIFO::AttachReader() {
  if (Lock() != 0) return;
  m_isReaderAttached = true;
  (void)m_hMutex->Release();
}

void CStreamManFIFO::DetachReader() {
  if (Lock() != 0) return;
  m_isReaderAttached = false;
  // Wakes a producer blocked in LockWithRoom, which then sees the cleared flag and goes on however
  // full the queue is.
  m_hRoom->Set();
  (void)m_hMutex->Release();
}

// Gives 0 also when the lock cannot be had, so 0 does not prove the queue empty.
uint64_t CStreamManFIFO::QueuedBytes() {
  if (Lock() != 0) return 0;
  const uint64_t bytes = m_queuedBytes;
  (void)m_hMutex->Release();
  return bytes;
}
