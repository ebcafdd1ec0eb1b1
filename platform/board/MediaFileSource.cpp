#include "platform/board/MediaFileSource.h"
#include "platform/board/CodecLog.h"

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
  int64_t startTime = 0;  // the stream's first time stamp, in timeBase
  bool ended = false;     // no more packets in this pass
  bool drained = false;   // no more frames in this pass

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
    const int64_t start = format->streams[stream]->start_time;
    startTime = start == AV_NOPTS_VALUE ? 0 : start;
    return true;
  }

  // The next decoded frame of this pass into `frame`; false at the pass's end.
  bool Next() {
    while (!drained) {
      const int rc = avcodec_receive_frame(codec, frame);
      if (rc == 0) return true;
      if (rc == AVERROR_EOF) {
        drained = true;
        break;
      }
      if (ended) {
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (av_read_frame(format, packet) < 0) {
        ended = true;
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
    }
    return false;
  }

  // Begins the next pass at the file's start.
  void Rewind() {
    av_seek_frame(format, stream, startTime, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codec);
    ended = drained = false;
  }

  // The frame's time stamp relative to the stream's start, in timeBase.
  int64_t FrameTime() const {
    const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? startTime : frame->best_effort_timestamp;
    return pts - startTime;
  }
};

// The file's play time in microseconds: the container's duration, else the end of its last packet.
int64_t PlayTime(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  int64_t end = 0;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    if (format->duration > 0) {
      end = format->duration;
    } else if (AVPacket* packet = av_packet_alloc()) {
      while (av_read_frame(format, packet) >= 0) {
        const AVStream* st = format->streams[packet->stream_index];
        const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        if (packet->pts != AV_NOPTS_VALUE) {
          end = std::max(end, av_rescale_q(packet->pts - start + packet->duration, st->time_base, AV_TIME_BASE_Q));
        }
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
    }
  }
  avformat_close_input(&format);
  return end;
}

}  // namespace

struct MediaFileSource::Av {
  uint32_t width = 0, height = 0, rateNum = 1, rateDen = 1;
  // Both media loop together on this length (microseconds), so that their sync holds from loop to loop.
  int64_t loopLength = 0;
  std::unique_ptr<Reader> video, audio;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // Pictures: the one shown now; the loop the video reader is in; a decoded picture not yet due.
  std::vector<uint8_t> picture;  // 4:2:0 planes, one after the other
  uint64_t videoLoop = 0;
  bool pendingPicture = false;
  // Sound: converted samples not yet handed out (stereo pairs); the loop the audio reader is in, and the samples
  // of that loop handed out so far.
  std::vector<int16_t> samples;
  size_t samplesRead = 0;
  uint64_t audioLoop = 0, loopSamplesGiven = 0;
  ~Av() {
    sws_freeContext(scaler);
    swr_free(&resampler);
  }
  void Show(AVFrame* f);
};

MediaFileSource::MediaFileSource() : m_av(std::make_unique<Av>()) {}
MediaFileSource::~MediaFileSource() = default;

std::unique_ptr<MediaFileSource> MediaFileSource::Open(const std::string& path, uint32_t width, uint32_t height,
                                                       uint32_t rateNum, uint32_t rateDen, std::string* why,
                                                       std::optional<TimeCode> firstTimeCode, bool dropFrame) {
  RouteCodecLogToBoardLog();
  std::unique_ptr<MediaFileSource> source(new MediaFileSource);
  source->m_timeCode = {firstTimeCode, TimeCodeNumbering::For(rateNum, rateDen, dropFrame)};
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
  av.loopLength = PlayTime(path);
  if (av.loopLength <= 0) {
    if (why) *why = "\"" + path + "\" has no play time";
    return nullptr;
  }
  av.picture.assign(size_t{width} * height * 3 / 2, 0);
  // Black until a picture comes.
  std::fill(av.picture.begin(), av.picture.begin() + size_t{width} * height, uint8_t{16});
  std::fill(av.picture.begin() + size_t{width} * height, av.picture.end(), uint8_t{128});
  return source;
}

void MediaFileSource::Av::Show(AVFrame* f) {
  scaler = sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                nullptr, nullptr, nullptr);
  if (!scaler) return;
  uint8_t* planes[3] = {picture.data(), picture.data() + size_t{width} * height,
                        picture.data() + size_t{width} * height * 5 / 4};
  const int strides[3] = {static_cast<int>(width), static_cast<int>(width / 2), static_cast<int>(width / 2)};
  sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides);
}

void MediaFileSource::Picture(uint64_t frame, const TimeCode&, const PictureView& out) {
  Av& av = *m_av;
  if (av.video) {
    // The period's time, in the loop it falls in; the picture shown then is the last whose time stamp, in the
    // file's own time base, is not after it (both rounded alike: a file that keeps milliseconds keeps a 29.97 Hz
    // picture's time rounded to the nearest).
    const int64_t t = av_rescale(static_cast<int64_t>(frame), int64_t{AV_TIME_BASE} * av.rateDen, av.rateNum);
    const auto loop = static_cast<uint64_t>(t / av.loopLength);
    const int64_t due = av_rescale_q_rnd(t % av.loopLength, AV_TIME_BASE_Q, av.video->timeBase,
                                         static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    if (loop != av.videoLoop) {
      av.videoLoop = loop;
      av.video->Rewind();
      av.pendingPicture = false;
    }
    for (;;) {
      if (!av.pendingPicture) {
        if (!av.video->Next()) break;  // the loop's last picture stays
        av.pendingPicture = true;
      }
      if (av.video->FrameTime() > due) break;
      av.Show(av.video->frame);
      av_frame_unref(av.video->frame);
      av.pendingPicture = false;
    }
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
  // Samples of one loop: the loop's length at the board's rate. A loop's audio that ends early is followed by
  // silence, one that runs longer is cut, so the next loop's sound begins with its pictures.
  const auto loopSamples = static_cast<uint64_t>(av_rescale(av.loopLength, kLiveSampleRate, AV_TIME_BASE));
  size_t given = 0;
  while (given < count) {
    if (av.loopSamplesGiven >= loopSamples) {
      ++av.audioLoop;
      av.loopSamplesGiven = 0;
      av.samples.clear();
      av.samplesRead = 0;
      if (av.audio) {
        av.audio->Rewind();
        swr_free(&av.resampler);
      }
    }
    const uint64_t loopLeft = loopSamples - av.loopSamplesGiven;
    const size_t have = av.samples.size() / 2 - av.samplesRead;
    if (have > 0 || !av.audio) {
      const auto n = static_cast<size_t>(std::min<uint64_t>({have > 0 ? have : loopLeft, count - given, loopLeft}));
      if (have > 0) {
        std::memcpy(out + 2 * given, av.samples.data() + 2 * av.samplesRead, n * 4);
        av.samplesRead += n;
      } else {
        std::fill(out + 2 * given, out + 2 * (given + n), int16_t{0});
      }
      given += n;
      av.loopSamplesGiven += n;
      continue;
    }
    av.samples.clear();
    av.samplesRead = 0;
    if (!av.audio->Next()) {
      // This loop's audio has ended: silence up to the loop's end.
      const auto n = static_cast<size_t>(std::min<uint64_t>(count - given, loopLeft));
      std::fill(out + 2 * given, out + 2 * (given + n), int16_t{0});
      given += n;
      av.loopSamplesGiven += n;
      continue;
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
