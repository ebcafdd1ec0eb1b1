#pragma once
// The encoded audio of the encode FIFO as a read-only stream. A read hands out exactly the bytes asked for as
// pieces pointing into the blocks (nothing is copied), or nothing at all with the position kept so that the
// caller can ask again once the next block has arrived; only the end of the stream gives a shorter read.

#include <cstdint>

#include "stream/fifo/EncodeFifoPosition.h"
#include "stream/fifo/FIFOStreamStatus.h"
#include "stream/fifo/FifoReadStream.h"

class CEncodeFIFO;

/// The encoded audio of the encode FIFO (medium EFIFO_AUDIO). Open while it has a FIFO; used by the one stream
/// thread that created it; the FIFO must stay open until the stream is deleted. The areas it returns dismiss their
/// bytes to the FIFO when deleted. Every operation but Read and Unread is refused (see FifoReadStream).
class CAudioFIFOStream : public qv::stream::FifoReadStream {
 public:
  CAudioFIFOStream() : FifoReadStream(Kind::kAudio) {}
  ~CAudioFIFOStream() override { Close(); }

  /// Stores the FIFO; clears the started flag and the last area. Returns 0.
  int32_t Open(CEncodeFIFO* fifo);
  int32_t Close() override;

  /// Exactly `size` bytes, or fewer with end 1 at the end of the audio, or no area with status 0 (nothing yet, the
  /// position is kept; end 1 when the stream has ended).
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  /// Takes back all but the first `keep` bytes of the last area read; the next read returns them again.
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;

  bool IsOpen() const override { return m_pFIFO != nullptr; }

 private:
  CEncodeFIFO* m_pFIFO = nullptr;
  qv::stream::EncodeFifoPosition m_position;
  CPluralArea* m_pLastArea = nullptr;
  uint32_t m_udwAudioStarted = 0;
};
