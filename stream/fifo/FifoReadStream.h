#pragma once
// What the streams over the FIFOs share: they only read, and refuse every other operation of a stream.

#include <cstdint>

#include "stream/CStream.h"

namespace qv::stream {

/// The base of CAudioFIFOStream, CVideoFIFOStream and CAudioRawFIFOStream. Write, Seek, Tell, SetEndOfFile, Flush
/// and GetStreamSize are refused: while the stream is open with the operation's code and nothing logged (the
/// caller asked for something a FIFO cannot do), while it is not with its "not initialized" code, logged as an
/// error. Each stream has codes and texts of its own, kept in one table. A refused Tell or GetStreamSize sets its
/// output to 0.
class FifoReadStream : public CStream {
 public:
  /// Which stream answers: selects its row of refusals.
  enum class Kind { kAudio, kVideo, kAudioRaw };

  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  [[nodiscard]] int32_t SetEndOfFile() override;
  [[nodiscard]] int32_t Flush() override;
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

  /// Whether the stream has a FIFO.
  virtual bool IsOpen() const = 0;

 protected:
  explicit FifoReadStream(Kind kind) : m_kind(kind) {}

  /// Clears Read's three outputs, as every Read does first.
  static void ZeroOutputs(CPluralArea** area, uint32_t* read, uint32_t* end) {
    *area = nullptr;
    *read = 0;
    *end = 0;
  }

 private:
  enum class Op { kWrite, kSeek, kTell, kSetEndOfFile, kFlush, kGetStreamSize };
  [[nodiscard]] int32_t Refuse(Op op) const;

  Kind m_kind;
};

/// Gives back the pieces of a read that did not complete, without dismissing them, and deletes the area.
template <typename Area>
void DiscardUnfinishedRead(Area* area) {
  uint32_t count = 0;
  (void)area->Register(&count);
  for (uint32_t i = 0; i < count; ++i) (void)area->Del();
  delete area;
}

/// A block address as the trace lines print it.
inline const void* TracePtr(const void* p) { return p; }

}  // namespace qv::stream
