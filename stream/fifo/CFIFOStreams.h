#pragma once
// The read-only streams over the FIFOs: the encoded audio and the encoded video (with its picture headers) of the
// encode FIFO, and the raw LPCM audio of an off-line encode's raw FIFO. A read hands out exactly the bytes asked
// for as pieces pointing into the blocks (nothing is copied), or nothing at all with the position kept so that the
// caller can ask again once the next block has arrived; only the end of a stream gives a shorter read.

#include <cstdint>

#include "stream/CStream.h"

class CEncodeBlock;
class CEncodeFIFO;
class CRawBlock;
class CRawFIFO;

/// Status codes of the FIFO streams.
enum FIFOStreamStatus : int32_t {
  kErrAudioFIFOReadNotInit = -32420,
  kErrAudioFIFOUnreadNotInit = -32421,
  kErrAudioFIFOUnreadArea = -32422,
  kErrAudioFIFOUnreadSize = -32423,
  kErrAudioFIFOWriteNotInit = -32424,
  kErrAudioFIFOSeekNotInit = -32425,
  kErrAudioFIFOTellNotInit = -32426,
  kErrAudioFIFOSetEndOfFileNotInit = -32427,
  kErrAudioFIFOFlushNotInit = -32428,
  kErrAudioFIFOGetStreamSizeNotInit = -32429,
  kErrAudioFIFOWrite = -31427,
  kErrAudioFIFOSeek = -31428,
  kErrAudioFIFOTell = -31429,
  kErrAudioFIFOSetEndOfFile = -31430,
  kErrAudioFIFOFlush = -31431,
  kErrAudioFIFOGetStreamSize = -31432,
  kErrAudioFIFOAreaAlloc = -21400,
  kErrAudioRawFIFOAreaAlloc = -21247,
  kErrAudioRawFIFOUnreadArea = -31647,

  kErrVideoFIFOReadNotInit = -32430,
  kErrVideoFIFOUnreadNotInit = -32431,
  kErrVideoFIFOWriteNotInit = -32435,
  kErrVideoFIFOSeekNotInit = -32436,
  kErrVideoFIFOTellNotInit = -32437,
  kErrVideoFIFOSetEndOfFileNotInit = -32438,
  kErrVideoFIFOFlushNotInit = -32439,
  kErrVideoFIFOGetStreamSizeNotInit = -32440,
  kErrVideoFIFOWrite = -31421,
  kErrVideoFIFOSeek = -31422,
  kErrVideoFIFOTell = -31423,
  kErrVideoFIFOSetEndOfFile = -31424,
  kErrVideoFIFOFlush = -31425,
  kErrVideoFIFOGetStreamSize = -31426,
  kErrVideoFIFOUnread = -31433,
  kErrPictureFIFOAreaAlloc = -21431,
  kErrVideoFIFOAreaAlloc = -21432,
};

/// Request sizes of CVideoFIFOStream::Read with a meaning of their own.
constexpr uint32_t kVideoReadPictureHeader = 0xFFFFFFE0;  // -32: one 32-byte picture header
constexpr uint32_t kVideoReadRestOfBlock = 0xFFFFA0;      // whatever video is left in the current block
/// Video bytes at the start of an encode that are never delivered.
constexpr uint32_t kVideoStartSkip = 256;

namespace qv::stream {

/// A reader's place in the encode FIFO: a block and an offset into one medium's data of it. An offset of all
/// ones means the block is used up and the next read moves on first; the block may have been recycled by then,
/// which its sequence number tells.
struct EncodeFifoPosition {
  CEncodeBlock* block = nullptr;
  uint32_t offset = 0xFFFFFFFF;
  uint64_t sequence = 0;
};

}  // namespace qv::stream

/// The encoded audio of the encode FIFO (medium EFIFO_AUDIO). Open while it has a FIFO; used by the one stream
/// thread that created it; the FIFO must stay open until the stream is deleted. The areas it returns dismiss their
/// bytes to the FIFO when deleted.
class CAudioFIFOStream : public CStream {
 public:
  CAudioFIFOStream() = default;
  ~CAudioFIFOStream() override { Close(); }

  /// Stores the FIFO; clears the started flag and the last area. Returns 0.
  int32_t Open(CEncodeFIFO* fifo);
  int32_t Close() override;

  /// Exactly `size` bytes, or fewer with end 1 at the end of the audio, or no area with status 0 (nothing yet, the
  /// position is kept; end 1 when the stream has ended).
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  /// Takes back all but the first `keep` bytes of the last area read; the next read returns them again.
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  [[nodiscard]] int32_t SetEndOfFile() override;
  [[nodiscard]] int32_t Flush() override;
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

  bool IsOpen() const { return m_pFIFO != nullptr; }

 private:
  CEncodeFIFO* m_pFIFO = nullptr;
  qv::stream::EncodeFifoPosition m_position;
  CPluralArea* m_pLastArea = nullptr;
  uint32_t m_udwAudioStarted = 0;
};

/// The encoded video of the encode FIFO (medium EFIFO_VIDEO) and, through the request size
/// kVideoReadPictureHeader, its picture headers one at a time (medium EFIFO_PICTURE), each with a position of its
/// own. The first kVideoStartSkip bytes of video of an encode are skipped, counted across blocks. Threads and
/// ownership as CAudioFIFOStream; Unread is refused.
class CVideoFIFOStream : public CStream {
 public:
  CVideoFIFOStream() = default;
  ~CVideoFIFOStream() override { Close(); }

  /// Stores the FIFO; clears the started flags. The skip still owed is kept. Returns 0.
  int32_t Open(CEncodeFIFO* fifo);
  /// Forgets the FIFO and both positions; the next encode begins with the skip again. Returns 0.
  int32_t Close() override;

  /// `size` bytes of video, one picture header for kVideoReadPictureHeader, the rest of the current block for
  /// kVideoReadRestOfBlock; results as CAudioFIFOStream::Read.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  [[nodiscard]] int32_t SetEndOfFile() override;
  [[nodiscard]] int32_t Flush() override;
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

  bool IsOpen() const { return m_pFIFO != nullptr; }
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

/// The raw LPCM audio an application put into the raw FIFO of an off-line encode (medium 1). It ends only when
/// the raw FIFO reports both media ended and no video block queued. Threads and ownership as CAudioFIFOStream;
/// the areas it returns release their blocks to the raw FIFO when deleted.
class CAudioRawFIFOStream : public CStream {
 public:
  CAudioRawFIFOStream() = default;
  ~CAudioRawFIFOStream() override { Close(); }

  /// Stores the FIFO; clears the last area. Returns 0.
  int32_t Open(CRawFIFO* fifo);
  int32_t Close() override;

  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  [[nodiscard]] int32_t SetEndOfFile() override;
  [[nodiscard]] int32_t Flush() override;
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

  bool IsOpen() const { return m_pFIFO != nullptr; }

 private:
  CRawFIFO* m_pFIFO = nullptr;
  CRawBlock* m_pBlock = nullptr;
  uint32_t m_udwOffset = 0xFFFFFFFF;
  CPluralArea* m_pLastArea = nullptr;
};
