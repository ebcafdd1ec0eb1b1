#include "platform/board/VideoCoder.h"
#include "platform/board/CodecLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <thread>

namespace qv::board {

struct VideoCoder::Av {
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool interlaced = false, topFieldFirst = true;
  uint64_t gopN = 1;
  ~Av() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

namespace {

std::string AvText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

AVRational SampleAspect(uint32_t code, uint32_t width, uint32_t height) {
  // The display aspect of the code over the picture's own.
  static constexpr int kDisplay[5][2] = {{1, 1}, {1, 1}, {4, 3}, {16, 9}, {221, 100}};
  if (code == 1) return {1, 1};
  AVRational sar{kDisplay[code][0] * static_cast<int>(height), kDisplay[code][1] * static_cast<int>(width)};
  av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 30);
  return sar;
}

uint16_t* Matrix(const std::array<uint8_t, 64>& raster) {
  auto* m = static_cast<uint16_t*>(av_malloc(64 * sizeof(uint16_t)));
  for (size_t i = 0; i < 64; ++i) m[i] = raster[i];
  return m;
}

}  // namespace

VideoCoder::VideoCoder() : m_av(std::make_unique<Av>()) {}
VideoCoder::~VideoCoder() = default;

BoardStatus VideoCoder::Open(const VideoPlan& plan, std::string* why) {
  RouteCodecLogToBoardLog();
  const auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return kBoardErrEncoder;
  };
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  if (!codec) return fail("no MPEG-2 video encoder");
  AVCodecContext* c = m_av->context = avcodec_alloc_context3(codec);
  m_av->frame = av_frame_alloc();
  m_av->packet = av_packet_alloc();
  if (!c || !m_av->frame || !m_av->packet) return fail("out of memory");
  c->width = static_cast<int>(plan.width);
  c->height = static_cast<int>(plan.height);
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {static_cast<int>(plan.rateDen), static_cast<int>(plan.rateNum)};
  c->framerate = {static_cast<int>(plan.rateNum), static_cast<int>(plan.rateDen)};
  c->sample_aspect_ratio = SampleAspect(plan.aspectCode, plan.width, plan.height);
  c->bit_rate = plan.bitRate;
  c->rc_max_rate = plan.constantRate ? plan.bitRate : kVariableRatePeak;
  c->rc_min_rate = plan.constantRate ? plan.bitRate : 0;
  c->rc_buffer_size = static_cast<int>(plan.vbvBits);
  if (plan.vbvInitBits != 0) c->rc_initial_buffer_occupancy = static_cast<int>(plan.vbvInitBits);
  // I pictures are forced every N frames (Encode): the encoder's own GOP would end a closed GOP early, which
  // its limit one past N keeps it from doing.
  c->gop_size = static_cast<int>(plan.gopN + 1);
  c->max_b_frames = static_cast<int>(plan.gopM - 1);
  if (plan.closedGop) c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  if (plan.interlaced) {
    c->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    c->field_order = plan.topFieldFirst ? AV_FIELD_TT : AV_FIELD_BB;
  } else {
    c->field_order = AV_FIELD_PROGRESSIVE;
  }
  c->qmin = static_cast<int>(plan.qMin);
  c->qmax = static_cast<int>(plan.qMax);
  c->intra_dc_precision = static_cast<int>(plan.intraDcPrecision - 8);
  if (plan.intraMatrix) c->intra_matrix = Matrix(*plan.intraMatrix);
  if (plan.nonIntraMatrix) c->inter_matrix = Matrix(*plan.nonIntraMatrix);
  // Slices (a row of macroblocks each) code in parallel; the stream is the same kind whatever the count.
  c->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, std::min(8u, plan.height / 16)));
#if defined(__SANITIZE_THREAD__)
  // FFmpeg's libraries are not built for ThreadSanitizer, which takes their threads' hand-overs for races: every
  // program of a sanitizer's build would need the suppressions of tests/support/FfmpegTsanSuppressions.cpp.
  c->thread_count = 1;
