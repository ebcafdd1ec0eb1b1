#pragma once
// One video PES packet on its way from the video elementary stream to a multiplexer, and the attribute bits that
// tell the multiplexer where GOPs and reference pictures end.

#include <cstdint>

class CPESArea;

/// Attribute bits of a video packet.
constexpr uint32_t kVideoAttrGOPStart = 0x01;  // begins a GOP, carries PTS and DTS
constexpr uint32_t kVideoAttrGOPEnd = 0x02;    // ends with a GOP's last picture, or the stream ends
constexpr uint32_t kVideoAttrRefEnd = 0x04;    // a reference picture was completed in it
constexpr uint32_t kVideoAttrEndOfData = 0x08;
constexpr uint32_t kVideoAttrRefEnd2 = 0x10;   // a second one
constexpr uint32_t kVideoAttrRefEnd3 = 0x20;   // a third one

/// Does not own the area: whoever takes it from the record frees it.
class CVideoVOB_PES {
 public:
  CVideoVOB_PES() = default;
  virtual ~CVideoVOB_PES() = default;

  int32_t Set(CPESArea* area, uint32_t frameCount, uint32_t attribute) {
    m_pArea = area;
    m_udwFrameCount = frameCount;
    m_udwAttribute = attribute;
    return 0;
  }
  int32_t GetPESArea(CPESArea** area) const { *area = m_pArea; return 0; }
  int32_t GetFrameCount(uint32_t* count) const { *count = m_udwFrameCount; return 0; }
  int32_t GetAttribute(uint32_t* attribute) const { *attribute = m_udwAttribute; return 0; }
  bool IsEmpty() const { return m_pArea == nullptr; }

 private:
  CPESArea* m_pArea = nullptr;
  uint32_t m_udwFrameCount = 0;
  uint32_t m_udwAttribute = 0;
};
