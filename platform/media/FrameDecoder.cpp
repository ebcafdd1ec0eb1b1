#include "platform/media/FrameDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace qv::media {
namespace {

/// Forward jumps of at most this many frames decode on rather than seek, even past a key frame: the frames in
/// flight in the decoder's threads would be thrown away by a seek.
constexpr int64_t kDecodeOnLimit = 16;

/// Offset of the DIB header in its buffer: puts the rows (40 bytes further on) on a 64-byte boundary.
constexpr size_t kHeaderOffset = 64 - sizeof(BITMAPINFOHEADER);

int SwsColorspace(AVColorSpace space) {
  switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT470BG: case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_BT2020_NCL: case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_DEFAULT;
  }
}

/// The plain format of a full-range ("J") one; any other format is its own.
AVPixelFormat PlainFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

}  // namespace

std::unique_ptr<FrameDecoder> FrameDecoder::Open(std::shared_ptr<const AviFileObject> file, int index,
                                                 const BITMAPINFOHEADER* wanted) {
  if (index < 0 || static_cast<size_t>(index) >= file->Streams().size()) return nullptr;
  const AviStreamFacts& facts = file->Streams()[static_cast<size_t>(index)];
  if (facts.info.fccType != streamtypeVIDEO) return nullptr;
  const int width = facts.info.rcFrame.right - facts.info.rcFrame.left;
  const int height = facts.info.rcFrame.bottom - facts.info.rcFrame.top;
  if (width <= 0 || height <= 0) return nullptr;

  uint16_t bits = facts.codec->bits_per_coded_sample == 32 ? 32 : 24;
  if (wanted) {
    // Uncompressed RGB of the stream's own size, stored bottom-up: what a decompressor of these streams offers.
    if (wanted->biSize < sizeof(BITMAPINFOHEADER) || wanted->biCompression != BI_RGB || wanted->biPlanes != 1 ||
        (wanted->biBitCount != 24 && wanted->biBitCount != 32) || wanted->biWidth != width ||
        wanted->biHeight != height) {
      return nullptr;
    }
    bits = wanted->biBitCount;
  }

  const AVCodec* codec = avcodec_find_decoder(facts.codec->codec_id);
  if (!codec) return nullptr;
  std::unique_ptr<MediaSource> source;
  if (MediaSource::Open(file->Path(), false, &source) != AVIERR_OK) return nullptr;
  source->KeepOnly(index);

  std::unique_ptr<FrameDecoder> d(new FrameDecoder(std::move(file), index, std::move(source)));
  d->m_decoder = avcodec_alloc_context3(codec);
  if (!d->m_decoder || avcodec_parameters_to_context(d->m_decoder, facts.codec.get()) < 0) return nullptr;
  d->m_decoder->pkt_timebase = AVRational{facts.timeBaseNum, facts.timeBaseDen};
  d->m_decoder->thread_count = 0;  // as many as the machine has cores, as ffmpeg decodes
  if (avcodec_open2(d->m_decoder, codec, nullptr) < 0) return nullptr;
  d->m_packet = av_packet_alloc();
  d->m_frame = av_frame_alloc();
  d->m_earlier = av_frame_alloc();
  d->m_ahead = av_frame_alloc();
  if (!d->m_packet || !d->m_frame || !d->m_earlier || !d->m_ahead) return nullptr;

  const uint32_t stride = DibStride(width, bits);
  const size_t image = static_cast<size_t>(stride) * static_cast<size_t>(height);
  d->m_buffer = static_cast<uint8_t*>(av_mallocz(kHeaderOffset + sizeof(BITMAPINFOHEADER) + image + 64));
  if (!d->m_buffer) return nullptr;
  d->m_dib = reinterpret_cast<BITMAPINFOHEADER*>(d->m_buffer + kHeaderOffset);
  d->m_bits = d->m_buffer + kHeaderOffset + sizeof(BITMAPINFOHEADER);
  *d->m_dib = BITMAPINFOHEADER{};
  d->m_dib->biSize = sizeof(BITMAPINFOHEADER);
  d->m_dib->biWidth = width;
  d->m_dib->biHeight = height;
  d->m_dib->biPlanes = 1;
  d->m_dib->biBitCount = bits;
  d->m_dib->biCompression = BI_RGB;
  d->m_dib->biSizeImage = static_cast<uint32_t>(image);
  // 32-bit rows carry B, G, R and an unused byte.
  d->m_pixelFormat = bits == 24 ? AV_PIX_FMT_BGR24
                                : (sws_isSupportedOutput(AV_PIX_FMT_BGR0) ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA);
  d->m_start = facts.info.dwStart;
  d->m_length = facts.info.dwLength;
  d->m_decoded = d->m_start - 1;
  return d;
}

