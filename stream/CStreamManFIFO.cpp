#include "stream/CStreamManFIFO.h"

#include <new>

#include "platform/sys/Event.h"
#include "platform/sys/Mutex.h"
#include "platform/sys/Timeouts.h"
#include "stream/CLogObject.h"
#include "stream/CPluralArea.h"
#include "stream/LogError.h"

using qv::stream::LogError;

CStreamManFIFO::CStreamManFIFO() {
  m_hMutex.reset(new (std::nothrow) qv::sys::RecursiveMutex);
  if (!m_hMutex) return;
  m_hEvent.reset(new (std::nothrow) qv::sys::Event(true, false));
  // without its event the FIFO is unusable: drop the mutex too, so every operation reports it
  if (!m_hEvent) m_hMutex.reset();
}

CStreamManFIFO::~CStreamManFIFO() {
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
}

int32_t CStreamManFIFO::Lock() {
  if (!m_hMutex) return LogError(kErrSTMLockNoMutex, "nothing mutex\n");
  if (m_hMutex->Wait(qv::sys::CurrentTimeouts().outputFifoMutexMs) != qv::sys::kWaitObject0)
    return LogError(kErrSTMLockTimeout, "mutex timeout\n");
  return 0;
}

int32_t CStreamManFIFO::Add(CStream* stream, CPluralArea* area, uint16_t attribute) {
  if (int32_t rc = Lock(); rc != 0) return rc;
  auto* block = new (std::nothrow) SSTMBlock{stream, area, attribute, nullptr};
  if (!block) {
    (void)m_hMutex->Release();
    return LogError(kErrSTMBlockAlloc, "STM block Alloc\n");
  }
  if (m_pTail)
    m_pTail->pNext = block;
  else
    m_pHead = block;
  m_pTail = block;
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
    if (!m_pHead) m_pTail = nullptr;
    *stream = block->pStream;
    *area = block->pArea;
    *attribute = static_cast<uint16_t>(block->fuwAttribute);
    delete block;
  }
  if (!m_hMutex->Release()) return LogError(kErrSTMGetRelease, "release mutex\n");
  return 0;
}

int32_t CStreamManFIFO::GetAddEvent(qv::sys::Event** event) {
  *event = nullptr;
  if (!m_hMutex) return LogError(kErrSTMEventNoMutex, "nothing mutex\n");
  *event = m_hEvent.get();
  return 0;
}
