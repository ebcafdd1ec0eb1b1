#pragma once
// The encoded video of the encode FIFO, with its picture headers, as a read-only stream. Reads hand out pieces
// pointing into the blocks, as CAudioFIFOStream's do.

#include <cstdint>

#include "stream/fifo/EncodeFifoPosition.h"
#include "stream/fifo/FIFOStreamStatus.h"
#include "stream/fifo/FifoReadStream.h"

class CEncodeFIFO;

/// Request sizes of CVideoFIFOStream::Read with a meaning of their own.
constexpr uint32_t kVideoReadPictureHeader = 0xFFFFFFE0;  // -32: one 32-byte picture header
constexpr uint32_t kVideoReadRestOfBlock = 0xFFFFA0;      // whatever video is left in the current block
/// Video bytes at the start of an encode that are never delivered.
constexpr uint32_t kVideoStartSkip = 256;

/// The encoded video of the encode FIFO (medium EFIFO_VIDEO) and, through the request size
/// kVideoReadPictureHeader, its picture headers one at a time (medium EFIFO_PICTURE), each with a position of its
/// own. The first kVideoStartSkip bytes of video of an encode are skipped, counted across blocks. Threads and
/// ownership as CAudioFIFOStream; Unread is refused with a warning, the other operations as FifoReadStream says.
class CVideoFIFOStream : public qv::stream::FifoReadStream {
 public:
  CVideoFIFOStream() : FifoReadStream(Kind::kVideo) {}
  ~CVideoFIFOStream() override { Close(); }

  /// Stores the FIFO; clears the started flags. The skip still owed is kept. Returns 0.
  int32_t Open(CEncodeFIFO* fifo);
  /// Forgets the FIFO and both positions; the next encode begins with the skip again. Returns 0.
  int32_t Close() override;

  /// `size` bytes of video, one picture header for kVideoReadPictureHeader, the rest of the current block for
  /// kVideoReadRestOfBlock; results as CAudioFIFOStream::Read.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;

  bool IsOpen() const override { return m_pFIFO != nullptr; }
  /// Video bytes still to be skipped before the first one is delivered.
  uint32_t SkipPending() const { return m_udwSkipPending; }

 private:
  CEncodeFIFO* m_pFIFO = nullptr;
  qv::stream::EncodeFifoPosition m_video;
  qv::stream::EncodeFifoPosition m_picture;
  uint32_t m_udwSkipPending = kVideoStartSkip;
  uint32_t m_udwVideoStarted = 0;
  uint32_t m_udwPictureStarted = 0;
};