FrameDecoder::FrameDecoder(std::shared_ptr<const AviFileObject> file, int index, std::unique_ptr<MediaSource> source)
    : m_file(std::move(file)), m_index(index), m_source(std::move(source)) {}

FrameDecoder::~FrameDecoder() {
  av_free(m_buffer);
  av_frame_free(&m_ahead);
  av_frame_free(&m_earlier);
  av_frame_free(&m_frame);
  av_packet_free(&m_packet);
  sws_freeContext(m_scaler);
  avcodec_free_context(&m_decoder);
}

const BITMAPINFOHEADER* FrameDecoder::GetFrame(int64_t position) {
  if (position < m_start || position >= m_start + m_length) return nullptr;
  if (position == m_converted) return m_dib;
  m_converted = -1;

  // The frame the decoder gives next: one already taken out and held back, or the one after the last.
  const int64_t next = m_ahead->data[0] ? m_aheadNumber : m_decoded + 1;
  if (m_earlier->data[0] && m_earlierNumber <= position && position < next) {
    // The last picture decoded is this frame's, or shows through the dropped frames after it.
    if (!Convert(m_earlier)) return nullptr;
    m_converted = position;
    return m_dib;
  }
  AVStream* st = m_source->Context()->streams[m_index];
  int entry = av_index_search_timestamp(st, position, AVSEEK_FLAG_BACKWARD);
  int64_t key = entry >= 0 ? avformat_index_get_entry(st, entry)->timestamp : m_start;
  const bool back = position < next;
  const bool farAhead = key > next && position - next >= kDecodeOnLimit;
  if (!back && !farAhead) return DecodeTo(position, nullptr) ? m_dib : nullptr;
  for (;;) {
    if (!Seek(key)) return nullptr;
    bool overshot = false;
    if (DecodeTo(position, &overshot)) return m_dib;
    // The frame is shown before the key frame it follows in the file (pictures stored out of order): start from
    // the key frame before.
    if (!overshot || entry <= 0) return nullptr;
    entry = av_index_search_timestamp(st, key - 1, AVSEEK_FLAG_BACKWARD);
    if (entry < 0) return nullptr;
    key = avformat_index_get_entry(st, entry)->timestamp;
  }
}

bool FrameDecoder::Seek(int64_t position) {
  if (av_seek_frame(m_source->Context(), m_index, position, AVSEEK_FLAG_BACKWARD) < 0) return false;
  avcodec_flush_buffers(m_decoder);
  av_frame_unref(m_earlier);
  av_frame_unref(m_ahead);
  m_decoded = position - 1;
  // From the stream's first key frame, frames follow one another from its start; from another, only their time
  // stamps tell where they are.
  m_numbered = position == m_start;
  m_drained = false;
  return true;
}

int FrameDecoder::NextFrame() {
  for (;;) {
    const int rc = avcodec_receive_frame(m_decoder, m_frame);
    if (rc != AVERROR(EAGAIN)) return rc;
    if (m_drained) return AVERROR_EOF;
    if (m_source->ReadPacket(m_index, m_packet) < 0) {
      // The end of the file (or an unreadable rest): take what the decoder still holds.
      const int sent = avcodec_send_packet(m_decoder, nullptr);
      if (sent < 0) return sent;
      m_drained = true;
      continue;
    }
    // An empty chunk stands for a dropped frame; to the decoder an empty packet would mean the end.
    if (m_packet->size > 0) (void)avcodec_send_packet(m_decoder, m_packet);  // a damaged packet is skipped
    av_packet_unref(m_packet);
  }
}

