#include "stream/files/CNMPEG1AudioFileStream.h"

#include <vector>

#include "stream/files/MPEG1AudioFrame.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

int16_t CNMPEG1AudioFileStream::FrameBytes(uint32_t bitrateIndex) {
  static constexpr int16_t kKbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  if (bitrateIndex > 14) return 0;
  // 1152 samples a frame: 144 x rate / 48000 bytes, three bytes a kbit/s.
  return static_cast<int16_t>(kKbps[bitrateIndex] * 3);
}

int32_t CNMPEG1AudioFileStream::ConfirmSync(uint64_t at, SyncKind kind, bool* confirmed) {
  *confirmed = false;
  // The longest frame: 384 kbit/s at 32 kHz with its padding slot.
  constexpr uint32_t kLook = 1729;
  std::vector<uint8_t> bytes(kLook);
  uint32_t got = 0;
  if (const int32_t status = ReadAheadAt(at, kind, &bytes, &got); status != 0) return status;
  const uint32_t frameBytes = got >= 4 ? qv::stream::MPEG1AudioFrameBytes(bytes.data()) : 0;
  // A header cut short by the end of the file is left to the header read, which reports it.
  *confirmed = got < 4 || frameBytes == 0 || got >= frameBytes;
  return 0;
}

int32_t CNMPEG1AudioFileStream::Prepare() {
  g_LogObject.PrintTrace("CNMPEG1AudioFileStream::Read -- Prepare --------\n");
  int32_t status = [this]() -> int32_t {
    uint8_t header[4];
    if (int32_t s = ReadFirstHeader(header, 4); s != 0) return s;
    const uint32_t samplingFrequency = (header[2] >> 2) & 3;
    const uint32_t bitrateIndex = header[2] >> 4;
    if (samplingFrequency == 3) return LogError(kErrAudioReaderInvalidData, "Invalid MPEG1-Audio data\n");
    if (samplingFrequency != 1)
      return LogError(kErrAudioReaderNot48kHz, "VOB support only 48kHz (%d)\n", samplingFrequency);
    if (bitrateIndex == 15) return LogError(kErrMPEG1ReaderBitrate, "Illegal frmsizecod (0x%02X)\n", bitrateIndex);
    m_wByteOfFrame = FrameBytes(bitrateIndex);
    TraceHeader(1, bitrateIndex);
    return SeekTo(0);
  }();
  g_LogObject.PrintTrace("stat = %d\n", status);
  return status;
}
