#include "platform/media/PcmReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>

namespace qv::media {

HRESULT PcmReader::Open(std::shared_ptr<const AviFileObject> file, int index, std::unique_ptr<PcmReader>* out) {
  out->reset();
  std::unique_ptr<MediaSource> source;
  if (HRESULT rc = MediaSource::Open(file->Path(), false, &source); rc != AVIERR_OK) return rc;
  if (index < 0 || static_cast<unsigned>(index) >= source->Context()->nb_streams) return AVIERR_BADFORMAT;
  source->KeepOnly(index);
  std::unique_ptr<PcmReader> reader(new PcmReader(std::move(file), index, std::move(source)));
  reader->m_packet = av_packet_alloc();
  if (!reader->m_packet) return AVIERR_MEMORY;
  *out = std::move(reader);
  return AVIERR_OK;
}

PcmReader::PcmReader(std::shared_ptr<const AviFileObject> file, int index, std::unique_ptr<MediaSource> source)
    : m_file(std::move(file)),
      m_index(index),
      m_blockAlign(static_cast<int>(m_file->Streams()[static_cast<size_t>(index)].info.dwSampleSize)),
      m_source(std::move(source)) {
  // A freshly opened file reads from its first sample.
  m_positioned = true;
}

PcmReader::~PcmReader() { av_packet_free(&m_packet); }

HRESULT PcmReader::NextPacket() {
  const int64_t expected = m_packetFirst + m_packet->size / m_blockAlign;
  const int rc = m_source->ReadPacket(m_index, m_packet);
  if (rc < 0) {
    av_packet_unref(m_packet);
    return AVIERR_FILEREAD;
  }
  // PCM packets are stamped in sample frames (the stream's time base is one sample).
  m_packetFirst = m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : expected;
  m_offset = 0;
  return AVIERR_OK;
}

HRESULT PcmReader::Seek(int64_t first) {
  const AviStreamFacts& facts = m_file->Streams()[static_cast<size_t>(m_index)];
  const int64_t ts = av_rescale_q(first, AVRational{1, facts.codec->sample_rate},
                                  AVRational{facts.timeBaseNum, facts.timeBaseDen});
  av_packet_unref(m_packet);
  m_packetFirst = 0;
  m_positioned = false;
  if (av_seek_frame(m_source->Context(), m_index, ts, AVSEEK_FLAG_BACKWARD) < 0) return AVIERR_FILEREAD;
  // The seek lands on the packet that holds `first` or an earlier one: skip up to the sample.
  for (;;) {
    if (HRESULT rc = NextPacket(); rc != AVIERR_OK) return rc;
    const int64_t samples = m_packet->size / m_blockAlign;
    if (m_packetFirst > first) return AVIERR_FILEREAD;  // the sample is not in the file
    if (first < m_packetFirst + samples) {
      m_offset = static_cast<int>((first - m_packetFirst) * m_blockAlign);
      m_next = first;
      m_positioned = true;
      return AVIERR_OK;
    }
  }
}

HRESULT PcmReader::Read(int64_t first, int64_t count, uint8_t* out) {
  if (!m_positioned || first != m_next) {
    if (HRESULT rc = Seek(first); rc != AVIERR_OK) return rc;
  }
  while (count > 0) {
    if (m_offset >= m_packet->size) {
      if (HRESULT rc = NextPacket(); rc != AVIERR_OK) {
        m_positioned = false;
        return rc;
      }
      continue;
    }
    const int64_t held = (m_packet->size - m_offset) / m_blockAlign;
    const int64_t n = std::min(held, count);
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(m_blockAlign);
    std::memcpy(out, m_packet->data + m_offset, bytes);
    out += bytes;
    m_offset += static_cast<int>(bytes);
    m_next += n;
    count -= n;
    if (n == 0) m_offset = m_packet->size;  // a torn sample at a packet's end: skip it
  }
  return AVIERR_OK;
}

}  // namespace qv::media
