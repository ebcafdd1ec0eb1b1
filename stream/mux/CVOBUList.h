#pragma once
// The VOBU table of a VOB: what the multiplexer records of each VOBU, for the navigation write-back to fill in the
// fields known only at the end.

#include <cstdint>
#include <memory>

enum VOBUListStatus : int32_t {
  kErrVOBUListAlloc = -21203,      // a chain node of the VOBU table
  kErrVOBUListBlockAlloc = -21204,
  kErrVOBUListCountEmpty = -31206,
  kErrVOBUListAddEmpty = -31207,
  kErrVOBUListGetEmpty = -31208,
  kErrVOBUListIndex = -31209,
  kErrVOBUListChain = -31210,
  kErrVOBUListGetEndEmpty = -31211,
  kErrVOBUListSetEndEmpty = -31212,
  kErrVOBUListGetStartEmpty = -31911,
  kErrVOBUListSetStartEmpty = -31912,
};

/// One VOBU of the table.
struct SVOBUInfo {
  uint32_t udwNV_PCKAddress;  // logical block of the NV_PCK from the start of the VOB
  uint32_t udwEndPTM;         // = start PTM of the next VOBU
  uint32_t udwSeqEndPTM;      // 0 without a sequence end
  uint16_t uwVOBU_EA;         // packs - 1
  uint16_t uw1stRefEA;        // 0: none
  uint16_t uw2ndRefEA;
  uint16_t uw3rdRefEA;
  uint16_t uwA_SYNCA;
  uint32_t isVideo;           // 1 when the VOBU holds video frames
};

/// The VOBU table: records in a chain of blocks of 2000. Filled by the multiplexer, read by the navigation
/// write-back, owned by the thread that runs both. Not thread-safe. Each call returns 0 or its code.
class CVOBUList {
 public:
  static constexpr uint32_t kRecordsPerBlock = 2000;

  /// Allocates the first block; when that fails every operation fails with its "empty table" code.
  CVOBUList();
  ~CVOBUList();
  CVOBUList(const CVOBUList&) = delete;
  CVOBUList& operator=(const CVOBUList&) = delete;

  [[nodiscard]] int32_t GetCount(uint32_t* count) const;
  [[nodiscard]] int32_t Add(const SVOBUInfo& info);
  [[nodiscard]] int32_t Get(uint32_t index, SVOBUInfo* out) const;
  [[nodiscard]] int32_t GetVOB_V_E_PTM(uint32_t* ptm) const;
  [[nodiscard]] int32_t SetVOB_V_E_PTM(uint32_t ptm);
  [[nodiscard]] int32_t GetVOBStartPTM(uint32_t* ptm) const;
  [[nodiscard]] int32_t SetVOBStartPTM(uint32_t ptm);

 private:
  struct Block;
  std::unique_ptr<Block> m_pFirst;
  Block* m_pLast = nullptr;
  uint32_t m_udwCount = 0;
  uint32_t udwVOB_V_E_PTM = 0;
  uint32_t m_udwVOBStartPTM = 0;
};
