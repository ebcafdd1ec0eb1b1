#pragma once
// The stream over files and named pipes. One logical stream may be split over numbered part files of a fixed
// size: "clip.m2v", "clip2.m2v", "clip3.m2v"... Positions and sizes are 64-bit, in two words high first.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "stream/CStream.h"

enum FileStreamStatus : int32_t {
  kErrFileStreamOpenPart = -11400,
  kErrFileStreamPartCheck = -11401,
  kErrFileStreamRead = -12450,
  kErrFileStreamWrite = -13450,
  kErrFileStreamNameTooLong = -31420,
  kErrFileStreamAlreadyOpen = -31465,
  kErrFileStreamReadNotInit = -31466,
  kErrFileStreamUnreadNotInit = -31468,
  kErrFileStreamIllegalUnread = -31469,
  kErrFileStreamWriteNotInit = -31474,
  kErrFileStreamSeekNotInit = -31478,
  kErrFileStreamIllegalSeek = -31479,
  kErrFileStreamTellNotInit = -31480,
  kErrFileStreamSetEndOfFileNotInit = -31481,
  kErrFileStreamFlushNotInit = -31482,
  kErrFileStreamGetStreamSizeNotInit = -31483,
  kErrFileStreamLackOfData = -31533,
};

/// Open modes the program passes (the file module's mode words).
constexpr uint32_t kFileStreamNewOutput = 0x11;    // created or truncated, read-write, shared for reading
constexpr uint32_t kFileStreamInput = 0x12;        // existing, read-only, shared for reading
constexpr uint32_t kFileStreamUpdate = 0x13;       // opened or created, read-write, shared for reading
constexpr uint32_t kFileStreamPipeOutput = 0x1011; // existing file or pipe, write-only
/// The part size of every stream that is never split.
constexpr uint64_t kFileStreamNoSplit = 0x7FFFFFFFFFFFFFFFull;
/// Longest file name the stream takes, for the name given and for each part name.
constexpr size_t kFileStreamMaxName = 259;

/// Input streams (kFileStreamInput) read ahead in large blocks and serve small reads from them; their handle is
/// moved only when the file is read again, so seeking them costs nothing.
///
/// Open from a successful Open to Close; can be opened again afterwards. Used by one thread at a time (the
/// stream thread, or the file-output thread that runs its Write); no lock.
///
/// Part 1 is "<group>.<ext>", part n "<group><n>.<ext>", where the extension is the text after the last dot of
/// the last path component ('/' and '\' both separate). A name without extension gives "<group>" and
/// "<group><n>", with no trailing dot. A stream opened with kFileStreamNewOutput is written from front to back:
/// seeking it back into an earlier part would empty that part; streams sought across parts use kFileStreamInput
/// or kFileStreamUpdate.
class CNFileStream : public CStream {
 public:
  CNFileStream();
  ~CNFileStream() override;

  /// Opens part 1. partSize 0 means unsplit. kErrFileStreamAlreadyOpen on an open stream,
  /// kErrFileStreamNameTooLong (nothing opened), kErrFileStreamOpenPart when part 1 cannot be opened.
  /// Attribute bit 0 swaps the bytes of every 16-bit word that Read returns.
  [[nodiscard]] int32_t Open(const char* name, const uint32_t partSize[2], uint32_t openMode, uint32_t attribute);
  /// Closes the current part; always 0.
  int32_t Close() override;

  /// Reads across parts; the end flag is set when the last part ends inside the read.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;
  /// Writes each piece across parts; a full part makes the next one exist at once, so a stream of exactly
  /// k parts' size ends with an empty part k + 1.
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  /// Methods begin, current, end (any other: begin). Before the start: kErrFileStreamIllegalSeek.
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  /// Cuts the current part at its position; later parts are left as they are.
  [[nodiscard]] int32_t SetEndOfFile() override;
  [[nodiscard]] int32_t Flush() override;
  /// Parts before the current one count as full; parts after it are looked up while each is full.
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

