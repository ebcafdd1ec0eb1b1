#include "platform/media/AviFileObject.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cstring>

#include "platform/media/MediaSource.h"

namespace qv::media {
namespace {

void CopyText(char (&to)[64], const char* from) {
  std::memset(to, 0, sizeof to);
  if (from) std::strncpy(to, from, sizeof to - 1);
}

/// PCM whose packets carry the interleaved samples themselves, so that a sample position is a byte offset.
bool IsInterleavedPcm(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_PCM_U8: case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE: case AV_CODEC_ID_PCM_U16LE: case AV_CODEC_ID_PCM_U16BE:
    case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE: case AV_CODEC_ID_PCM_U24LE: case AV_CODEC_ID_PCM_U24BE:
    case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_S32BE: case AV_CODEC_ID_PCM_U32LE: case AV_CODEC_ID_PCM_U32BE:
    case AV_CODEC_ID_PCM_S64LE: case AV_CODEC_ID_PCM_S64BE:
    case AV_CODEC_ID_PCM_F16LE: case AV_CODEC_ID_PCM_F24LE:
    case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F32BE: case AV_CODEC_ID_PCM_F64LE: case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_ALAW: case AV_CODEC_ID_PCM_MULAW:
      return true;
    default:
      return false;
  }
}

/// The stream's own tag: the AVI/WAV format tag or compression FOURCC, else the one RIFF files use for the codec.
uint32_t CodecTag(const AVCodecParameters* par) {
  if (par->codec_tag) return par->codec_tag;
  const AVCodecTag* const audio[] = {avformat_get_riff_audio_tags(), nullptr};
  const AVCodecTag* const video[] = {avformat_get_riff_video_tags(), nullptr};
  return av_codec_get_tag(par->codec_type == AVMEDIA_TYPE_AUDIO ? audio : video, par->codec_id);
}

std::vector<uint8_t> VideoFormat(const AVCodecParameters* par, uint32_t tag) {
  const size_t extra = par->extradata ? static_cast<size_t>(par->extradata_size) : 0;
  std::vector<uint8_t> format(sizeof(BITMAPINFOHEADER) + extra);
  BITMAPINFOHEADER bih{};
  bih.biSize = static_cast<uint32_t>(format.size());
  bih.biWidth = par->width;
  bih.biHeight = par->height;
  bih.biPlanes = 1;
  bih.biBitCount = static_cast<uint16_t>(par->bits_per_coded_sample);
  bih.biCompression = tag;
  bih.biSizeImage = DibStride(par->width, bih.biBitCount) * static_cast<uint32_t>(par->height);
  std::memcpy(format.data(), &bih, sizeof bih);
  if (extra) std::memcpy(format.data() + sizeof bih, par->extradata, extra);
  return format;
}

std::vector<uint8_t> AudioFormat(const AVCodecParameters* par, uint16_t tag) {
  const size_t extra = par->extradata ? static_cast<size_t>(par->extradata_size) : 0;
  WAVEFORMATEX wfx{};
  wfx.wFormatTag = tag;
  wfx.nChannels = static_cast<uint16_t>(par->ch_layout.nb_channels);
  wfx.nSamplesPerSec = static_cast<uint32_t>(par->sample_rate);
  wfx.nAvgBytesPerSec = static_cast<uint32_t>(par->bit_rate / 8);
  wfx.nBlockAlign = static_cast<uint16_t>(par->block_align);
  wfx.wBitsPerSample = static_cast<uint16_t>(par->bits_per_coded_sample);
  wfx.cbSize = static_cast<uint16_t>(extra);
  // Plain PCM has no codec data and is stored without the size word, as a PCMWAVEFORMAT.
  const size_t head = tag == WAVE_FORMAT_PCM && extra == 0 ? sizeof(PCMWAVEFORMAT) : sizeof(WAVEFORMATEX);
  std::vector<uint8_t> format(head + extra);
  std::memcpy(format.data(), &wfx, head);
  if (extra) std::memcpy(format.data() + head, par->extradata, extra);
  return format;
}

/// Frames of a video stream: its index counts them (an AVI's time stamps count frames, also across the empty
/// chunks of dropped frames, which have no index entry); without an index, the header's count.
void VideoLength(AVStream* st, AVISTREAMINFOA* info) {
  const int entries = avformat_index_get_entries_count(st);
  if (entries > 0) {
    const int64_t first = avformat_index_get_entry(st, 0)->timestamp;
    const int64_t last = avformat_index_get_entry(st, entries - 1)->timestamp;
    info->dwStart = static_cast<uint32_t>(std::max<int64_t>(0, first));
    info->dwLength = static_cast<uint32_t>(last + 1 - info->dwStart);
  } else if (st->nb_frames > 0) {
    info->dwLength = static_cast<uint32_t>(st->nb_frames);
  } else if (st->duration > 0) {
    info->dwLength = static_cast<uint32_t>(st->duration);
  }
}

/// Sample frames of a PCM stream: in an AVI the bytes its index lists (the header's count when there is none);
/// a WAV file has no index, and its duration is the data chunk's size in samples.
uint32_t PcmLength(AVStream* st, int blockAlign) {
  int64_t bytes = 0;
  const int entries = avformat_index_get_entries_count(st);
  for (int i = 0; i < entries; ++i) bytes += avformat_index_get_entry(st, i)->size;
  if (bytes > 0) return static_cast<uint32_t>(bytes / blockAlign);
  if (st->nb_frames > 0) return static_cast<uint32_t>(st->nb_frames);
  if (st->duration > 0) {
    return static_cast<uint32_t>(av_rescale_q(st->duration, st->time_base, AVRational{1, st->codecpar->sample_rate}));
  }
  return 0;
}

struct ParametersDeleter {
  void operator()(const AVCodecParameters* par) const {
    AVCodecParameters* p = const_cast<AVCodecParameters*>(par);
    avcodec_parameters_free(&p);
  }
};

}  // namespace

