#include "stream/files/CNAC3AudioFileStream.h"

#include <vector>

#include "stream/files/AC3SyncFrame.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

int16_t CNAC3AudioFileStream::FrameBytes(uint32_t frmsizecod) {
  return static_cast<int16_t>(qv::stream::AC3SyncFrameBytes(0, frmsizecod));
}

int32_t CNAC3AudioFileStream::ConfirmSync(uint64_t at, SyncKind kind, bool* confirmed) {
  *confirmed = false;
  // The longest syncframe (3840 bytes at 32 kHz) and the sync word after it, in the order the sync word gives.
  constexpr uint32_t kLook = 3840 + 2;
  std::vector<uint8_t> bytes(kLook);
  uint32_t got = 0;
  if (const int32_t status = ReadAheadAt(at, kind, &bytes, &got); status != 0) return status;
  // A header cut short by the end of the file, or one that sizes no frame, is left to the header checks, which
  // report it.
  if (got < 6 || qv::stream::AC3SyncFrameBytes(bytes[4] >> 6, bytes[4] & 0x3F) == 0) {
    *confirmed = true;
    return 0;
  }
  uint32_t frameBytes = 0;
  const bool atEnd = got < kLook;
  *confirmed = qv::stream::CheckAC3Frame(bytes.data(), got, atEnd, &frameBytes) == qv::stream::AC3FrameCheck::kFrame;
  // The last frame of a stream that the end of the file cuts short is delivered as far as it goes, as it was
  // before frames were checked; a stream must have shown a whole frame first.
  if (!*confirmed && atEnd && got < frameBytes && m_frameFound) *confirmed = true;
  if (*confirmed) m_frameFound = true;
  return 0;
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
