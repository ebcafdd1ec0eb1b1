#pragma once
// The direct reader of plain WAV files: a RIFF WAVE file whose 44-byte header is the canonical one ("RIFF" at 0,
// a 16-byte "fmt " chunk at 12, "data" at 36) with PCM samples. Anything else is left to AVIFile.

#include <cstdint>

#include "controller/input/MediaRecords.h"
#include "platform/sys/File.h"

class CWaveFileReader {
 public:
  static constexpr uint32_t kHeaderSize = 44;
  static constexpr size_t kPathSize = 260;

  CWaveFileReader() = default;
  /// Closes the file.
  ~CWaveFileReader();
  CWaveFileReader(const CWaveFileReader&) = delete;
  CWaveFileReader& operator=(const CWaveFileReader&) = delete;

  /// Opens `path` for reading (others may read it too) and checks its header; on success the file stays open.
  /// kReaderWaveOpen when it cannot be opened (or the name is too long), kReaderFileSize when its size cannot be
  /// read, kReaderWaveTooLarge from 4 GB on, kReaderWaveRead when the header cannot be read,
  /// kReaderNotCanonicalWave for another layout or RIFF form, kReaderNotPcm for a format tag other than 1 or a PCM
  /// format that describes no sound (no channel, rate 0, bits 0, a block align other than channels x bytes per
  /// sample), kReaderBadArgument when a file is already open. A data size beyond the file's end is cut to the data
  /// that is there.
  [[nodiscard]] uint16_t Open(const char* path);
  /// kReaderWaveClose when closing fails; kReaderBadArgument when no file is open.
  [[nodiscard]] uint16_t Close();
  bool IsOpen() const { return m_file != qv::sys::kInvalidHandleValue; }

  /// Reads `count` sample frames from sample `first` into `buffer` (`bufferBytes` long). kReaderBadArgument for
  /// samples outside the data or a buffer too small, kReaderWaveSeek, kReaderWaveRead (failed or short).
  [[nodiscard]] uint16_t Read(uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes, uint32_t* bytes,
                              uint32_t* samples);

  /// The stream's description as the header gives it (type "auds", scale = block align, rate = scale x samples
  /// per second, length = data bytes / scale, sample size = scale, the format, no name, no depth).
  void Describe(SMediaStreamInfo* info) const;

  uint16_t FormatTag() const { return m_formatTag; }
  uint16_t Channels() const { return m_channels; }
  uint32_t SamplesPerSec() const { return m_samplesPerSec; }
  uint16_t BlockAlign() const { return m_blockAlign; }
  uint16_t BitsPerSample() const { return m_bitsPerSample; }
  uint32_t DataBytes() const { return m_dataBytes; }
  /// Sample frames in the data chunk.
  uint32_t Length() const { return m_blockAlign ? m_dataBytes / m_blockAlign : 0; }

 private:
  static constexpr uint32_t kUnknownPosition = 0xFFFFFFFF;

  char m_path[kPathSize] = {};
  qv::sys::FileHandle m_file = qv::sys::kInvalidHandleValue;
  uint16_t m_formatTag = 0;
  uint16_t m_channels = 0;
  uint32_t m_samplesPerSec = 0;
  uint32_t m_avgBytesPerSec = 0;
  uint16_t m_blockAlign = 0;
  uint16_t m_bitsPerSample = 0;
  uint32_t m_position = kUnknownPosition;  // the sample the file is at
  uint32_t m_dataBytes = 0;
};
