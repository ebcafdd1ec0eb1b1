/*
 * Keeps an append-only table in a singly linked chain of fixed-size blocks, beside two PTMs stored
 * for the whole VOB. Add writes through m_pLast while Get walks from m_pFirst, so appending costs
 * the same at any length and reading costs one step per block passed. Each accessor first tests
 * m_pFirst, because a null there means the constructor got no memory; a table that merely has no
 * records yet passes that test.
 */
#include "stream/mux/CVOBUList.h"

#include <new>
#include <utility>

#include "stream/log/LogError.h"

using qv::stream::LogError;

struct CVOBUList::Block {
  // A new block leaves its records uninitialised; the check against m_udwCount in Get keeps
  // unfilled ones from being read.
  SVOBUInfo records[kRecordsPerBlock];
  std::unique_ptr<Block> next;
};

CVOBUList::CVOBUList() : m_pFirst(new (std::nothrow) Block) { m_pLast = m_pFirst.get(); }

CVOBUList::~CVOBUList() {
  // Unchain iteratively: a long table must not recurse through every block's destructor.
  std::unique_ptr<Block> block = std::move(m_pFirst);
  while (block) block = std::move(block->next);
}

int32_t CVOBUList::GetCount(uint32_t* count) const {
  if (!m_pFirst) return LogError(kErrVOBUListCountEmpty, "VOBU list is empty (GetCount)\n");
  *count = m_udwCount;
  return 0;
}

int32_t CVOBUList::Add(const SVOBUInfo& info) {
  if (!m_pFirst) return LogError(kErrVOBUListAddEmpty, "VOBU list is empty (Add)\n");
  const uint32_t slot = m_udwCount % kRecordsPerBlock;
  m_pLast->records[slot] = info;
  ++m_udwCount;
  if (slot == kRecordsPerBlock - 1) {
    // The next record always finds its block: chain one as soon as this one is full.
    m_pLast->next.reset(new (std::nothrow) Block);
    if (!m_pLast->next) return LogError(kErrVOBUListBlockAlloc, "Can't allocate VOBU list block\n");
    m_pLast = m_pLast->next.get();
  }
  return 0;
}

int32_t CVOBUList::Get(uint32_t index, SVOBUInfo* out) const {
  if (!m_pFirst) return LogError(kErrVOBUListGetEmpty, "VOBU list is empty (Get)\n");
  if (index >= m_udwCount) return LogError(kErrVOBUListIndex, "VOBU list index %d >= %d\n", index, m_udwCount);
  const Block* block = m_pFirst.get();
  // Index 4321 takes 4321 / 2000 = 2 steps along the chain and then reads slot 4321 % 2000 = 321.
  for (uint32_t i = index / kRecordsPerBlock; i > 0; --i) {
    block = block->next.get();
    if (!block) return LogError(kErrVOBUListChain, "VOBU list chain too short\n");
  }
  *out = block->records[index % kRecordsPerBlock];
  return 0;
}

int32_t CVOBUList::GetVOB_V_E_PTM(uint32_t* ptm) const {
  if (!m_pFirst) return LogError(kErrVOBUListGetEndEmpty, "VOBU list is empty (GetVOB_V_E_PTM)\n");
  *ptm = udwVOB_V_E_PTM;
  return 0;
}

int32_t CVOBUList::SetVOB_V_E_PTM(uint32_t ptm) {
  if (!m_pFirst) return LogError(kErrVOBUListSetEndEmpty, "VOBU list is empty (SetVOB_V_E_PTM)\n");
  // Stored as given: it is not checked against the records.
  udwVOB_V_E_PTM = ptm;
  return 0;
}

int32_t CVOBUList::GetVOBStartPTM(uint32_t* ptm) const {
  if (!m_pFirst) return LogError(kErrVOBUListGetStartEmpty, "VOBU list is empty (GetVOBStartPTM)\n");
  *ptm = m_udwVOBStartPTM;
  return 0;
}

int32_t CVOBUList::SetVOBStartPTM(uint32_t ptm) {
  if (!m_pFirst) return LogError(kErrVOBUListSetStartEmpty, "VOBU list is empty (SetVOBStartPTM)\n");
  m_udwVOBStartPTM = ptm;
  return 0;
}
