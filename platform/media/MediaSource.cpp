#include "platform/media/MediaSource.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cstring>

namespace qv::media {

HRESULT MediaSource::Open(const std::string& nativePath, bool describe, std::unique_ptr<MediaSource>* out) {
  out->reset();
  AVFormatContext* context = nullptr;
  // Always the file protocol: a name with a colon must not be taken for another protocol's URL.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = "file:" + nativePath;
  const int rc = avformat_open_input(&context, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (rc < 0) {
    if (rc == AVERROR(ENOMEM)) return AVIERR_MEMORY;
    return rc == AVERROR_INVALIDDATA ? AVIERR_BADFORMAT : AVIERR_FILEOPEN;
  }
  std::unique_ptr<MediaSource> source(new MediaSource(context));
  const char* name = context->iformat->name;
  if (std::strcmp(name, "avi") != 0 && std::strcmp(name, "wav") != 0) return AVIERR_BADFORMAT;
  if (describe && avformat_find_stream_info(context, nullptr) < 0) return AVIERR_BADFORMAT;
  *out = std::move(source);
  return AVIERR_OK;
}

MediaSource::~MediaSource() { avformat_close_input(&m_context); }

void MediaSource::KeepOnly(int index) {
  for (unsigned i = 0; i < m_context->nb_streams; ++i) {
    m_context->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
}

int MediaSource::ReadPacket(int index, AVPacket* packet) {
  for (;;) {
    av_packet_unref(packet);
    const int rc = av_read_frame(m_context, packet);
    if (rc < 0) return rc;
    if (packet->stream_index == index) return 0;
  }
}

}  // namespace qv::media
