#pragma once
// The samples of one PCM stream from any sample position: reading on from where the last read stopped costs no
// seek; another position seeks once and skips to the sample.

#include <cstdint>
#include <memory>

#include "platform/media/AviFileObject.h"
#include "platform/media/MediaSource.h"

struct AVPacket;

namespace qv::media {

class PcmReader {
 public:
  /// A reader of stream `index` of `file`, which must be interleaved PCM (AviStreamFacts::interleavedPcm).
  /// Results as MediaSource::Open.
  [[nodiscard]] static HRESULT Open(std::shared_ptr<const AviFileObject> file, int index,
                                    std::unique_ptr<PcmReader>* out);
  ~PcmReader();
  PcmReader(const PcmReader&) = delete;
  PcmReader& operator=(const PcmReader&) = delete;

  /// Copies `count` sample frames from sample `first` into `out` (count × block-align bytes). The caller keeps
  /// the range inside the stream. AVIERR_FILEREAD when the file ends early or cannot be read.
  [[nodiscard]] HRESULT Read(int64_t first, int64_t count, uint8_t* out);

 private:
  PcmReader(std::shared_ptr<const AviFileObject> file, int index, std::unique_ptr<MediaSource> source);

  /// Positions the reader so that the held packet's unread bytes start at sample `first`.
  [[nodiscard]] HRESULT Seek(int64_t first);
  /// The next packet of the stream into m_packet, its first sample in m_packetFirst.
  [[nodiscard]] HRESULT NextPacket();

  std::shared_ptr<const AviFileObject> m_file;
  int m_index;
  int m_blockAlign;
  std::unique_ptr<MediaSource> m_source;
  AVPacket* m_packet = nullptr;
  bool m_positioned = false;    // the next unread sample is known (m_next)
  int64_t m_next = 0;           // sample of the byte at m_offset
  int64_t m_packetFirst = 0;    // sample of the packet's first byte
  int m_offset = 0;             // unread bytes of m_packet start here
};

}  // namespace qv::media
