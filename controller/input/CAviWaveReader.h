#pragma once
// The input file of an off-line encode: an AVI file read through AVIFile (video frames decompressed to 24- or
// 32-bit RGB, PCM sound), or a plain WAV file read directly. It lists the file's streams, opens them one at a
// time, describes each (SMediaStreamInfo), hands out video frames one by one and sound samples in any count,
// and, when asked, passes a sound stream through a sample-rate converter so that it arrives at 48 kHz.
//
// Every call returns a reader result (ReaderResult.h): 0, or the code the error dialog reports as the detail of
// -51000. The main thread only; one reader per dialog.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "controller/input/CSampleRateConverter.h"
#include "controller/input/CWaveFileReader.h"
#include "controller/input/MediaRecords.h"
#include "platform/media/AviFile.h"

class CAviWaveReader {
 public:
  static constexpr uint32_t kKindAvi = 1;
  static constexpr uint32_t kKindWave = 2;
  static constexpr size_t kPathSize = 268;

  /// A reader of `path` (null: none yet; Open names it). The converter's trace lines go to `trace`.
  explicit CAviWaveReader(const char* path = nullptr, std::FILE* trace = stdout);
  /// Releases every stream and the file.
  ~CAviWaveReader();
  CAviWaveReader(const CAviWaveReader&) = delete;
  CAviWaveReader& operator=(const CAviWaveReader&) = delete;

  /// Opens the file: `path` (when given) replaces the stored one. A canonical WAV file is read directly
  /// (*kind = 2, one stream); any other file goes to AVIFile (*kind = 1). kReaderBadArgument when a file is open
  /// or the path is empty or too long; the direct reader's results for an unreadable or unusable WAV file;
  /// kReaderAviFileFailed when AVIFile cannot open or describe it; kReaderNoMemory. `kind` may be null.
  [[nodiscard]] uint16_t Open(const char* path, uint32_t* kind);
  /// Releases every stream and closes the file. kReaderWaveClose, or kReaderBadArgument without a file.
  [[nodiscard]] uint16_t Close();
  /// The stream count, picture size and file type (a WAV file: 1, 0, 0, empty).
  [[nodiscard]] uint16_t GetInfo(SMediaFileInfo* info);

  /// Opens stream `n`; video for frames of `bitsPerPixel` (24 or 32) bits. kReaderBadArgument (no file, no such
  /// stream, already open), kReaderAviFileFailed, kReaderNoDecompressor (no decoder for the video),
  /// kReaderInternal (a decoded frame without a full header), kReaderDepthRefused (not offered at that depth:
  /// the stream stays open, to be released before it is opened again at another depth).
  [[nodiscard]] uint16_t OpenStream(uint32_t n, uint32_t bitsPerPixel);
  /// Ends a conversion of stream `n` and releases it. kReaderBadArgument when it is not open.
  [[nodiscard]] uint16_t ReleaseStream(uint32_t n);
  /// Describes stream `n` (an AVI stream must be open). kReaderNotPcm for sound that is not PCM.
  [[nodiscard]] uint16_t GetStreamInfo(uint32_t n, SMediaStreamInfo* info);

  /// Passes sound stream `n` through the converter from now on, at quality `quality` ('0'-'3') to `target`
  /// ('8': 48 kHz). kReaderCannotConvert (not 16-bit PCM sound in 1 or 2 channels at one of the eight rates),
  /// kReaderBadQuality, kReaderBadTarget. A conversion of another stream ends.
  [[nodiscard]] uint16_t SetupConversion(uint32_t n, char quality, char target);
  /// The description of the converted stream `n` (48,000 sample frames a second, the converted length);
  /// kReaderBadArgument when `n` is not being converted.
  [[nodiscard]] uint16_t GetConvertedInfo(uint32_t n, SMediaStreamInfo* info);

  /// Frame `frame` of video stream `n`: *dib points to a packed DIB (40-byte header, then the bottom-up rows),
  /// owned by the reader until the next call. kReaderBadArgument when the stream is not open for frames.
  [[nodiscard]] uint16_t ReadFrame(uint32_t n, uint32_t frame, const void** dib);
  /// `count` sample frames of sound stream `n` from `first` into `buffer`. Converted: reads must follow on from
  /// the last (kReaderOutOfOrder), a count past the end is cut at it, a first sample at the end or past it is
  /// kReaderBadArgument. *bytes and *samples receive what was read.
  [[nodiscard]] uint16_t ReadAudio(uint32_t n, uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes,
                                   uint32_t* bytes, uint32_t* samples);

  /// The error value of the last AVIFile call that failed.
  uint32_t LastInterfaceError() const { return m_lastError; }

 private:
  /// An entry of the stream table.
  struct SMediaStream {
    qv::media::PAVISTREAM stream = nullptr;
    qv::media::PGETFRAME frames = nullptr;
    uint32_t bitsPerPixel = 0;     // of the stream's own frames
    uint32_t conversionActive = 0;
    qv::media::FOURCC type = 0;    // 0 while the stream is not open
  };

  bool HasFile() const { return m_kind != 0; }
  bool IsOpen(uint32_t n) const { return m_streams[n].type != 0; }
  /// Keeps the value of a failed AVIFile call and gives kReaderAviFileFailed.
  uint16_t Failed(qv::media::HRESULT error);
  void EndConversion();
  /// Reads `count` source samples of stream `n` from `first`, without conversion.
  [[nodiscard]] uint16_t ReadSource(uint32_t n, uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes,
                                    uint32_t* bytes, uint32_t* samples);
  [[nodiscard]] uint16_t ReadConverted(uint32_t n, uint32_t first, uint32_t count, void* buffer,
                                       uint32_t bufferBytes, uint32_t* bytes, uint32_t* samples);

  char m_path[kPathSize] = {};
  qv::media::PAVIFILE m_file = nullptr;
  uint32_t m_streamCount = 0;
  uint32_t m_kind = 0;
  std::vector<SMediaStream> m_streams;
  CWaveFileReader m_wave;
  uint32_t m_lastError = 0;
  CSampleRateConverter m_converter;
  uint32_t m_conversionBlock = 0;
  SMediaStreamInfo m_sourceInfo{};
  SMediaStreamInfo m_convertedInfo{};
  uint32_t m_conversionRead = 0;  // source samples read so far
  uint32_t m_delivered = 0;       // converted samples handed out so far
  bool m_flushed = false;
  std::vector<uint8_t> m_conversionBuffer;  // one input block, 4 bytes a sample frame
};
