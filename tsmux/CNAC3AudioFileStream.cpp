#include "tsmux/CNAC3AudioFileStream.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "stream/areas/CAllocArea.h"
#include "stream/areas/CMultiPluralArea.h"
#include "stream/files/AC3SyncFrame.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/EmptyFile.h"
#include "tsmux/TsAudioInputStatus.h"
#include "tsmux/TsAudioPacker.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kFrameReadSize = 8192;

}  // namespace

namespace qv::tsmux {

uint32_t CNAC3AudioFileStream::SyncFrameBytes(uint32_t fscod, uint32_t frmsizecod) {
  return qv::stream::AC3SyncFrameBytes(fscod, frmsizecod);
}

int32_t CNAC3AudioFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  // An empty file has no header to prepare from: it simply ends.
  if (m_wByteOfFrame == 0 && IsEmptyFile(*this)) {
    *area = nullptr;
    *read = 0;
    *end = 1;
    return 0;
  }
  return ::CNAC3AudioFileStream::Read(area, size, read, end);
}

int32_t CNAC3AudioFileStream::Prepare() {
  g_LogObject.PrintTrace("CNAC3AudioFileStream::Read -- Prepare --------\n");
  int32_t status = [this]() -> int32_t {
    uint8_t header[6];
    if (int32_t s = ReadFirstHeader(header, 6); s != 0) return s;
    const uint32_t fscod = header[4] >> 6;
    const uint32_t frmsizecod = header[4] & 0x3F;
    if (fscod == 3 || frmsizecod > 37) return LogError(kErrTsAC3InvalidData, "Invalid AC-3 data\n");
    m_wByteOfFrame = static_cast<int16_t>(SyncFrameBytes(fscod, frmsizecod & ~1u));
    const int32_t bytes = m_wByteOfFrame;
    g_LogObject.PrintTrace("fscod = 0x%02X\n", fscod);
    g_LogObject.PrintTrace("frmsizecod = 0x%04X\n", frmsizecod);
    g_LogObject.PrintTrace("*pwByteOfFrame = %d\n", bytes);
    g_LogObject.PrintTrace("*pfudwReadMode = %d\n", m_fudwReadMode);
    return SeekTo(0);
  }();
  g_LogObject.PrintTrace("stat = %d\n", status);
  return status;
}

int32_t CNAC3AudioFileStream::ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) {
  *area = nullptr;
  *size = 0;
  *frames = 0;
  *end = 0;
  if (m_wByteOfFrame == 0) {
    if (IsEmptyFile(*this)) {
      *end = 1;
      return 0;
    }
    if (int32_t s = Prepare(); s != 0) return s;
  }
  std::unique_ptr<CMultiPluralArea> multi(new (std::nothrow) CMultiPluralArea);
  if (!multi || multi->Open() < 0)
    return LogError(kErrTsAC3MultiAreaAlloc, "Cannot Allocate CMultiPluralArea! (CNAC3AudioFileStream::Read)\n");

  uint32_t at[2] = {};
  if (int32_t s = Tell(at); s != 0) return s;
  const uint64_t start = qv::stream::JoinWords(at);
  // Zeroed beyond what is read, so a header near the end reads zeros rather than stale bytes.
  std::vector<uint8_t> buffer(kFrameReadSize, 0);
  uint32_t got = 0;
  uint32_t readEnd = 0;
  if (int32_t s = ReadFileBytes(buffer.data(), kFrameReadSize, &got, &readEnd); s != 0) return s;

  uint32_t pos = 0;
  uint32_t gathered = 0;
  bool syncSeen = false;
  while (pos + 1 < got) {
    if (buffer[pos] != 0x0B || buffer[pos + 1] != 0x77) {
      pos += 2;
      continue;
    }
    syncSeen = true;
    const uint32_t fscod = buffer[pos + 4] >> 6;
    const uint32_t frmsizecod = buffer[pos + 4] & 0x3F;
    if (fscod == 3 || frmsizecod > 37) return LogError(kErrTsAC3InvalidData, "Invalid AC-3 data\n");
    uint32_t frameBytes = 0;
    const qv::stream::AC3FrameCheck check =
        qv::stream::CheckAC3Frame(buffer.data() + pos, got - pos, readEnd != 0, &frameBytes);
    if (check == qv::stream::AC3FrameCheck::kNeedMore && pos > 0) break;  // the next read starts with it
    if (check != qv::stream::AC3FrameCheck::kFrame && pos + frameBytes <= got) {
      pos += 2;  // a sync word by chance in other bytes
      continue;
    }
    g_LogObject.PrintTrace("fscod = 0x%02X\n", fscod);
    g_LogObject.PrintTrace("frmsizecod = 0x%04X\n", frmsizecod);
    g_LogObject.PrintTrace("wByteOfFrame = %d\n", frameBytes);
    if (pos + frameBytes > got && readEnd) {
      // Only bytes that were read are copied: this frame is cut short by the end of the file.
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Last AC-3 frame is short (%d of %d bytes): dropped\n", got - pos, frameBytes);
      pos = got;
      break;
    }
    // Before the end of the file a frame reaching past the bytes read comes whole with the next read.
    if (gathered + frameBytes > kTsAudioPESPayload || pos + frameBytes > got) break;
    std::unique_ptr<CAllocArea> piece(new (std::nothrow) CAllocArea);
    if (!piece || piece->Open(frameBytes) != 0) return LogError(kErrTsAC3ReadBufferAlloc, "Cannot alloc read buffer\n");
    uint8_t* data = nullptr;
    uint32_t room = 0;
    if (int32_t s = piece->Index(0, &data, &room); s != 0) return s;
    std::memcpy(data, buffer.data() + pos, frameBytes);
    if (int32_t s = multi->Add(piece.get()); s < 0) return s;
    piece.release();
    ++*frames;
    gathered += frameBytes;
    pos += frameBytes;
  }

  if (got > kTsAudioPESPayload) readEnd = 0;
  if (pos + 1 >= got) {
    readEnd = 1;  // fewer than two bytes left cannot hold a sync word: a stretch without one ends the stream
  } else if (syncSeen) {
    if (int32_t s = SeekTo(start + pos); s != 0) return s;
  }
  *end = readEnd;
  *size = gathered;
  if (*frames > 0) *area = multi.release();
  return 0;
}

}  // namespace qv::tsmux
