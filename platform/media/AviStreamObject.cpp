#include "platform/media/AviStreamObject.h"

#include <algorithm>

namespace qv::media {

HRESULT AviStreamObject::Read(int32_t start, int32_t samples, void* buffer, int32_t bufferBytes, int32_t* bytesRead,
                              int32_t* samplesRead) {
  if (bytesRead) *bytesRead = 0;
  if (samplesRead) *samplesRead = 0;
  const AviStreamFacts& facts = Facts();
  if (!facts.interleavedPcm) return AVIERR_UNSUPPORTED;
  if (samples < 0 || bufferBytes < 0) return AVIERR_BADPARAM;
  const int64_t first = facts.info.dwStart;
  const int64_t end = first + facts.info.dwLength;
  if (start < first || start > end) return AVIERR_NODATA;
  const int64_t size = facts.info.dwSampleSize;
  int64_t count = std::min<int64_t>(samples, end - start);
  if (buffer) {
    if (count > 0 && bufferBytes < size) return AVIERR_BUFFERTOOSMALL;
    count = std::min<int64_t>(count, bufferBytes / size);
    if (count > 0) {
      if (!m_reader) {
        if (HRESULT rc = PcmReader::Open(m_file, m_index, &m_reader); rc != AVIERR_OK) return rc;
      }
      if (HRESULT rc = m_reader->Read(start - first, count, static_cast<uint8_t*>(buffer)); rc != AVIERR_OK) {
        return rc;
      }
    }
  }
  if (bytesRead) *bytesRead = static_cast<int32_t>(count * size);
  if (samplesRead) *samplesRead = static_cast<int32_t>(count);
  return AVIERR_OK;
}

}  // namespace qv::media
