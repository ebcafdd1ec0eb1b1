#pragma once
// A stream over a file descriptor that someone else opened and will close: the output of a job whose caller hands
// over an open descriptor instead of a file name.

#include <cstdint>

#include "stream/CStream.h"
#include "stream/files/CNFileStream.h"  // the file streams share their status codes

enum CFileStreamStatus : int32_t {
  kErrFileStreamTellFailed = -31484,  // the run-time could not tell the position
};

/// Open mode bit 0: the descriptor is read (affects GetStreamSize only).
constexpr uint32_t kFileStreamReadMode = 1;

/// Open from Open to Close. The descriptor stays the caller's: Close and the destructor forget it without closing
/// it. Used by one thread at a time (the file-output thread when it is a job's output); no lock.
///
/// Attribute bit 0 of Open swaps the two bytes of every 16-bit word on read and on write (as does bit 0 of a
/// Write's own attribute). Every operation but Open and Close fails on a stream that is not open.
class CFileStream : public CStream {
 public:
  CFileStream() = default;
  ~CFileStream() override { Close(); }

  /// kErrFileStreamAlreadyOpen when open; else takes `descriptor` at position 0.
  [[nodiscard]] int32_t Open(int32_t descriptor, uint32_t mode, uint32_t attribute);
  /// Forgets the descriptor; always 0.
  int32_t Close() override;

  /// Reads until `size` bytes are in or the file ends (*end then 1, the area cut to the bytes read).
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  /// Only the area of the last Read, keeping at most its bytes; the rest is read again next time.
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;
  /// Writes every piece whole, then deletes the area; a short write fails with kErrFileStreamWrite.
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  /// Method 1 from the current position, 2 from the end, any other from the start; `pos` receives the result.
  /// A refused move is logged and gives kErrFileStreamIllegalSeek.
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  /// A position the run-time cannot tell is logged and gives kErrFileStreamTellFailed.
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  /// Not supported: a warning and 0.
  [[nodiscard]] int32_t SetEndOfFile() override;
  /// Commits the descriptor to the disk; -1 when the run-time refuses (a pipe, for one).
  [[nodiscard]] int32_t Flush() override;
  /// The current position (the bytes written by an output); in read mode a warning and 0, `size` left as it is.
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

  bool IsOpen() const { return m_iDescriptor != -1; }
  uint64_t Position() const { return m_Position; }

 private:
  void ForgetLastRead() {
    m_pLastReadArea = nullptr;
    m_dwLastReadSize = -1;
  }
  bool Swaps(uint16_t attribute) const { return ((m_udwAttribute | attribute) & 1) != 0; }

  uint64_t m_Position = 0;
  int32_t m_iDescriptor = -1;
  uint32_t m_udwMode = 0;
  uint32_t m_udwAttribute = 0;
  int32_t m_dwLastReadSize = -1;
  CPluralArea* m_pLastReadArea = nullptr;
};
