#pragma once
// The byte stream of the pipeline: files, pipes, the application callback, the FIFO readers. CAVStream wraps one
// for the elementary-stream classes and the multiplexers.

#include <cstdint>

#include "stream/areas/CPluralArea.h"

/// Write attribute bit 0: swap the two bytes of every 16-bit word of each piece before writing it.
constexpr uint16_t kStreamWriteSwapBytes = 0x0001;

/// Seek methods.
enum : uint32_t { kStreamSeekBegin = 0, kStreamSeekCurrent = 1, kStreamSeekEnd = 2 };

/// A byte source or sink. Every operation returns 0 or a negative status. Positions and sizes are 64-bit values
/// in two words, high word first (word 0 high, word 1 low).
///
/// Contract kept by every implementation:
/// - Read zeroes its three outputs first. On success `*area` is a new area the caller owns (delete it, or hand it
///   to Write or Unread), `*read` its byte count and `*end` 1 when no data follows. 0 with no area and end 0:
///   nothing yet, try again later; 0 with no area and end 1: the stream has ended.
/// - Unread accepts only the area of the last Read: it keeps its first `keep` bytes and the rest comes again with
///   the next Read; keep equal to the total changes nothing, above it is an error.
/// - Write takes the area over and deletes it after its last piece is written; a failing Write returns its error
///   and leaves the area with the caller.
/// - A stream that cannot do an operation refuses it with its own code; a refused Tell or GetStreamSize still
///   sets its output to 0.
class CStream {
 public:
  CStream() = default;
  virtual ~CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  /// Detaches from the file or FIFO.
  virtual int32_t Close() = 0;
  /// Whole audio frames for the multiplexer: the area (the caller's), its bytes, the frames in it and the end
  /// flag. Only the frame readers of the audio files cut frames; every other stream returns 0 and leaves the
  /// outputs as they were.
  [[nodiscard]] virtual int32_t ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) {
    (void)area, (void)size, (void)frames, (void)end;
    return 0;
  }
  [[nodiscard]] virtual int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) = 0;
  [[nodiscard]] virtual int32_t Unread(CPluralArea* area, uint32_t keep) = 0;
  [[nodiscard]] virtual int32_t Write(CPluralArea* area, uint16_t attribute) = 0;
  /// Moves the position; a stream may write the new position back into `pos`.
  [[nodiscard]] virtual int32_t Seek(uint32_t method, uint32_t pos[2]) = 0;
  [[nodiscard]] virtual int32_t Tell(uint32_t pos[2]) = 0;
  /// Cuts the stream at the current position.
  [[nodiscard]] virtual int32_t SetEndOfFile() = 0;
  [[nodiscard]] virtual int32_t Flush() = 0;
  /// The size; for an output, the bytes written.
  [[nodiscard]] virtual int32_t GetStreamSize(uint32_t size[2]) = 0;
};

namespace qv::stream {

inline uint64_t JoinWords(const uint32_t words[2]) { return (uint64_t{words[0]} << 32) | words[1]; }
inline void SplitWords(uint64_t value, uint32_t words[2]) {
  words[0] = static_cast<uint32_t>(value >> 32);
  words[1] = static_cast<uint32_t>(value);
}

}  // namespace qv::stream
