#include "stream/files/CNAC3AudioFileStream.h"

#include "stream/log/LogError.h"

using qv::stream::LogError;

int16_t CNAC3AudioFileStream::FrameBytes(uint32_t frmsizecod) {
  // Nominal bit rates in kbit/s, each for two codes; at 48 kHz a syncframe of 1536 samples is 4 bytes a kbit/s.
  static constexpr int16_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                        192, 224, 256, 320, 384, 448, 512, 576, 640};
  if (frmsizecod > 37) return 0;
  return static_cast<int16_t>(kKbps[frmsizecod / 2] * 4);
}

int32_t CNAC3AudioFileStream::Prepare() {
  g_LogObject.PrintTrace("CNAC3AudioFileStream::Read -- Prepare --------\n");
  int32_t status = [this]() -> int32_t {
    uint8_t header[6];
    if (int32_t s = ReadFirstHeader(header, 6); s != 0) return s;
    const uint32_t fscod = header[4] >> 6;
    const uint32_t frmsizecod = header[4] & 0x3F;
    if (fscod == 3 || frmsizecod > 37) return LogError(kErrAudioReaderInvalidData, "Invalid AC-3 data\n");
    if (fscod != 0) return LogError(kErrAudioReaderNot48kHz, "VOB support only 48kHz (%d)\n", fscod);
    m_wByteOfFrame = FrameBytes(frmsizecod);
    TraceHeader(fscod, frmsizecod);
    return SeekTo(0);
  }();
  g_LogObject.PrintTrace("stat = %d\n", status);
  return status;
}
