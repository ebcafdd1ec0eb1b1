#pragma once
// One audio PES packet on its way from an audio elementary stream to a multiplexer.

#include <cstdint>

class CPESArea;

/// Does not own the area: whoever takes it from the record frees it.
class CAudioVOB_PES {
 public:
  CAudioVOB_PES() = default;
  virtual ~CAudioVOB_PES() = default;

  int32_t Set(CPESArea* area, uint32_t sampleCount, uint32_t pts, uint32_t frameCount) {
    m_pArea = area;
    m_udwSampleCount = sampleCount;
    m_udwPTS = pts;
    m_udwFrameCount = frameCount;
    return 0;
  }
  int32_t GetPESArea(CPESArea** area) const { *area = m_pArea; return 0; }
  int32_t GetSampleCount(uint32_t* count) const { *count = m_udwSampleCount; return 0; }
  int32_t GetFrameCount(uint32_t* count) const { *count = m_udwFrameCount; return 0; }
  int32_t GetPTS(uint32_t* pts) const { *pts = m_udwPTS; return 0; }
  bool IsEmpty() const { return m_pArea == nullptr; }

 private:
  uint32_t m_udwSampleCount = 0;
  uint32_t m_udwPTS = 0;
  uint32_t m_udwFrameCount = 0;
  CPESArea* m_pArea = nullptr;
};
