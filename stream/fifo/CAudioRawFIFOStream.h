#pragma once
// The raw LPCM audio of an off-line encode's raw FIFO as a read-only stream. Reads hand out pieces pointing into
// the raw blocks, as CAudioFIFOStream's do into the encode blocks.

#include <cstdint>

#include "stream/fifo/EncodeFifoPosition.h"
#include "stream/fifo/FIFOStreamStatus.h"
#include "stream/fifo/FifoReadStream.h"

class CRawBlock;
class CRawFIFO;

/// The raw LPCM audio an application put into the raw FIFO of an off-line encode (medium 1). It ends only when
/// the raw FIFO reports both media ended and no video block queued. Threads and ownership as CAudioFIFOStream;
/// the areas it returns release their blocks to the raw FIFO when deleted.
class CAudioRawFIFOStream : public qv::stream::FifoReadStream {
 public:
  CAudioRawFIFOStream() : FifoReadStream(Kind::kAudioRaw) {}
  ~CAudioRawFIFOStream() override { Close(); }

  /// Stores the FIFO; clears the last area. Returns 0.
  int32_t Open(CRawFIFO* fifo);
  int32_t Close() override;

  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;

  bool IsOpen() const override { return m_pFIFO != nullptr; }

 private:
  CRawFIFO* m_pFIFO = nullptr;
  CRawBlock* m_pBlock = nullptr;
  uint32_t m_udwOffset = qv::stream::kFifoOffsetUsedUp;
  CPluralArea* m_pLastArea = nullptr;
};
