#include "controller/input/CAviWaveReader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "controller/input/ReaderResult.h"

namespace media = qv::media;

namespace {

/// The AVIFile library is started by the first reader and ended by the last.
std::mutex g_readersLock;
int g_readers = 0;

/// The input rate character of the converter for `samplesPerSecond`; 0 for a rate it does not take.
char RateCharacter(uint32_t samplesPerSecond) {
  switch (samplesPerSecond) {
    case 8000: return '0';
    case 11025: return '1';
    case 12000: return '2';
    case 16000: return '3';
    case 22050: return '4';
    case 24000: return '5';
    case 32000: return '6';
    case 44100: return '7';
    default: return 0;
  }
}

}  // namespace

CAviWaveReader::CAviWaveReader(const char* path, std::FILE* trace) : m_converter(trace) {
  if (path && std::strlen(path) < kPathSize) std::strcpy(m_path, path);
  std::lock_guard<std::mutex> hold(g_readersLock);
  if (g_readers++ == 0) media::AVIFileInit();
}

CAviWaveReader::~CAviWaveReader() {
  if (HasFile()) (void)Close();
  std::lock_guard<std::mutex> hold(g_readersLock);
  if (--g_readers == 0) media::AVIFileExit();
}

uint16_t CAviWaveReader::Failed(media::HRESULT error) {
  m_lastError = static_cast<uint32_t>(error);
  return kReaderAviFileFailed;
}

uint16_t CAviWaveReader::Open(const char* path, uint32_t* kind) {
  if (HasFile()) return kReaderBadArgument;
  if (path) {
    if (std::strlen(path) >= kPathSize) return kReaderBadArgument;
    std::strcpy(m_path, path);
  }
  if (m_path[0] == '\0') return kReaderBadArgument;

  const uint16_t wave = m_wave.Open(m_path);
  if (wave == kReaderOk) {
    try {
      m_streams.assign(1, SMediaStream{});
    } catch (const std::bad_alloc&) {
      (void)m_wave.Close();
      return kReaderNoMemory;
    }
    m_streamCount = 1;
    m_kind = kKindWave;
    if (kind) *kind = m_kind;
    return kReaderOk;
  }
  if (wave != kReaderNotCanonicalWave) {
    switch (wave) {
      case kReaderBadArgument: case kReaderWaveOpen: case kReaderWaveClose: case kReaderWaveSeek:
      case kReaderWaveRead: case kReaderFileSize: case kReaderNotPcm: case kReaderWaveTooLarge:
        return wave;
      default:
        return kReaderInternal;
    }
  }

  // Any other layout (a WAV file with more chunks, an AVI file) is AVIFile's.
  if (media::HRESULT rc = media::AVIFileOpenA(&m_file, m_path, media::OF_READ | media::OF_SHARE_DENY_WRITE,
                                              nullptr);
      rc != media::AVIERR_OK) {
    m_file = nullptr;
    return Failed(rc);
  }
  media::AVIFILEINFOA fi{};
  if (media::HRESULT rc = media::AVIFileInfoA(m_file, &fi, sizeof fi); rc != media::AVIERR_OK) {
    media::AVIFileRelease(m_file);
    m_file = nullptr;
    return Failed(rc);
  }
  try {
    m_streams.assign(fi.dwStreams, SMediaStream{});
  } catch (const std::bad_alloc&) {
    media::AVIFileRelease(m_file);
    m_file = nullptr;
    return kReaderNoMemory;
  }
  m_streamCount = fi.dwStreams;
  m_kind = kKindAvi;
  if (kind) *kind = m_kind;
  return kReaderOk;
}

uint16_t CAviWaveReader::Close() {
  if (!HasFile()) return kReaderBadArgument;
  uint16_t result = kReaderOk;
  for (uint32_t n = 0; n < m_streamCount; ++n) {
    if (IsOpen(n)) (void)ReleaseStream(n);
  }
  EndConversion();
  m_streams.clear();
  m_streamCount = 0;
  if (m_kind == kKindWave) {
    result = m_wave.Close();
  } else {
    media::AVIFileRelease(m_file);
    m_file = nullptr;
  }
  m_kind = 0;
  return result;
}

