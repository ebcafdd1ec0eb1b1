#include "stream/es/ESInterfaces.h"

#include <algorithm>
#include <cstring>

#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

int32_t CAudioES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  const int32_t status = CAVStream::Open(stream, destination);
  if (status < 0) return status;
  m_pStream = stream;
  m_isReadMode = destination == nullptr ? 1 : 0;
  m_pDst = destination;
  return 0;
}

int32_t CAudioES::ReadAudio(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) {
  const ReadTexts& texts = Texts();
  g_LogObject.PrintTrace(texts.banner);
  *isEnd = 0;
  if (!m_isReadMode) return LogError(texts.writeModeCode, texts.writeModeText);

  if (!HasPacker()) {
    if (texts.probeSize > 0) {
      CPluralArea* area = nullptr;
      uint32_t read = 0;
      uint32_t end = 0;
      int32_t status = CAVStream::Read(&area, texts.probeSize, &read, &end);
      if (status < 0) return status;
      if (read < texts.probeSize) {
        // Give back what came: the next call probes again from the same place.
        if (area) {
          status = CAVStream::Unread(area, 0);
          delete area;
          if (status < 0) return status;
        }
        if (!end) return 0;
        if (read > 0) return LogError(texts.tooSmallCode, "Too small stream\n");
        g_LogObject.PrintWarning("! Warning : ");
        g_LogObject.PrintWarning("No output stream\n");
        *isEnd = 1;
        return 0;
      }
      uint8_t header[16] = {};
      uint32_t count = 0;
      uint32_t copied = 0;
      status = area->Register(&count);
      for (uint32_t i = 0; status >= 0 && i < count && copied < sizeof header; ++i) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        status = area->Index(i, &data, &size);
        if (status < 0) break;
        const uint32_t take = std::min<uint32_t>(size, sizeof header - copied);
        if (take > 0) std::memcpy(header + copied, data, take);
        copied += take;
      }
      if (status >= 0) status = ParseHeader(header, std::min(copied, texts.probeSize));
      const int32_t unread = CAVStream::Unread(area, 0);
      delete area;
      if (status < 0) return status;
      if (unread < 0) return unread;
    }
    const bool bitsOk = !texts.checkBits || udwBitPerSample == 8 || udwBitPerSample == 16;
    if (udwSampleRate != 48000 || (udwNumChannel != 1 && udwNumChannel != 2) || !bitsOk) {
      if (texts.checkBits)
        return LogError(texts.invalidCode, "Invalid audio data (rate=%d,channel=%d,bit=%d)\n", udwSampleRate,
                        udwNumChannel, udwBitPerSample);
      return LogError(texts.invalidCode, "Invalid audio data (rate=%d,channel=%d)\n", udwSampleRate, udwNumChannel);
    }
    const int32_t status = CreatePacker();
    if (status < 0) return status;
  }

  const int32_t status = PackerRead(pes, isEnd, mux);
  if (status < 0 || *isEnd) DeletePacker();  // a later call probes again
  if (status < 0) {
    pes->Set(nullptr, 0, 0, 0);
    return status;
  }
  DumpProperties();
  return 0;
}