#endif
  c->thread_type = FF_THREAD_SLICE;
  void* priv = c->priv_data;
  if (av_opt_set_int(priv, "non_linear_quant", plan.nonLinearQuantiser ? 1 : 0, 0) < 0 ||
      av_opt_set_int(priv, "alternate_scan", plan.alternateScan ? 1 : 0, 0) < 0 ||
      // A scene cut starts a GOP only when the host asks for scene detection.
      av_opt_set_int(priv, "sc_threshold", plan.sceneChangeDetect ? 0 : 1'000'000'000, 0) < 0) {
    return fail("an encoder option was refused");
  }
  if (const int rc = avcodec_open2(c, codec, nullptr); rc < 0) return fail("encoder refused: " + AvText(rc));
  AVFrame* f = m_av->frame;
  f->format = c->pix_fmt;
  f->width = c->width;
  f->height = c->height;
  if (const int rc = av_frame_get_buffer(f, 0); rc < 0) return fail("picture buffer: " + AvText(rc));
  m_av->interlaced = plan.interlaced;
  m_av->gopN = plan.gopN;
  m_av->topFieldFirst = plan.topFieldFirst;
  return kBoardOk;
}

PictureView VideoCoder::Input() {
  AVFrame* f = m_av->frame;
  // The encoder may still hold the last picture as a reference: write into a buffer of our own.
  (void)av_frame_make_writable(f);
  PictureView v;
  for (int i = 0; i < 3; ++i) {
    v.plane[i] = f->data[i];
    v.stride[i] = f->linesize[i];
  }
  v.width = static_cast<uint32_t>(f->width);
  v.height = static_cast<uint32_t>(f->height);
  return v;
}

BoardStatus VideoCoder::Encode(uint64_t frame, bool intra, std::vector<CodedPicture>* out) {
  AVFrame* f = m_av->frame;
  f->pts = static_cast<int64_t>(frame);
  f->pict_type = intra || frame % m_av->gopN == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  f->interlaced_frame = m_av->interlaced ? 1 : 0;
  f->top_field_first = m_av->topFieldFirst ? 1 : 0;
  if (avcodec_send_frame(m_av->context, f) < 0) return kBoardErrEncoder;
  return Drain(out);
}

BoardStatus VideoCoder::Flush(std::vector<CodedPicture>* out) {
  if (avcodec_send_frame(m_av->context, nullptr) < 0) return kBoardErrEncoder;
  return Drain(out);
}

BoardStatus VideoCoder::Drain(std::vector<CodedPicture>* out) {
  AVPacket* p = m_av->packet;
  for (;;) {
    const int rc = avcodec_receive_packet(m_av->context, p);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return kBoardOk;
    if (rc < 0) return kBoardErrEncoder;
    CodedPicture picture;
    picture.data.assign(p->data, p->data + p->size);
    picture.display = static_cast<uint64_t>(p->pts);
    for (int i = 0; i + 5 < p->size; ++i) {
      if (p->data[i] != 0 || p->data[i + 1] != 0 || p->data[i + 2] != 1) continue;
      const uint8_t code = p->data[i + 3];
      if (code == 0xB3) picture.sequenceHeader = true;
      if (code == 0xB8) picture.gop = true;
      if (code == 0x00) {
        picture.type = (p->data[i + 5] >> 3) & 7;
        break;
      }
    }
    size_t statsSize = 0;
    if (const uint8_t* stats = av_packet_get_side_data(p, AV_PKT_DATA_QUALITY_STATS, &statsSize);
        stats && statsSize >= 4) {
      const uint32_t quality = stats[0] | stats[1] << 8 | stats[2] << 16 | uint32_t{stats[3]} << 24;
      picture.quantiser = quality / FF_QP2LAMBDA;
    }
    av_packet_unref(p);
    out->push_back(std::move(picture));
  }
}

}  // namespace qv::board