HRESULT AviFileObject::Open(const std::string& nativePath, std::shared_ptr<const AviFileObject>* out) {
  out->reset();
  std::unique_ptr<MediaSource> source;
  if (HRESULT rc = MediaSource::Open(nativePath, true, &source); rc != AVIERR_OK) return rc;
  AVFormatContext* ctx = source->Context();

  auto file = std::make_shared<AviFileObject>();
  file->m_path = nativePath;
  AVIFILEINFOA& fi = file->m_info;
  fi.dwStreams = ctx->nb_streams;
  fi.dwCaps = AVIFILECAPS_CANREAD;
  fi.dwMaxBytesPerSec = ctx->bit_rate > 0 ? static_cast<uint32_t>(ctx->bit_rate / 8) : 0;
  CopyText(fi.szFileType, ctx->iformat->long_name);

  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    const AVCodecParameters* par = st->codecpar;
    AviStreamFacts facts;
    AVCodecParameters* copy = avcodec_parameters_alloc();
    if (!copy || avcodec_parameters_copy(copy, par) < 0) {
      avcodec_parameters_free(&copy);
      return AVIERR_MEMORY;
    }
    facts.codec = std::shared_ptr<const AVCodecParameters>(copy, ParametersDeleter());
    facts.timeBaseNum = st->time_base.num;
    facts.timeBaseDen = st->time_base.den;
    AVISTREAMINFOA& si = facts.info;
    si.dwQuality = 0xFFFFFFFF;  // the default quality
    const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0);
    CopyText(si.szName, title ? title->value : nullptr);
    const uint32_t tag = CodecTag(par);
    if (avformat_index_get_entries_count(st) > 0) fi.dwFlags |= AVIFILEINFO_HASINDEX;

    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        si.fccType = streamtypeVIDEO;
        si.fccHandler = tag;
        // An AVI's video time base is the stream's scale / rate: one tick a frame.
        si.dwScale = static_cast<uint32_t>(st->time_base.num);
        si.dwRate = static_cast<uint32_t>(st->time_base.den);
        si.rcFrame = RECT{0, 0, par->width, par->height};
        VideoLength(st, &si);
        facts.format = VideoFormat(par, tag);
        if (fi.dwWidth == 0 && fi.dwHeight == 0) {
          fi.dwWidth = static_cast<uint32_t>(par->width);
          fi.dwHeight = static_cast<uint32_t>(par->height);
          fi.dwScale = si.dwScale;
          fi.dwRate = si.dwRate;
          fi.dwLength = si.dwLength;
        }
        break;
      case AVMEDIA_TYPE_AUDIO:
        si.fccType = streamtypeAUDIO;
        facts.interleavedPcm = IsInterleavedPcm(par->codec_id) && par->block_align > 0;
        if (facts.interleavedPcm) {
          // A sample is one frame of all channels: block-align bytes, rate / scale of them a second.
          si.dwScale = static_cast<uint32_t>(par->block_align);
          si.dwRate = static_cast<uint32_t>(par->block_align) * static_cast<uint32_t>(par->sample_rate);
          si.dwSampleSize = static_cast<uint32_t>(par->block_align);
          si.dwLength = PcmLength(st, par->block_align);
        } else {
          si.dwScale = static_cast<uint32_t>(st->time_base.num);
          si.dwRate = static_cast<uint32_t>(st->time_base.den);
          si.dwLength = st->duration > 0 ? static_cast<uint32_t>(st->duration) : 0;
        }
        facts.format = AudioFormat(par, static_cast<uint16_t>(tag));
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        si.fccType = streamtypeTEXT;
        break;
      default:
        si.fccType = streamtypeDATA;
        break;
    }
    file->m_streams.push_back(std::move(facts));
  }
  if (fi.dwRate == 0 && !file->m_streams.empty()) {
    fi.dwScale = file->m_streams[0].info.dwScale;
    fi.dwRate = file->m_streams[0].info.dwRate;
    fi.dwLength = file->m_streams[0].info.dwLength;
  }
  *out = std::move(file);
  return AVIERR_OK;
}

}  // namespace qv::media
