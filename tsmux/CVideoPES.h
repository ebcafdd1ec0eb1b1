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
  /// Cuts the next packet into the 188 bytes of `out`, as Read would, without making an object.
  [[nodiscard]] int32_t ReadInto(uint8_t* out, qv::tsmux::PacketInfo* info);
  /// Forgets the PES and keeps the counter.
  void Close();

  uint32_t GetFrameCount() const { return m_udwFrameCount; }
  uint32_t GetAttribute() const { return m_udwAttribute; }
  bool IsOpen() const { return m_cutter.IsOpen(); }
  /// The next packet cut is the PES's first (the one with the PCR field).
  bool IsFirstPacketNext() const { return m_cutter.IsFirstNext(); }
  uint8_t GetContinuityCounter() const { return m_cutter.ContinuityCounter(); }

 private:
  uint32_t m_udwFrameCount = 0;
  uint32_t m_udwAttribute = 0;
  qv::tsmux::PESPacketiser m_cutter;
};
