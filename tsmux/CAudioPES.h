#pragma once
// One AC-3 or MPEG-1 audio PES, handed out as 188-byte transport packets one at a time.

#include <cstdint>

#include "tsmux/PESPacketiser.h"

class CAudioPES {
 public:
  CAudioPES();
  virtual ~CAudioPES() = default;
  CAudioPES(const CAudioPES&) = delete;
  CAudioPES& operator=(const CAudioPES&) = delete;

  /// Takes over `area` (piece 0 the PES header, then the payload); on failure it stays the caller's. The
  /// continuity counter runs on from the previous PES of this object.
  [[nodiscard]] int32_t Open(CPluralArea* area, uint32_t sampleCount, uint32_t pts, uint32_t frameSize,
                             uint32_t frameCount);
  /// Cuts the next packet; the caller owns it. Its frame count is the number of frames that end in it.
  [[nodiscard]] int32_t Read(CTS_PacketArea** packet);
  /// Cuts the next packet into the 188 bytes of `out`, as Read would, without making an object.
  [[nodiscard]] int32_t ReadInto(uint8_t* out, qv::tsmux::PacketInfo* info);
  /// Forgets the PES and keeps the counter; the data lives on in packets not yet written.
  void Close();

  uint32_t GetSampleCount() const { return m_udwSampleCount; }
  uint32_t GetPTS() const { return m_udwPTS; }
  uint32_t GetFrameSize() const { return m_udwFrameSize; }
  uint32_t GetFrameCount() const { return m_udwFrameCount; }
  bool IsOpen() const { return m_cutter.IsOpen(); }
  /// The next packet cut is the PES's first (the one with the PCR field).
  bool IsFirstPacketNext() const { return m_cutter.IsFirstNext(); }
  /// Bytes of the PES header (piece 0 of the PES area).
  [[nodiscard]] int32_t GetHeaderSize(uint32_t* size) const { return m_cutter.HeaderSize(size); }
  uint8_t GetContinuityCounter() const { return m_cutter.ContinuityCounter(); }

 private:
  uint32_t m_udwSampleCount = 0;
  uint32_t m_udwPTS = 0;
  uint32_t m_udwFrameSize = 0;
  uint32_t m_udwFrameCount = 0;
  qv::tsmux::PESPacketiser m_cutter;
};