uint16_t CAviWaveReader::GetInfo(SMediaFileInfo* info) {
  if (!HasFile() || !info) return kReaderBadArgument;
  *info = SMediaFileInfo{};
  if (m_kind == kKindWave) {
    info->dwStreams = 1;
    return kReaderOk;
  }
  media::AVIFILEINFOA fi{};
  if (media::HRESULT rc = media::AVIFileInfoA(m_file, &fi, sizeof fi); rc != media::AVIERR_OK) return Failed(rc);
  info->dwStreams = fi.dwStreams;
  info->dwWidth = fi.dwWidth;
  info->dwHeight = fi.dwHeight;
  std::memcpy(info->szFileType, fi.szFileType, sizeof info->szFileType);
  info->szFileType[sizeof info->szFileType - 1] = '\0';
  return kReaderOk;
}

void CAviWaveReader::EndConversion() {
  for (SMediaStream& entry : m_streams) entry.conversionActive = 0;
  m_conversionBuffer.clear();
  m_conversionBuffer.shrink_to_fit();
}

uint16_t CAviWaveReader::OpenStream(uint32_t n, uint32_t bitsPerPixel) {
  if (!HasFile() || n >= m_streamCount) return kReaderBadArgument;
  SMediaStream& entry = m_streams[n];
  if (m_kind == kKindWave) {
    entry.type = media::streamtypeAUDIO;
    if (entry.conversionActive) EndConversion();
    return kReaderOk;
  }
  if (entry.stream) return kReaderBadArgument;
  if (media::HRESULT rc = media::AVIFileGetStream(m_file, &entry.stream, 0, static_cast<int32_t>(n));
      rc != media::AVIERR_OK) {
    entry.stream = nullptr;
    return Failed(rc);
  }
  media::AVISTREAMINFOA si{};
  if (media::HRESULT rc = media::AVIStreamInfoA(entry.stream, &si, sizeof si); rc != media::AVIERR_OK) {
    media::AVIStreamRelease(entry.stream);
    entry.stream = nullptr;
    return Failed(rc);
  }
  entry.type = si.fccType;

  if (si.fccType == media::streamtypeVIDEO) {
    // First in the decoder's own format, for the depth of the stream's own frames.
    media::PGETFRAME probe = media::AVIStreamGetFrameOpen(entry.stream, nullptr);
    if (!probe) return kReaderNoDecompressor;
    const auto* header = static_cast<const media::BITMAPINFOHEADER*>(media::AVIStreamGetFrame(probe, 0));
    if (!header) {
      (void)media::AVIStreamGetFrameClose(probe);
      return Failed(media::AVIERR_ERROR);  // the call gives no error value of its own
    }
    if (header->biSize < sizeof(media::BITMAPINFOHEADER)) {
      (void)media::AVIStreamGetFrameClose(probe);
      return kReaderInternal;
    }
    entry.bitsPerPixel = header->biBitCount;
    if (media::HRESULT rc = media::AVIStreamGetFrameClose(probe); rc != media::AVIERR_OK) return Failed(rc);

    media::BITMAPINFOHEADER wanted{};
    wanted.biSize = sizeof wanted;
    wanted.biWidth = si.rcFrame.right - si.rcFrame.left;
    wanted.biHeight = si.rcFrame.bottom - si.rcFrame.top;
    wanted.biPlanes = 1;
    wanted.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    wanted.biCompression = media::BI_RGB;
    wanted.biSizeImage = static_cast<uint32_t>(wanted.biWidth) * (bitsPerPixel / 8) *
                         static_cast<uint32_t>(wanted.biHeight);
    entry.frames = media::AVIStreamGetFrameOpen(entry.stream, &wanted);
    if (!entry.frames) return kReaderDepthRefused;
  } else if (si.fccType == media::streamtypeAUDIO) {
    if (entry.conversionActive) EndConversion();
  }
  return kReaderOk;
}

uint16_t CAviWaveReader::ReleaseStream(uint32_t n) {
  if (!HasFile() || n >= m_streamCount || !IsOpen(n)) return kReaderBadArgument;
  SMediaStream& entry = m_streams[n];
  uint16_t result = kReaderOk;
  if (entry.conversionActive) EndConversion();
  if (m_kind == kKindAvi) {
    if (entry.frames) {
      if (media::HRESULT rc = media::AVIStreamGetFrameClose(entry.frames); rc != media::AVIERR_OK) {
        result = Failed(rc);
      }
    }
    media::AVIStreamRelease(entry.stream);
  }
  entry = SMediaStream{};
  return result;
}

