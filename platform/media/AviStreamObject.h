#pragma once
// One stream of an opened file, as AVIFileGetStream hands it out (PAVISTREAM): its description, its format block
// and its samples.

#include <cstdint>
#include <memory>

#include "platform/media/AviFileObject.h"
#include "platform/media/PcmReader.h"

namespace qv::media {

class AviStreamObject {
 public:
  AviStreamObject(std::shared_ptr<const AviFileObject> file, int index) : m_file(std::move(file)), m_index(index) {}

  const std::shared_ptr<const AviFileObject>& File() const { return m_file; }
  int Index() const { return m_index; }
  const AviStreamFacts& Facts() const { return m_file->Streams()[static_cast<size_t>(m_index)]; }

  /// AVIStreamRead: `samples` samples from `start`, as many as the buffer holds and the stream has. Interleaved
  /// PCM only (AVIERR_UNSUPPORTED for other streams). AVIERR_NODATA for a start outside the stream,
  /// AVIERR_BADPARAM for a negative count, AVIERR_BUFFERTOOSMALL for a buffer smaller than one sample; a null
  /// buffer only reports what would be read.
  [[nodiscard]] HRESULT Read(int32_t start, int32_t samples, void* buffer, int32_t bufferBytes, int32_t* bytesRead,
                             int32_t* samplesRead);

 private:
  std::shared_ptr<const AviFileObject> m_file;
  int m_index;
  std::unique_ptr<PcmReader> m_reader;  // opened on the first read
};

}  // namespace qv::media
