#include "controller/input/CWaveFileReader.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "controller/input/ReaderResult.h"

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | uint32_t{p[3]} << 24; }
bool TagIs(const uint8_t* p, const char* tag) { return ::strncasecmp(reinterpret_cast<const char*>(p), tag, 4) == 0; }

}  // namespace

CWaveFileReader::~CWaveFileReader() {
  if (IsOpen()) (void)qv::sys::CloseHandle(m_file);
}

uint16_t CWaveFileReader::Open(const char* path) {
  if (IsOpen()) return kReaderBadArgument;
  if (!path || std::strlen(path) >= kPathSize) return kReaderWaveOpen;
  std::strcpy(m_path, path);
  m_position = kUnknownPosition;
  m_file = qv::sys::CreateFileA(m_path, qv::sys::GENERIC_READ, qv::sys::FILE_SHARE_READ, qv::sys::OPEN_EXISTING,
                                qv::sys::FILE_ATTRIBUTE_NORMAL);
  if (!IsOpen()) return kReaderWaveOpen;

  const uint16_t result = [this]() -> uint16_t {
    int64_t size = 0;
    if (!qv::sys::GetFileSizeEx(m_file, &size)) return kReaderFileSize;
    if (size >= (int64_t{1} << 32)) return kReaderWaveTooLarge;
    if (size < kHeaderSize) return kReaderNotCanonicalWave;
    uint8_t header[kHeaderSize];
    uint32_t done = 0;
    if (!qv::sys::ReadFile(m_file, header, kHeaderSize, &done) || done != kHeaderSize) return kReaderWaveRead;
    // Another RIFF form ("AVI ") is left to AVIFile.
    if (!TagIs(header, "RIFF") || !TagIs(header + 8, "WAVE") || !TagIs(header + 12, "fmt ") ||
        !TagIs(header + 36, "data") || Le32(header + 16) != 16) {
      return kReaderNotCanonicalWave;
    }
    if (Le16(header + 20) != 1) return kReaderNotPcm;
    const uint16_t channels = Le16(header + 22);
    const uint32_t rate = Le32(header + 24);
    const uint16_t blockAlign = Le16(header + 32);
    const uint16_t bits = Le16(header + 34);
    // PCM whose frame is not its channels' samples side by side, or that has no rate or no bits, describes no
    // sound; a block align or channel count of 0 would also make every length a division by zero.
    if (channels == 0 || rate == 0 || bits == 0 || blockAlign != channels * ((bits + 7u) / 8u)) return kReaderNotPcm;
    m_formatTag = Le16(header + 20);
    m_channels = channels;
    m_samplesPerSec = rate;
    m_avgBytesPerSec = Le32(header + 28);
    m_blockAlign = blockAlign;
    m_bitsPerSample = bits;
    // A data chunk that claims more than the file holds is as long as what is there.
    m_dataBytes = static_cast<uint32_t>(std::min<int64_t>(Le32(header + 40), size - kHeaderSize));
    m_position = 0;
    return kReaderOk;
  }();
  if (result != kReaderOk) {
    (void)qv::sys::CloseHandle(m_file);
    m_file = qv::sys::kInvalidHandleValue;
  }
  return result;
}

uint16_t CWaveFileReader::Close() {
  if (!IsOpen()) return kReaderBadArgument;
  const bool closed = qv::sys::CloseHandle(m_file);
  m_file = qv::sys::kInvalidHandleValue;
  m_position = kUnknownPosition;
  return closed ? kReaderOk : kReaderWaveClose;
}

uint16_t CWaveFileReader::Read(uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes, uint32_t* bytes,
                               uint32_t* samples) {
  if (!IsOpen()) return kReaderBadArgument;
  const uint64_t length = Length();
  const uint64_t size = uint64_t{count} * m_blockAlign;
  if (first > length || uint64_t{first} + count > length || bufferBytes < size || (!buffer && count)) {
    return kReaderBadArgument;
  }
  if (first != m_position) {
    if (!qv::sys::SetFilePointerEx(m_file, kHeaderSize + int64_t{first} * m_blockAlign, nullptr,
                                   qv::sys::FILE_BEGIN)) {
      m_position = kUnknownPosition;
      return kReaderWaveSeek;
    }
    m_position = first;
  }
  uint32_t done = 0;
  if (!qv::sys::ReadFile(m_file, buffer, static_cast<uint32_t>(size), &done) || done != size) {
    m_position = kUnknownPosition;  // somewhere in between: the next read seeks
    return kReaderWaveRead;
  }
  m_position = first + count;
  if (bytes) *bytes = static_cast<uint32_t>(size);
  if (samples) *samples = count;
  return kReaderOk;
}

void CWaveFileReader::Describe(SMediaStreamInfo* info) const {
  *info = SMediaStreamInfo{};
  info->fccType = qv::media::streamtypeAUDIO;
  info->dwScale = m_blockAlign;
  info->dwRate = uint32_t{m_blockAlign} * m_samplesPerSec;
  info->dwLength = Length();
  info->dwSampleSize = m_blockAlign;
  info->wfFormat.wf.wFormatTag = m_formatTag;
  info->wfFormat.wf.nChannels = m_channels;
  info->wfFormat.wf.nSamplesPerSec = m_samplesPerSec;
  info->wfFormat.wf.nAvgBytesPerSec = m_avgBytesPerSec;
  info->wfFormat.wf.nBlockAlign = m_blockAlign;
  info->wfFormat.wBitsPerSample = m_bitsPerSample;
}