uint16_t CAviWaveReader::GetStreamInfo(uint32_t n, SMediaStreamInfo* info) {
  if (!HasFile() || n >= m_streamCount || !info) return kReaderBadArgument;
  if (m_kind == kKindWave) {
    m_wave.Describe(info);
    return kReaderOk;
  }
  const SMediaStream& entry = m_streams[n];
  if (!entry.stream) return kReaderBadArgument;
  media::AVISTREAMINFOA si{};
  if (media::HRESULT rc = media::AVIStreamInfoA(entry.stream, &si, sizeof si); rc != media::AVIERR_OK) {
    return Failed(rc);
  }
  SMediaStreamInfo record{};
  record.fccType = si.fccType;
  record.fccHandler = si.fccHandler;
  record.dwScale = si.dwScale;
  record.dwRate = si.dwRate;
  record.dwStart = si.dwStart;
  record.dwLength = si.dwLength;
  record.dwInitialFrames = si.dwInitialFrames;
  record.dwSampleSize = si.dwSampleSize;
  record.rcFrame = si.rcFrame;
  std::memcpy(record.szName, si.szName, sizeof record.szName);
  record.szName[sizeof record.szName - 1] = '\0';
  record.dwBitsPerPixel = entry.bitsPerPixel;

  if (si.fccType == media::streamtypeAUDIO) {
    int32_t size = 0;
    if (media::HRESULT rc = media::AVIStreamReadFormat(entry.stream, 0, nullptr, &size); rc != media::AVIERR_OK) {
      return Failed(rc);
    }
    if (size < static_cast<int32_t>(sizeof(media::WAVEFORMAT))) return kReaderNotPcm;
    std::vector<uint8_t> format;
    try {
      format.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return kReaderNoMemory;
    }
    if (media::HRESULT rc = media::AVIStreamReadFormat(entry.stream, 0, format.data(), &size);
        rc != media::AVIERR_OK) {
      return Failed(rc);
    }
    std::memcpy(&record.wfFormat, format.data(),
                std::min(sizeof record.wfFormat, static_cast<size_t>(std::max(size, 0))));
    if (record.wfFormat.wf.wFormatTag != media::WAVE_FORMAT_PCM) return kReaderNotPcm;
    if (size < static_cast<int32_t>(sizeof(media::PCMWAVEFORMAT))) {
      // A bare WAVEFORMAT has no sample size: a sample frame holds a sample of each channel.
      if (record.wfFormat.wf.nChannels == 0) return kReaderNotPcm;
      record.wfFormat.wBitsPerSample =
          static_cast<uint16_t>(record.wfFormat.wf.nBlockAlign / record.wfFormat.wf.nChannels * 8);
    }
  }
  *info = record;
  return kReaderOk;
}

uint16_t CAviWaveReader::SetupConversion(uint32_t n, char quality, char target) {
  SMediaStreamInfo source{};
  if (uint16_t rc = GetStreamInfo(n, &source); rc != kReaderOk) return rc;
  const char rate = source.dwScale && source.dwRate % source.dwScale == 0
                        ? RateCharacter(source.dwRate / source.dwScale)
                        : 0;
  if (source.fccType != media::streamtypeAUDIO || rate == 0 || source.wfFormat.wBitsPerSample != 16 ||
      (source.wfFormat.wf.nChannels != 1 && source.wfFormat.wf.nChannels != 2)) {
    return kReaderCannotConvert;
  }
  if (quality < '0' || quality > '3') return kReaderBadQuality;
  if (target != '8') return kReaderBadTarget;

  EndConversion();
  uint32_t block = 0, converted = 0;
  if (uint16_t rc = m_converter.Setup(rate, target, 16, source.wfFormat.wf.nChannels, quality, &block,
                                      source.dwLength, &converted);
      rc != kReaderOk) {
    return rc;
  }
  try {
    m_conversionBuffer.assign(size_t{block} * 4, 0);
  } catch (const std::bad_alloc&) {
    return kReaderNoMemory;
  }
  m_conversionBlock = block;
  m_sourceInfo = source;
  // 48,000 sample frames a second of the same frames; the format says so too.
  m_convertedInfo = source;
  m_convertedInfo.dwScale = 1;
  m_convertedInfo.dwRate = 48000;
  m_convertedInfo.dwLength = converted;
  m_convertedInfo.wfFormat.wf.nSamplesPerSec = 48000;
  m_convertedInfo.wfFormat.wf.nAvgBytesPerSec = 48000u * source.wfFormat.wf.nBlockAlign;
  m_conversionRead = 0;
  m_delivered = 0;
  m_flushed = false;
  m_streams[n].conversionActive = 1;
  return kReaderOk;
}

