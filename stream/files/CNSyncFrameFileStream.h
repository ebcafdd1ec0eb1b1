#pragma once
// What the readers of sync-framed audio files (AC-3, MPEG-1 Layer II) share: they deliver whole frames found by
// their sync words, with anything between frames skipped, as the coded audio elementary streams expect them from
// the board. Only 48 kHz streams are taken.

#include <cstdint>
#include <vector>

#include "stream/files/AudioFileReaderStatus.h"
#include "stream/files/CNFileStream.h"

namespace qv::stream {

/// What the two frame readers share: the frame walk, the sync search and giving back part of a read.
/// Open with attribute 0; a file whose 16-bit words are swapped is detected and delivered in plain order.
class CNSyncFrameFileStream : public CNFileStream {
 public:
  ~CNSyncFrameFileStream() override = default;

  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  /// Gives back all but `keep` bytes of the last Read, which must be the area it returned; the next Read
  /// delivers them again, even where the read crossed frames or skipped bytes between them.
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;

  int16_t ByteOfFrame() const { return m_wByteOfFrame; }
  uint32_t ReadMode() const { return m_fudwReadMode; }

 protected:
  enum SyncKind { kSyncNone, kSyncPlain, kSyncSwapped };

  /// Reads the first frame header and sets m_wByteOfFrame (and m_fudwReadMode); logs its own failures.
  [[nodiscard]] virtual int32_t Prepare() = 0;
  /// Whether the two bytes form the sync word in plain or swapped order.
  virtual bool IsPlainSync(uint8_t a, uint8_t b) const = 0;
  virtual bool IsSwappedSync(uint8_t a, uint8_t b) const = 0;
  virtual int32_t NullFrameCode() const = 0;
  /// Whether the sync word of `kind` at file position `at` begins a frame rather than appearing by chance in
  /// other bytes. May move the position. The default takes every sync word.
  [[nodiscard]] virtual int32_t ConfirmSync(uint64_t at, SyncKind kind, bool* confirmed) {
    (void)at, (void)kind;
    *confirmed = true;
    return 0;
  }
  /// The size of the frame whose sync word is at the current position, which it leaves there. The frame size of
  /// the first header unless a reader measures each frame by itself.
  [[nodiscard]] virtual int32_t FrameSizeHere(uint32_t* size);

  /// Moves to the next sync word that ConfirmSync takes. Before the mode is known both orders are looked for
  /// (*kind tells which was found), afterwards only the file's own. The plain word may start at any byte; the swapped one only
  /// at an even position, where a swapped word can begin. The end of the file gives *end and kSyncNone.
  [[nodiscard]] int32_t FindSync(bool modeKnown, SyncKind* kind, uint32_t* end);
  /// Prepare's common part: sync search, header read, logs. `header` receives `size` bytes.
  [[nodiscard]] int32_t ReadFirstHeader(uint8_t* header, int16_t size);
  [[nodiscard]] int32_t SeekTo(uint64_t pos);
  /// n bytes from the current position in the file's mode (plain order either way); fewer only at the end.
  [[nodiscard]] int32_t ReadFileBytes(uint8_t* dst, uint32_t n, uint32_t* got, uint32_t* end);
  /// ConfirmSync's look ahead: bytes->size() bytes from `at` in the order a sync word of `kind` gives (fewer, in
  /// *got, only at the end); the file's own mode is kept. May move the position.
  [[nodiscard]] int32_t ReadAheadAt(uint64_t at, SyncKind kind, std::vector<uint8_t>* bytes, uint32_t* got);
  /// Prepare's trace of the first header: its rate and size codes, the frame size and the read mode.
  void TraceHeader(uint32_t fscod, uint32_t frmsizecod) const;

  int16_t m_wRestOfFrame = 0;
  int16_t m_wRestOfFrameSaved = 0;
  int16_t m_wByteOfFrame = 0;
  uint32_t m_fudwReadMode = 0;

 private:
  // One stretch of the last Read that came from consecutive file bytes.
  struct Run {
    uint32_t outStart;  // offset in the delivered area
    uint64_t filePos;   // file position of its first byte
    uint32_t length;
    int16_t restBefore;  // bytes of the current frame still due before the run (0: the run starts a frame)
    uint32_t frameBytes;  // the size of the frame the run starts (when restBefore is 0)
  };

  [[nodiscard]] int32_t ReadFrames(uint8_t* dst, uint32_t size, uint32_t* read, uint32_t* end);
  /// Reads n bytes of the current frame (`frameBytes` long) into dst + *done, recording the run.
  [[nodiscard]] int32_t ReadRun(uint8_t* dst, uint32_t* done, uint32_t n, int16_t restBefore, uint32_t frameBytes,
                                uint32_t* end);

  CPluralArea* m_pLastArea = nullptr;
  uint32_t m_lastSize = 0;
  std::vector<Run> m_runs;
  uint64_t m_readStart = 0;  // file position where the last Read began
};

}  // namespace qv::stream
