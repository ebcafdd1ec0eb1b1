#pragma once
// The cutting common to the audio and video packetisers: the read position in one PES, the stream's continuity
// counter, the transport header and adaptation field, and the cut of the next 188-byte packet.

#include <cstdint>
#include <memory>

#include "stream/areas/CPluralArea.h"
#include "tsmux/CTS_PacketArea.h"

namespace qv::tsmux {

/// The status codes one packetiser reports (the audio and the video packetiser have their own sets).
struct PacketiserCodes {
  int32_t notSet;
  int32_t partAlloc;
  int32_t readSizePiece;     // piece index beyond the area's pieces
  int32_t readSizeTotal;     // more bytes consumed than the PES holds
  int32_t readSizeRegister;  // the PES area's pieces could not be counted or read
  int32_t readPoint;
  int32_t packetAlloc;
  int32_t packetOpen;
  int32_t adaptationControl;
};

/// What one cut packet is, besides its bytes.
struct PacketInfo {
  uint32_t headerSize = 0;   // transport header and adaptation field
  uint32_t payloadSize = 0;  // 188 - headerSize
  uint32_t isLast = 0;       // the PES ends in it
  uint32_t frames = 0;       // audio frames whose last byte lies in it
  uint8_t* pcr = nullptr;    // the six PCR bytes of the first packet's adaptation field, else null
};

/// adaptation_field_control values.
constexpr uint32_t kAfcPayloadOnly = 1;
constexpr uint32_t kAfcAdaptationOnly = 2;
constexpr uint32_t kAfcBoth = 3;

class PESPacketiser {
 public:
  explicit PESPacketiser(const PacketiserCodes& codes) : m_codes(codes) {}

  /// Takes over `area` and counts its bytes. The PES data is shared with the packets cut from it and freed with
  /// the last holder.
  [[nodiscard]] int32_t Open(CPluralArea* area);
  /// Forgets the PES (dropping this object's hold on it) and the read position; the counter runs on.
  void Close();
  bool IsOpen() const { return m_pArea != nullptr; }
  bool IsFirstNext() const { return m_isFirst != 0; }

  /// Cuts the next packet as an area whose payload points into the PES. `frameSize` non-zero counts the audio
  /// frames whose last byte falls in the packet (the PES header counted as consumed bytes); 0 gives 0.
  [[nodiscard]] int32_t Read(CTS_PacketArea** packet, uint32_t frameSize);
  /// Cuts the next packet as Read does, but writes its 188 bytes into `out`, copying the payload: no object is
  /// made. `info->pcr` points into `out`.
  [[nodiscard]] int32_t ReadInto(uint8_t* out, uint32_t frameSize, PacketInfo* info);

  /// Fills a 4-byte transport header with the PID left 0. Every form but adaptation-field-only advances the
  /// counter first (15 wraps to 0, so a stream's first packet carries 1).
  [[nodiscard]] int32_t MakeTSHeader(uint8_t* buffer, uint32_t size, uint32_t unitStart, uint32_t afc);
  /// An adaptation field of `size` bytes (at least 2): length, flags (random access and PCR for the first
  /// packet of a PES, with the PCR bytes left 0xFF), stuffing.
  static void MakeAdaptationField(uint8_t* buffer, uint32_t size, uint32_t first);

  /// Piece 0 of the PES area: its PES header.
  [[nodiscard]] int32_t HeaderSize(uint32_t* size) const;
  uint8_t ContinuityCounter() const { return m_ubCC; }

 private:
  [[nodiscard]] int32_t Fail(int32_t code, const char* text);
  /// Decides the next packet: its payload size and whether the PES ends in it, and writes its header into
  /// `header` (188 bytes of room). Advances the counter and the first-packet flag.
  [[nodiscard]] int32_t Plan(uint8_t* header, PacketInfo* info);
  /// Hands the next `bytes` payload bytes to `take(data, size)` piece by piece and moves the read position on.
  template <typename Take>
  [[nodiscard]] int32_t Consume(uint32_t bytes, Take take);

  PacketiserCodes m_codes;
  std::shared_ptr<CPluralArea> m_pArea;
  uint32_t m_udwPieces = 0;
  uint32_t m_isFirst = 1;
  uint32_t m_udwPiece = 0;
  uint32_t m_udwOffset = 0;
  uint32_t m_udwTotal = 0;
  uint32_t m_udwConsumed = 0;
  uint8_t m_ubCC = 0;
};

}  // namespace qv::tsmux