  /// Reads exactly `size` bytes into dst (fewer only at the end, with *end set); kErrFileStreamLackOfData when
  /// fewer come without the end. Attribute bit 0 then swaps the words of dst, on top of the stream's own swap.
  /// `read`, when given, receives the bytes actually read.
  [[nodiscard]] int32_t ReadToBuffer(uint8_t* dst, int16_t size, uint32_t* end, uint16_t attribute,
                                     uint32_t* read = nullptr);
  /// ReadToBuffer's exact read of any size, without the extra swap: `*got` bytes into dst, fewer only at the end
  /// of the stream. It reads the file itself, whatever a derived reader's Read does, and leaves no area to
  /// unread.
  [[nodiscard]] int32_t ReadExact(uint8_t* dst, uint32_t n, uint32_t* got, uint32_t* end);

  /// Write for the file-output thread: the area's bytes may wait in a staging buffer, so that many small
  /// requests reach the file in few large writes. The area is deleted once its bytes are staged (left to the
  /// caller on failure, as Write leaves it). Staged bytes are written by CommitStaged, when the buffer fills,
  /// and before any other operation of the stream; a failed write of staged bytes is reported by the call
  /// that made it, so the writer commits at the end of each batch of requests.
  [[nodiscard]] int32_t WriteStaged(CPluralArea* area, uint16_t attribute);
  [[nodiscard]] int32_t CommitStaged();

  bool IsOpen() const { return m_hFile != 0; }
  /// The bytes the writes have put into the files since the stream was made, a failed write's part included:
  /// what reached the disk, not what was handed to the stream. Read by another thread once the writer has ended.
  uint64_t BytesWritten() const { return m_bytesWritten.load(std::memory_order_relaxed); }

 protected:
  /// Opens part `part`, seeks it to pos and makes it current; on failure the current part stays.
  [[nodiscard]] int32_t SetCurrentFile(uint32_t part, const uint32_t pos[2]);
  [[nodiscard]] int32_t OpenPart(uint32_t* handle, uint32_t part);
  /// 0 with *found 1 or 0; -1 when the test failed; kErrFileStreamNameTooLong.
  [[nodiscard]] int32_t PartExists(uint32_t* found, uint32_t part);
  [[nodiscard]] int32_t SetFileName(const char* name);
  /// The name of part `part`; kErrFileStreamNameTooLong when it would exceed kFileStreamMaxName.
  [[nodiscard]] int32_t FormatPartName(uint32_t part, std::string* out) const;
  /// Read's work on the caller's buffer: up to `size` bytes across parts into dst (fewer only at the end, with
  /// *end set), swapped by the stream's attribute. The last read area is left alone.
  [[nodiscard]] int32_t ReadInto(uint8_t* dst, uint32_t size, uint32_t* got, uint32_t* end);
  uint64_t LogicalPosition() const { return (uint64_t{m_udwPartNo} - 1) * m_PartSize + m_PartPos; }

 private:
  bool ReadsAhead() const { return m_udwOpenMode == kFileStreamInput; }
  void DropReadAhead() { m_cacheLen = 0; }
  /// Moves the handle to the logical position when reading ahead has left it elsewhere.
  [[nodiscard]] int32_t SyncHandle();
  /// Write's part-splitting loop for one piece.
  [[nodiscard]] int32_t WriteBytes(const uint8_t* data, uint32_t size);

  void ForgetLastRead() {
    m_pLastReadArea = nullptr;
    m_dwLastReadSize = -1;
  }

  uint32_t m_hFile = 0;
  uint64_t m_PartSize = 0;
  char m_szFileGroupName[kFileStreamMaxName + 1] = {};
  char* m_pszFileExtName = m_szFileGroupName;
  uint64_t m_PartPos = 0;
  uint32_t m_udwPartNo = 0;
  uint32_t m_udwAttribute = 0;
  uint32_t m_udwOpenMode = 0;
  int32_t m_dwLastReadSize = -1;
  CPluralArea* m_pLastReadArea = nullptr;
  uint64_t m_osPos = 0;  // where the current part's handle stands
  std::atomic<uint64_t> m_bytesWritten{0};
  std::unique_ptr<uint8_t[]> m_pCache;  // read ahead: bytes of the current part from m_cachePos on
  uint64_t m_cachePos = 0;
  uint32_t m_cacheLen = 0;
  std::unique_ptr<uint8_t[]> m_pStage;  // staged writes
  uint32_t m_stageLen = 0;
};
