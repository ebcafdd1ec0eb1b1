#pragma once
// One video PES, handed out as 188-byte transport packets one at a time.

#include <cstdint>

#include "tsmux/PESPacketiser.h"

class CVideoPES {
 public:
  CVideoPES();
  virtual ~CVideoPES() = default;
  CVideoPES(const CVideoPES&) = delete;
  CVideoPES& operator=(const CVideoPES&) = delete;

  /// Takes over `area` (piece 0 the PES header); on failure it stays the caller's. `attribute` carries the
  /// GOP and end-of-data bits of the video input.
  [[nodiscard]] int32_t Open(CPluralArea* area, uint32_t frameCount, uint32_t attribute);
  /// Cuts the next packet; the caller owns it.
  [[nodiscard]] int32_t Read(CTS_PacketArea** packet);
  /// Forgets the PES and keeps the counter.
  void Close();

  uint32_t GetFrameCount() const { return m_udwFrameCount; }
  uint32_t GetAttribute() const { return m_udwAttribute; }
  bool IsOpen() const { return m_cutter.IsOpen(); }
  uint8_t GetContinuityCounter() const { return m_cutter.ContinuityCounter(); }

 private:
  uint32_t m_udwFrameCount = 0;
  uint32_t m_udwAttribute = 0;
  qv::tsmux::PESPacketiser m_cutter;
};
