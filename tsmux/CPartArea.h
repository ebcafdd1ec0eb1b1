#pragma once
// An area over pieces of buffers it does not own: the payload of one transport packet, pointing into PES data.

#include <cstdint>
#include <memory>

#include "stream/areas/CPluralArea.h"

/// A fixed-capacity table of (pointer, size) pieces. Owns the table only, never the bytes the pieces point to.
class CPartArea : public CPluralArea {
 public:
  CPartArea() = default;
  ~CPartArea() override { Close(); }
  CPartArea(const CPartArea&) = delete;  // the table may point into the object itself
  CPartArea& operator=(const CPartArea&) = delete;

  /// Allocates room for `capacity` pieces.
  [[nodiscard]] int32_t Open(uint32_t capacity);
  void Close();

  /// Appends a piece; fails when the table is full.
  [[nodiscard]] int32_t Add(uint8_t* data, uint32_t size);
  /// Drops the last piece, if any.
  void RemoveLast();

  [[nodiscard]] int32_t Register(uint32_t* count) override;
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;

  uint32_t Count() const { return m_udwCount; }
  bool IsOpen() const { return m_pTable != nullptr; }

 private:
  struct Piece {
    uint8_t* data;
    uint32_t size;
  };
  static constexpr uint32_t kInlinePieces = 4;  // a packet's payload rarely spans more pieces

  uint32_t m_udwCapacity = 0;
  uint32_t m_udwCount = 0;
  Piece* m_pTable = nullptr;  // m_inline or m_pHeap
  std::unique_ptr<Piece[]> m_pHeap;
  Piece m_inline[kInlinePieces];
};
