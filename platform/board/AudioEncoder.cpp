#include "platform/board/AudioEncoder.h"
#include "platform/board/CodecLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace qv::board {

struct AudioEncoder::Av {
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwrContext* resampler = nullptr;  // from the input's 48 kHz to another rate of the plan
  std::vector<int16_t> resampled;
  int64_t pts = 0;
  ~Av() {
    swr_free(&resampler);
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
};

AudioEncoder::AudioEncoder() = default;
AudioEncoder::~AudioEncoder() = default;

BoardStatus AudioEncoder::Open(const AudioPlan& plan, std::string* why) {
  RouteCodecLogToBoardLog();
  m_plan = plan;
  m_pending.clear();
  // AC-3 primes one block of 256 samples; the Layer II filterbanks delay by 512 - 31 samples.
  m_skip = plan.coder == AudioCoder::kAc3 ? 256 : plan.coder == AudioCoder::kMpeg1 ? 481 : 0;
  if (plan.coder == AudioCoder::kNone) return kBoardOk;
  const auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return kBoardErrEncoder;
  };
  m_av = std::make_unique<Av>();
  if (plan.sampleRate != kInputRate) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&m_av->resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(plan.sampleRate), &stereo,
                            AV_SAMPLE_FMT_S16, kInputRate, 0, nullptr) < 0 ||
        swr_init(m_av->resampler) < 0) {
      return fail("no resampler to " + std::to_string(plan.sampleRate) + " Hz");
    }
  }
  if (plan.coder == AudioCoder::kLpcm) return kBoardOk;
  const bool ac3 = plan.coder == AudioCoder::kAc3;
  const AVCodec* codec = avcodec_find_encoder_by_name(ac3 ? "ac3" : "mp2");
  if (!codec) return fail(ac3 ? "no AC-3 encoder" : "no MPEG-1 audio encoder");
  AVCodecContext* c = m_av->context = avcodec_alloc_context3(codec);
  m_av->frame = av_frame_alloc();
  m_av->packet = av_packet_alloc();
  if (!c || !m_av->frame || !m_av->packet) return fail("out of memory");
  c->sample_rate = static_cast<int>(plan.sampleRate);
  c->sample_fmt = ac3 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&c->ch_layout, static_cast<int>(plan.channels));
  c->bit_rate = plan.bitRate;
  c->time_base = {1, static_cast<int>(plan.sampleRate)};
  if (ac3) {
    void* priv = c->priv_data;
    if (av_opt_set_int(priv, "dialnorm", plan.dialogueNormalisation, 0) < 0 ||
        av_opt_set_int(priv, "copyright", plan.copyright ? 1 : 0, 0) < 0 ||
        av_opt_set_int(priv, "original", plan.original ? 1 : 0, 0) < 0) {
      return fail("an AC-3 option was refused");
    }
  }
  if (avcodec_open2(c, codec, nullptr) < 0) return fail("the audio encoder refused its settings");
  if (c->frame_size != static_cast<int>(plan.samplesPerFrame)) return fail("unexpected audio frame size");
  AVFrame* f = m_av->frame;
  f->format = c->sample_fmt;
  f->nb_samples = c->frame_size;
  if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0) {
    return fail("out of memory");
  }
  return kBoardOk;
}

BoardStatus AudioEncoder::Add(const int16_t* stereo, size_t count, std::vector<uint8_t>* out) {
  if (m_plan.coder == AudioCoder::kNone) return kBoardOk;
  if (m_av && m_av->resampler) {
    // The input's rate becomes the plan's first.
    const int room = swr_get_out_samples(m_av->resampler, static_cast<int>(count));
    m_av->resampled.resize(2 * static_cast<size_t>(std::max(room, 0)));
    auto* dst = reinterpret_cast<uint8_t*>(m_av->resampled.data());
    const auto* src = reinterpret_cast<const uint8_t*>(stereo);
    const int made = swr_convert(m_av->resampler, &dst, room, count ? &src : nullptr, static_cast<int>(count));
    if (made < 0) return kBoardErrEncoder;
    return Code(m_av->resampled.data(), static_cast<size_t>(made), out);
  }
  return Code(stereo, count, out);
}

