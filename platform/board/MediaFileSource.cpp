#include "platform/board/MediaFileSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace qv::board {

namespace {

// One stream of the file, read through a demuxer of its own so that neither medium waits for the other's packets.
struct Reader {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1};
  bool ended = false;
  bool restarted = false;  // the last Next began the file again

  ~Reader() {
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }

  bool Open(const std::string& path, AVMediaType type) {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    stream = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder) return false;
    codec = avcodec_alloc_context3(decoder);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!codec || !packet || !frame) return false;
    if (avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0) return false;
    codec->thread_count = 1;
    if (avcodec_open2(codec, decoder, nullptr) < 0) return false;
    timeBase = format->streams[stream]->time_base;
    return true;
  }

  // The next decoded frame into `frame`; at the end of the file the reading starts again from its beginning
  // (false only when even that gives nothing).
  bool Next() {
    for (int restarts = 0; restarts < 2;) {
      const int rc = avcodec_receive_frame(codec, frame);
      if (rc == 0) return true;
      if (rc == AVERROR_EOF) {
        av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        ended = false;
        restarted = true;
        ++restarts;
        continue;
      }
      if (ended) {
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      const int read = av_read_frame(format, packet);
      if (read < 0) {
        ended = true;
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
    return false;
  }
};

}  // namespace

struct MediaFileSource::Av {
  uint32_t width = 0, height = 0, rateNum = 1, rateDen = 1;
  std::unique_ptr<Reader> video, audio;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // Pictures: the one shown now and the file time it ends at, the loops' time added.
  std::vector<uint8_t> picture;  // 4:2:0 planes, one after the other
  bool havePicture = false;
  double loopOffset = 0, pictureTime = -1, lastTime = 0;
  // Sound: converted samples not yet handed out, stereo pairs.
  std::vector<int16_t> samples;
  size_t samplesRead = 0;
  ~Av() {
    sws_freeContext(scaler);
    swr_free(&resampler);
  }
};

MediaFileSource::MediaFileSource() : m_av(std::make_unique<Av>()) {}
MediaFileSource::~MediaFileSource() = default;

std::unique_ptr<MediaFileSource> MediaFileSource::Open(const std::string& path, uint32_t width, uint32_t height,
                                                       uint32_t rateNum, uint32_t rateDen, std::string* why) {
  std::unique_ptr<MediaFileSource> source(new MediaFileSource);
  Av& av = *source->m_av;
  av.width = width;
  av.height = height;
  av.rateNum = rateNum;
  av.rateDen = rateDen;
  av.video = std::make_unique<Reader>();
  if (!av.video->Open(path, AVMEDIA_TYPE_VIDEO)) av.video.reset();
  av.audio = std::make_unique<Reader>();
  if (!av.audio->Open(path, AVMEDIA_TYPE_AUDIO)) av.audio.reset();
  if (!av.video && !av.audio) {
    if (why) *why = "\"" + path + "\" has no video or audio that can be decoded";
    return nullptr;
  }
  av.picture.assign(size_t{width} * height * 3 / 2, 0);
  // Black until a picture comes.
  std::fill(av.picture.begin(), av.picture.begin() + size_t{width} * height, uint8_t{16});
  std::fill(av.picture.begin() + size_t{width} * height, av.picture.end(), uint8_t{128});
  return source;
}

void MediaFileSource::Picture(uint64_t frame, const TimeCode&, const PictureView& out) {
  Av& av = *m_av;
  const double t = static_cast<double>(frame) * av.rateDen / av.rateNum;
  // Decode on until the picture shown at the period's time (within a rounding of the times) has come.
  while (av.video && av.pictureTime < t - 1e-4) {
    if (!av.video->Next()) {
      av.video.reset();
      break;
    }
    AVFrame* f = av.video->frame;
    const int64_t pts = f->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : f->best_effort_timestamp;
    if (av.video->restarted) {
      // The file began again: its times go on a picture after where the last loop ended.
      av.video->restarted = false;
      av.loopOffset = av.lastTime + static_cast<double>(av.rateDen) / av.rateNum -
                      static_cast<double>(pts) * av_q2d(av.video->timeBase);
    }
    const double time = av.loopOffset + static_cast<double>(pts) * av_q2d(av.video->timeBase);
    av.lastTime = time;
    av.scaler = sws_getCachedContext(av.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                     static_cast<int>(av.width), static_cast<int>(av.height), AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!av.scaler) break;
    uint8_t* planes[3] = {av.picture.data(), av.picture.data() + size_t{av.width} * av.height,
                          av.picture.data() + size_t{av.width} * av.height * 5 / 4};
    const int strides[3] = {static_cast<int>(av.width), static_cast<int>(av.width / 2), static_cast<int>(av.width / 2)};
    sws_scale(av.scaler, f->data, f->linesize, 0, f->height, planes, strides);
    av_frame_unref(f);
    av.pictureTime = time;
  }
  const uint8_t* src[3] = {av.picture.data(), av.picture.data() + size_t{av.width} * av.height,
                           av.picture.data() + size_t{av.width} * av.height * 5 / 4};
  const uint32_t widths[3] = {av.width, av.width / 2, av.width / 2};
  const uint32_t heights[3] = {av.height, av.height / 2, av.height / 2};
  for (int p = 0; p < 3; ++p) {
    for (uint32_t row = 0; row < std::min(heights[p], p == 0 ? out.height : out.height / 2); ++row) {
      std::memcpy(out.plane[p] + size_t(row) * out.stride[p], src[p] + size_t(row) * widths[p],
                  std::min(widths[p], p == 0 ? out.width : out.width / 2));
    }
  }
}

void MediaFileSource::Sound(uint64_t, size_t count, int16_t* out) {
  Av& av = *m_av;
  size_t given = 0;
  while (given < count) {
    const size_t have = av.samples.size() / 2 - av.samplesRead;
    if (have > 0) {
      const size_t n = std::min(have, count - given);
      std::memcpy(out + 2 * given, av.samples.data() + 2 * av.samplesRead, n * 4);
      av.samplesRead += n;
      given += n;
      continue;
    }
    av.samples.clear();
    av.samplesRead = 0;
    if (!av.audio || !av.audio->Next()) {
      av.audio.reset();
      std::fill(out + 2 * given, out + 2 * count, int16_t{0});
      return;
    }
    AVFrame* f = av.audio->frame;
    if (!av.resampler) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&av.resampler, &stereo, AV_SAMPLE_FMT_S16, kLiveSampleRate, &f->ch_layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
          swr_init(av.resampler) < 0) {
        av.audio.reset();
        continue;
      }
    }
    const int room = swr_get_out_samples(av.resampler, f->nb_samples);
    av.samples.resize(2 * static_cast<size_t>(std::max(room, 0)));
    auto* dst = reinterpret_cast<uint8_t*>(av.samples.data());
    const int made = swr_convert(av.resampler, &dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    av.samples.resize(2 * static_cast<size_t>(std::max(made, 0)));
    av_frame_unref(f);
  }
}

}  // namespace qv::board