uint16_t CAviWaveReader::GetConvertedInfo(uint32_t n, SMediaStreamInfo* info) {
  if (!HasFile() || n >= m_streamCount || !m_streams[n].conversionActive || !info) return kReaderBadArgument;
  *info = m_convertedInfo;
  return kReaderOk;
}

uint16_t CAviWaveReader::ReadFrame(uint32_t n, uint32_t frame, const void** dib) {
  if (!HasFile() || n >= m_streamCount || !m_streams[n].frames || !dib) return kReaderBadArgument;
  void* bits = media::AVIStreamGetFrame(m_streams[n].frames, static_cast<int32_t>(frame));
  if (!bits) return Failed(media::AVIERR_ERROR);  // the call gives no error value of its own
  *dib = bits;
  return kReaderOk;
}

uint16_t CAviWaveReader::ReadAudio(uint32_t n, uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes,
                                   uint32_t* bytes, uint32_t* samples) {
  if (!HasFile() || n >= m_streamCount || !IsOpen(n)) return kReaderBadArgument;
  if (m_streams[n].conversionActive) return ReadConverted(n, first, count, buffer, bufferBytes, bytes, samples);
  return ReadSource(n, first, count, buffer, bufferBytes, bytes, samples);
}

uint16_t CAviWaveReader::ReadSource(uint32_t n, uint32_t first, uint32_t count, void* buffer, uint32_t bufferBytes,
                                    uint32_t* bytes, uint32_t* samples) {
  if (m_kind == kKindWave) return m_wave.Read(first, count, buffer, bufferBytes, bytes, samples);
  int32_t readBytes = 0, readSamples = 0;
  if (media::HRESULT rc = media::AVIStreamRead(m_streams[n].stream, static_cast<int32_t>(first),
                                               static_cast<int32_t>(count), buffer, static_cast<int32_t>(bufferBytes),
                                               &readBytes, &readSamples);
      rc != media::AVIERR_OK) {
    return Failed(rc);
  }
  if (bytes) *bytes = static_cast<uint32_t>(readBytes);
  if (samples) *samples = static_cast<uint32_t>(readSamples);
  return kReaderOk;
}

uint16_t CAviWaveReader::ReadConverted(uint32_t n, uint32_t first, uint32_t count, void* buffer,
                                       uint32_t bufferBytes, uint32_t* bytes, uint32_t* samples) {
  if (first != m_delivered) return kReaderOutOfOrder;
  const uint32_t length = m_convertedInfo.dwLength;
  if (first >= length) return kReaderBadArgument;
  count = std::min(count, length - first);
  const uint32_t frameBytes = m_convertedInfo.wfFormat.wf.nBlockAlign;
  if (!buffer || bufferBytes < uint64_t{count} * frameBytes) return kReaderBadArgument;

  const uint32_t sourceLength = m_sourceInfo.dwLength;
  while (m_converter.Buffered() < count) {
    if (m_conversionRead < sourceLength) {
      const uint32_t want = std::min(m_conversionBlock, sourceLength - m_conversionRead);
      uint32_t got = 0;
      if (uint16_t rc = ReadSource(n, m_conversionRead, want, m_conversionBuffer.data(),
                                   static_cast<uint32_t>(m_conversionBuffer.size()), nullptr, &got);
          rc != kReaderOk) {
        return rc;
      }
      if (got != want) return kReaderInternal;  // the source ends before its length
      if (uint16_t rc = m_converter.Feed(got, reinterpret_cast<const int16_t*>(m_conversionBuffer.data()));
          rc != kReaderOk) {
        return rc;
      }
      m_conversionRead += got;
      if (m_conversionRead < sourceLength) continue;
    }
    if (m_flushed) return kReaderInternal;  // nothing left to convert
    if (uint16_t rc = m_converter.Flush(); rc != kReaderOk) return rc;
    m_flushed = true;
  }
  if (uint16_t rc = m_converter.Take(count, static_cast<int16_t*>(buffer)); rc != kReaderOk) return rc;
  m_delivered += count;
  if (bytes) *bytes = count * frameBytes;
  if (samples) *samples = count;
  return kReaderOk;
}
