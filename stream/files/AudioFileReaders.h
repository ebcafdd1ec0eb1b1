#pragma once
// Readers of the audio file of a file-multiplex job. Each delivers what the reading audio elementary streams
// expect from the board: the sample bytes of a RIFF WAVE file (big-endian), or whole AC-3 / MPEG-1 Layer II
// frames found by their sync words, with anything between frames skipped. Only 48 kHz streams are taken.

#include <cstdint>
#include <vector>

#include "stream/files/CNFileStream.h"

enum AudioFileReaderStatus : int32_t {
  kErrAudioReaderNoRiffKey = -31542,
  kErrAudioReaderNotRiff = -31534,
  kErrAudioReaderNoWaveKey = -31543,
  kErrAudioReaderNotWave = -31535,
  kErrAudioReaderNoDataKey = -31544,
  kErrAudioReaderNoDataChunk = -31536,
  kErrAudioReaderNoSync = -31537,
  kErrAudioReaderNoHeader = -31538,
  kErrAudioReaderInvalidData = -31539,
  kErrAudioReaderNot48kHz = -31540,
  kErrAudioReaderDataSize = -31541,
  kErrAudioReaderAlloc = -21138,
  kErrAC3ReaderNullFrame = -31553,
  kErrMPEG1ReaderNullFrame = -31506,
  kErrMPEG1ReaderBitrate = -31148,
};

/// The sample bytes of a WAVE file. Open it with attribute 1 so that the little-endian samples come out
/// big-endian. The chunks are walked on the first Read, from the position where the stream stands.
class CNPCMAudioFileStream : public CNFileStream {
 public:
  CNPCMAudioFileStream() = default;
  ~CNPCMAudioFileStream() override = default;

  /// Stops at the end of the data chunk with the end flag, whatever follows it.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;

  uint64_t DataEnd() const { return m_DataEnd; }

 private:
  [[nodiscard]] int32_t FindDataChunk(uint32_t* dataSize);

  uint64_t m_DataEnd = 0;
};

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

  /// Moves to the next sync word. Before the mode is known both orders are looked for (*kind tells which
  /// was found), afterwards only the file's own. The plain word may start at any byte; the swapped one only
  /// at an even position, where a swapped word can begin. The end of the file gives *end and kSyncNone.
  [[nodiscard]] int32_t FindSync(bool modeKnown, SyncKind* kind, uint32_t* end);
  /// Prepare's common part: sync search, header read, logs. `header` receives `size` bytes.
  [[nodiscard]] int32_t ReadFirstHeader(uint8_t* header, int16_t size);
  [[nodiscard]] int32_t SeekTo(uint64_t pos);
  /// n bytes from the current position in the file's mode (plain order either way); fewer only at the end.
  [[nodiscard]] int32_t ReadFileBytes(uint8_t* dst, uint32_t n, uint32_t* got, uint32_t* end);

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
  };

  [[nodiscard]] int32_t ReadFrames(uint8_t* dst, uint32_t size, uint32_t* read, uint32_t* end);
  /// Reads n bytes of the current frame into dst + *done, recording the run.
  [[nodiscard]] int32_t ReadRun(uint8_t* dst, uint32_t* done, uint32_t n, int16_t restBefore, uint32_t* end);

  CPluralArea* m_pLastArea = nullptr;
  uint32_t m_lastSize = 0;
  std::vector<Run> m_runs;
  uint64_t m_readStart = 0;  // file position where the last Read began
};

}  // namespace qv::stream

/// Whole AC-3 syncframes of a 48 kHz file.
class CNAC3AudioFileStream : public qv::stream::CNSyncFrameFileStream {
 public:
  CNAC3AudioFileStream() = default;
  ~CNAC3AudioFileStream() override = default;

  /// Syncframe size in bytes at 48 kHz (ATSC A/52 Table 5.18) for frmsizecod 0-37.
  static int16_t FrameBytes(uint32_t frmsizecod);

 protected:
  [[nodiscard]] int32_t Prepare() override;
  bool IsPlainSync(uint8_t a, uint8_t b) const override { return a == 0x0B && b == 0x77; }
  bool IsSwappedSync(uint8_t a, uint8_t b) const override { return a == 0x77 && b == 0x0B; }
  int32_t NullFrameCode() const override { return kErrAC3ReaderNullFrame; }
};

/// Whole MPEG-1 Layer II frames of a 48 kHz file.
class CNMPEG1AudioFileStream : public qv::stream::CNSyncFrameFileStream {
 public:
  CNMPEG1AudioFileStream() = default;
  ~CNMPEG1AudioFileStream() override = default;

  /// Frame size in bytes at 48 kHz for bitrate_index 0-14 (0, the free format, has none).
  static int16_t FrameBytes(uint32_t bitrateIndex);

 protected:
  [[nodiscard]] int32_t Prepare() override;
  bool IsPlainSync(uint8_t a, uint8_t b) const override { return a == 0xFF && (b & 0xF0) == 0xF0; }
  bool IsSwappedSync(uint8_t a, uint8_t b) const override { return (a & 0xF0) == 0xF0 && b == 0xFF; }
  int32_t NullFrameCode() const override { return kErrMPEG1ReaderNullFrame; }
};