bool FrameDecoder::DecodeTo(int64_t position, bool* overshot) {
  for (bool first = true;; first = false) {
    int64_t number = 0;
    if (m_ahead->data[0]) {
      av_frame_move_ref(m_frame, m_ahead);
      number = m_aheadNumber;
    } else {
      const int rc = NextFrame();
      if (rc == AVERROR_INVALIDDATA) continue;  // a damaged frame: decode on
      if (rc < 0) {
        // Frames past the last one the decoder gives show the last picture.
        if (rc != AVERROR_EOF || !m_earlier->data[0] || !Convert(m_earlier)) return false;
        m_converted = position;
        return true;
      }
      // An AVI's time stamps count the stored frames; a decoder that puts pictures back into display order
      // stamps each with the time of a packet that many frames later. A frame without a time stamp (the last
      // ones out of such a decoder) follows the one before, when that one's number is known.
      const int64_t stamp = m_frame->best_effort_timestamp;
      const bool known = stamp != AV_NOPTS_VALUE || m_numbered;
      number = stamp != AV_NOPTS_VALUE ? stamp - m_decoder->has_b_frames : m_decoded + 1;
      if (first && overshot && (!known || number > position)) {
        *overshot = true;
        av_frame_unref(m_frame);
        return false;
      }
      m_decoded = number;
      m_numbered = known;
    }
    if (number > position && m_earlier->data[0]) {
      // Past the position without meeting it: the frames between were dropped, and the picture shown for them
      // is the one before. The frame after them waits for its turn.
      av_frame_move_ref(m_ahead, m_frame);
      m_aheadNumber = number;
      if (!Convert(m_earlier)) return false;
      m_converted = position;
      return true;
    }
    av_frame_unref(m_earlier);
    av_frame_move_ref(m_earlier, m_frame);
    m_earlierNumber = number;
    if (number >= position) {
      if (!Convert(m_earlier)) return false;
      m_converted = position;
      return true;
    }
  }
}

bool FrameDecoder::Convert(const AVFrame* frame) {
  // The frame's own range and matrix, as ffmpeg's scale filter takes them. The full-range ("J") formats are the
  // plain ones with full range, which is how the converter takes them anyway (it only complains about the names).
  AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
  bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
  if (const AVPixelFormat plain = PlainFormat(format); plain != format) {
    format = plain;
    fullRange = true;
  }
  // One converter for as long as the frames keep their size and format (the converter's own cache would make a
  // new one whenever the range differs from the format's default, dropping the colour details given to it).
  if (!m_scaler || frame->width != m_sourceWidth || frame->height != m_sourceHeight || format != m_sourceFormat) {
    sws_freeContext(m_scaler);
    m_scaler = sws_getContext(frame->width, frame->height, format, m_dib->biWidth, m_dib->biHeight,
                              static_cast<AVPixelFormat>(m_pixelFormat), SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_scaler) return false;
    m_sourceWidth = frame->width;
    m_sourceHeight = frame->height;
    m_sourceFormat = format;
    m_colorspace = -1;
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  const bool yuv = desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components >= 3;
  if (yuv && (fullRange != m_fullRange || frame->colorspace != m_colorspace)) {
    int* invTable = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(m_scaler, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
      (void)sws_setColorspaceDetails(m_scaler, sws_getCoefficients(SwsColorspace(frame->colorspace)), fullRange,
                                     table, dstRange, brightness, contrast, saturation);
    }
    m_fullRange = fullRange;
    m_colorspace = frame->colorspace;
  }
  // Bottom-up: the first row of the picture goes to the last row of the DIB.
  const int stride = static_cast<int>(DibStride(m_dib->biWidth, m_dib->biBitCount));
  uint8_t* const dst[4] = {m_bits + static_cast<ptrdiff_t>(stride) * (m_dib->biHeight - 1), nullptr, nullptr,
                           nullptr};
  const int dstStride[4] = {-stride, 0, 0, 0};
  return sws_scale(m_scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride) == m_dib->biHeight;
}

}  // namespace qv::media