BoardStatus AudioEncoder::Code(const int16_t* stereo, size_t count, std::vector<uint8_t>* out) {
  switch (m_plan.coder) {
    case AudioCoder::kNone:
      return kBoardOk;
    case AudioCoder::kLpcm: {
      // Big-endian samples, as the host's LPCM packer and WAV writer take them.
      const size_t channels = m_plan.channels;
      const size_t at = out->size();
      out->resize(at + count * channels * 2);
      uint8_t* p = out->data() + at;
      for (size_t i = 0; i < count; ++i) {
        for (size_t ch = 0; ch < channels; ++ch) {
          const auto s = static_cast<uint16_t>(stereo[2 * i + ch]);
          *p++ = static_cast<uint8_t>(s >> 8);
          *p++ = static_cast<uint8_t>(s);
        }
      }
      return kBoardOk;
    }
    case AudioCoder::kAc3:
    case AudioCoder::kMpeg1:
      break;
  }
  const size_t skipped = std::min(count, m_skip);
  m_skip -= skipped;
  stereo += 2 * skipped;
  count -= skipped;
  const size_t frame = m_plan.samplesPerFrame;
  while (count > 0) {
    if (m_pending.empty() && count >= frame) {
      if (const BoardStatus s = CodeFrame(stereo, out); s != kBoardOk) return s;
      stereo += 2 * frame;
      count -= frame;
      continue;
    }
    const size_t take = std::min(count, frame - m_pending.size() / 2);
    m_pending.insert(m_pending.end(), stereo, stereo + 2 * take);
    stereo += 2 * take;
    count -= take;
    if (m_pending.size() / 2 == frame) {
      if (const BoardStatus s = CodeFrame(m_pending.data(), out); s != kBoardOk) return s;
      m_pending.clear();
    }
  }
  return kBoardOk;
}

BoardStatus AudioEncoder::Flush(std::vector<uint8_t>* out) {
  if (!m_av) return kBoardOk;
  if (m_av->resampler) {
    // What the resampler holds back.
    const int room = swr_get_out_samples(m_av->resampler, 0);
    if (room > 0) {
      m_av->resampled.resize(2 * static_cast<size_t>(room));
      auto* dst = reinterpret_cast<uint8_t*>(m_av->resampled.data());
      const int made = swr_convert(m_av->resampler, &dst, room, nullptr, 0);
      if (made > 0) {
        if (const BoardStatus s = Code(m_av->resampled.data(), static_cast<size_t>(made), out); s != kBoardOk) return s;
      }
    }
  }
  if (!m_av->context) return kBoardOk;
  if (!m_pending.empty()) {
    m_pending.resize(2 * size_t{m_plan.samplesPerFrame}, 0);
    if (const BoardStatus s = CodeFrame(m_pending.data(), out); s != kBoardOk) return s;
    m_pending.clear();
  }
  if (avcodec_send_frame(m_av->context, nullptr) < 0) return kBoardErrEncoder;
  return Drain(out);
}

BoardStatus AudioEncoder::CodeFrame(const int16_t* stereo, std::vector<uint8_t>* out) {
  AVFrame* f = m_av->frame;
  if (av_frame_make_writable(f) < 0) return kBoardErrEncoder;
  const int n = f->nb_samples;
  const bool mono = m_plan.channels == 1;
  if (m_plan.coder == AudioCoder::kAc3) {
    for (int ch = 0; ch < (mono ? 1 : 2); ++ch) {
      auto* plane = reinterpret_cast<float*>(f->data[ch]);
      for (int i = 0; i < n; ++i) plane[i] = stereo[2 * i + ch] * (1.0f / 32768.0f);
    }
  } else {
    auto* samples = reinterpret_cast<int16_t*>(f->data[0]);
    if (mono) {
      for (int i = 0; i < n; ++i) samples[i] = stereo[2 * i];
    } else {
      std::copy(stereo, stereo + 2 * n, samples);
    }
  }
  f->pts = m_av->pts;
  m_av->pts += n;
  if (avcodec_send_frame(m_av->context, f) < 0) return kBoardErrEncoder;
  return Drain(out);
}

BoardStatus AudioEncoder::Drain(std::vector<uint8_t>* out) {
  AVPacket* p = m_av->packet;
  for (;;) {
    const int rc = avcodec_receive_packet(m_av->context, p);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return kBoardOk;
    if (rc < 0) return kBoardErrEncoder;
    const size_t at = out->size();
    out->insert(out->end(), p->data, p->data + p->size);
    if (m_plan.coder == AudioCoder::kMpeg1 && p->size >= 4) {
      // The last byte of the frame header: mode, mode extension, copyright, original/copy, emphasis.
      uint8_t& flags = (*out)[at + 3];
      flags = static_cast<uint8_t>(m_plan.mpegMode << 6 | (flags & 0x30) | (m_plan.copyright ? 0x08 : 0) |
                                   (m_plan.original ? 0x04 : 0) | (m_plan.emphasis & 3));
    }
    av_packet_unref(p);
  }
}

}  // namespace qv::board
