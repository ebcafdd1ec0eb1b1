/*
 * Allocates the buffer of one raw block without throwing and hands it out. A process-wide hook,
 * asked before the allocation, can make it fail on demand, and a block left without a buffer
 * reports that through GetArea.
 */
#include "stream/fifo/CRawBlock.h"

#include <atomic>
#include <new>

#include "stream/log/LogError.h"

namespace {
std::atomic<qv::stream::RawAllocFault> g_allocFault{nullptr};
}  // namespace

void qv::stream::SetRawAllocFault(RawAllocFault fault) { g_allocFault.store(fault); }

bool qv::stream::RawAllocFails() {
  // Loads the pointer once, so the test and the call see the same hook.
  RawAllocFault fault = g_allocFault.load();
  return fault && fault();
}

CRawBlock::CRawBlock(uint32_t size) {
  if (!qv::stream::RawAllocFails()) m_pBuffer.reset(new (std::nothrow) uint8_t[size]);
  if (!m_pBuffer) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("CRawBlock alloc error\n");
    return;
  }
  m_udwSize = size;
}

CRawBlock::~CRawBlock() = default;

int32_t CRawBlock::GetArea(uint32_t* size, uint8_t** buffer) const {
  if (size) *size = m_pBuffer ? m_udwSize : 0;
  if (buffer) *buffer = m_pBuffer.get();
  if (!m_pBuffer) return qv::stream::LogError(kErrRawBlockAlloc, "CRawBlock alloc error\n");
  return 0;
}
