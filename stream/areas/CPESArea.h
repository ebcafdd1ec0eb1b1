#pragma once
// One PES packet as an area: the header bytes, the payload area's pieces, and optionally a padding packet, so
// that a writer frames its payload without copying it.

#include <cstdint>
#include <memory>

#include "stream/areas/CPluralArea.h"

enum PESAreaStatus : int32_t {
  kErrPESAreaAlloc = -21425,
  kErrPESAreaPaddingSize = -21426,
  kErrPESAreaRegister = -21427,
  kErrPESAreaIndexRegister = -21428,
  kErrPESAreaIndex = -21430,
};

/// Smallest padding packet the writers may ask for (sizes 1 to 7 are refused), and the largest one whose
/// 16-bit length field can say its size.
constexpr uint32_t kPESMinPadding = 8;
constexpr uint32_t kPESMaxPadding = 6 + 0xFFFF;

/// Usable between a successful Open and Close; the destructor closes. Owns the payload from a successful Open.
class CPESArea : public CPluralArea {
 public:
  CPESArea() = default;
  ~CPESArea() override { Close(); }

  /// Copies the header, builds a padding packet of `paddingSize` bytes (0: none) and takes over `payload`.
  /// On failure the payload stays the caller's.
  [[nodiscard]] int32_t Open(const uint8_t* header, uint32_t headerSize, CPluralArea* payload, uint32_t paddingSize);
  /// Frees the buffer and deletes the payload.
  void Close();

  /// The payload's pieces plus the header, plus the padding packet when there is one.
  [[nodiscard]] int32_t Register(uint32_t* count) override;
  /// 0 the header, 1..n the payload's pieces, n+1 the padding packet.
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;

 private:
  CPluralArea* m_pPayload = nullptr;  // owned
  uint32_t m_udwPayloadCount = 0;
  // A header and a short padding packet fit in the object; only a long padding packet takes the heap.
  static constexpr uint32_t kInlineBytes = 64;

  uint8_t* m_pBuffer = nullptr;  // header, then the padding packet: m_Inline or m_pHeap; null while closed
  std::unique_ptr<uint8_t[]> m_pHeap;
  uint8_t m_Inline[kInlineBytes];
  uint32_t m_udwHeaderSize = 0;
  uint8_t* m_pPadding = nullptr;
  uint32_t m_udwPaddingSize = 0;
};
