#include "platform/board/CodingPlan.h"

#include <iterator>

namespace qv::board {

namespace {

constexpr uint32_t kAc3Kbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kMpeg1Kbps[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

BoardStatus Refuse(BoardStatus status, const std::string& text, std::string* why) {
  if (why) *why = text;
  return status;
}

// The host packs a matrix two elements to a 16-bit word, the first of the pair in the high byte.
std::array<uint8_t, 64> Unswapped(const std::array<uint8_t, 64>& packed) {
  std::array<uint8_t, 64> raster{};
  for (size_t k = 0; k < 32; ++k) {
    raster[2 * k] = packed[2 * k + 1];
    raster[2 * k + 1] = packed[2 * k];
  }
  return raster;
}

BoardStatus PlanVideo(const VideoSettings& v, VideoPlan* p, std::string* why) {
  constexpr BoardStatus kErr = kBoardErrVideoSetting;
  if (v.mpeg1) return Refuse(kErr, "MPEG-1 video is not coded", why);
  p->rateNum = v.palType ? 25 : 30000;
  p->rateDen = v.palType ? 1 : 1001;
  p->frameRateCode = v.palType ? 3 : 4;
  if (v.macroblocksH != 0 || v.macroblocksV != 0) {
    if (v.macroblocksH == 0 || v.macroblocksH > 45 || v.macroblocksV == 0 || v.macroblocksV > (v.palType ? 36u : 30u)) {
      return Refuse(kErr, "picture of " + std::to_string(v.macroblocksH) + "x" + std::to_string(v.macroblocksV) +
                              " macroblocks", why);
    }
    p->width = v.macroblocksH * 16;
    p->height = v.macroblocksV * 16;
  } else {
    p->width = 720;
    p->height = v.palType ? 576 : 480;
  }
  // Pictures of one field's height are progressive; full-height ones are two fields.
  p->interlaced = p->height > (v.palType ? 288u : 240u);
  p->topFieldFirst = !v.bottomFieldFirst;
  if (v.aspectRatio > 4) return Refuse(kErr, "aspect ratio code " + std::to_string(v.aspectRatio), why);
  p->aspectCode = v.aspectRatio == 0 ? 2 : v.aspectRatio;

  p->bitRate = v.bitRate == 0 ? kDefaultVideoBitRate : v.bitRate;
  if (p->bitRate < kMinVideoBitRate || p->bitRate > kMaxVideoBitRate) {
    return Refuse(kErr, "video bit rate " + std::to_string(p->bitRate), why);
  }
  // A variable rate is sent as the delay 0xFFFF in every picture, the constant one with a real delay.
  p->constantRate = !v.vbvDelayFFFF;
  // A constant rate stuffs every picture up to its share, which must fit the coder's room for a picture.
  const uint64_t macroblocks = uint64_t{p->width / 16} * (p->height / 16);
  if (p->constantRate && uint64_t{p->bitRate} * p->rateDen / p->rateNum / 8 > macroblocks * 1660 + 8000) {
    return Refuse(kErr, "constant video bit rate " + std::to_string(p->bitRate) + " above what a picture of " +
                            std::to_string(macroblocks) + " macroblocks holds", why);
  }
  if (!p->constantRate && p->bitRate > kVariableRatePeak) {
    return Refuse(kErr, "variable video bit rate " + std::to_string(p->bitRate) + " above its peak", why);
  }
  const uint32_t vbvBytes = v.vbvSize == 0 ? kDefaultVbvBytes : v.vbvSize;
  if (vbvBytes > kDefaultVbvBytes || vbvBytes < 16 * 1024) {
    return Refuse(kErr, "VBV buffer of " + std::to_string(vbvBytes) + " bytes", why);
  }
  p->vbvBits = vbvBytes * 8;
  if (v.vbvInit > vbvBytes) return Refuse(kErr, "VBV initial occupancy above the buffer", why);
  p->vbvInitBits = v.vbvInit * 8;

  p->gopN = v.gopN == 0 ? (v.palType ? 12 : 15) : v.gopN;
  p->gopM = v.gopM == 0 ? 3 : v.gopM;
  // The picture header carries the display delay in two bits.
  if (p->gopM > 3) return Refuse(kErr, "reference distance " + std::to_string(p->gopM), why);
  if (p->gopM > p->gopN) {
    return Refuse(kErr, "reference distance " + std::to_string(p->gopM) + " beyond a GOP of " +
                            std::to_string(p->gopN), why);
  }
  p->closedGop = v.closedGop;

  if (v.loadIntraMatrix) {
    const std::array<uint8_t, 64> m = Unswapped(v.intraMatrix);
    for (uint8_t e : m) {
      if (e == 0) return Refuse(kErr, "intra matrix with a 0 element", why);
    }
    if (m[0] != 8) return Refuse(kErr, "intra matrix whose DC element is not 8", why);
    p->intraMatrix = m;
  }
  if (v.loadNonIntraMatrix) {
    const std::array<uint8_t, 64> m = Unswapped(v.nonIntraMatrix);
    for (uint8_t e : m) {
      if (e == 0) return Refuse(kErr, "non-intra matrix with a 0 element", why);
    }
    p->nonIntraMatrix = m;
  }
  if (v.minQ > 31) return Refuse(kErr, "smallest quantiser " + std::to_string(v.minQ), why);
  p->qMin = v.minQ == 0 ? 1 : v.minQ;
  p->nonLinearQuantiser = v.nonLinearQuantiser;
  // libavcodec's non-linear scale goes to code 28 (a scale of 80) at most.
  if (p->nonLinearQuantiser) p->qMax = 28;
  if (p->qMin > p->qMax) return Refuse(kErr, "smallest quantiser " + std::to_string(p->qMin), why);
  p->alternateScan = v.alternateScan;
  if (v.intraDcPrecision != 0 && (v.intraDcPrecision < 8 || v.intraDcPrecision > 10)) {
    return Refuse(kErr, "intra DC precision " + std::to_string(v.intraDcPrecision), why);
  }
  p->intraDcPrecision = v.intraDcPrecision == 0 ? 8 : static_cast<uint32_t>(v.intraDcPrecision);
  // A hint: libavcodec starts no GOP at a scene cut when the GOPs are closed.
  p->sceneChangeDetect = v.autoEntryPoint && !v.closedGop;
  return kBoardOk;
}

BoardStatus PlanAudio(const AudioSettings& given, AudioPlan* p, std::string* why) {
  constexpr BoardStatus kErr = kBoardErrAudioSetting;
  AudioSettings a = given;
  if (a.coderWordsZero) {
    // The host set nothing for the coder: stereo at the board's default rate.
    a.quantization = 1;
    a.channelConfig = 2;
    a.audioCodingMode = 2;
    a.codingMode = 2;
    a.bitRate = a.coder == AudioCoder::kAc3 ? kDefaultAc3BitRateCode : kDefaultMpeg1BitRateIndex;
  }
  p->coder = a.coder;
  // The codes as the host reads them: 0 48 kHz, 2 32 kHz, another 44.1 kHz (AC-3 and MPEG-1 audio have no code 3).
  if (a.coder != AudioCoder::kLpcm && a.sampleRate > 2) {
    return Refuse(kErr, "sample-rate code " + std::to_string(a.sampleRate), why);
  }
  p->sampleRate = a.sampleRate == 0 ? 48000 : a.sampleRate == 2 ? 32000 : 44100;
  switch (a.coder) {
    case AudioCoder::kNone:
      return kBoardOk;
    case AudioCoder::kLpcm:
      if (a.quantization == 0) return Refuse(kErr, "8-bit LPCM", why);
      if (a.quantization > 1) return Refuse(kErr, "LPCM quantisation code " + std::to_string(a.quantization), why);
      p->channels = a.channelConfig <= 1 ? 1 : 2;
      p->samplesPerFrame = 80;
      return kBoardOk;
    case AudioCoder::kAc3:
      if (a.bitRate >= std::size(kAc3Kbps)) return Refuse(kErr, "AC-3 bit-rate code " + std::to_string(a.bitRate), why);
      // 1/0 and 2/0 from the two input channels; 1+1 and the surround modes need channels the input lacks.
      if (a.audioCodingMode != 1 && a.audioCodingMode != 2) {
        return Refuse(kErr, "AC-3 coding mode " + std::to_string(a.audioCodingMode), why);
      }
      if (a.lfe) return Refuse(kErr, "AC-3 with an LFE channel", why);
      p->channels = a.audioCodingMode;
      p->bitRate = kAc3Kbps[a.bitRate] * 1000;
      // Larger frames than 448 kbit/s make do not fit the host's packets.
      if (p->bitRate > 448000) {
        return Refuse(kErr, "AC-3 at " + std::to_string(p->bitRate / 1000) + " kbit/s in " +
                                std::to_string(p->channels) + " channels", why);
      }
      p->samplesPerFrame = 1536;
      p->dialogueNormalisation = a.dialogNormalization == 0 ? -31 : -static_cast<int32_t>(a.dialogNormalization);
      p->copyright = a.copyright;
      p->original = a.original;
      return kBoardOk;
    case AudioCoder::kMpeg1:
      if (a.bitRate == 0 || a.bitRate >= std::size(kMpeg1Kbps)) {
        return Refuse(kErr, "MPEG-1 audio bit-rate index " + std::to_string(a.bitRate), why);
      }
      // Single channel, dual channel or stereo (dual channel codes its two channels as stereo does; only the
      // header says otherwise); joint stereo is not coded.
      if (a.codingMode > 2) return Refuse(kErr, "MPEG-1 audio mode " + std::to_string(a.codingMode), why);
      if (a.codingMode == 2 && a.jointStereoMode == 1) return Refuse(kErr, "MPEG-1 audio joint stereo", why);
      p->channels = a.codingMode == 0 ? 1 : 2;
      p->mpegMode = a.codingMode == 0 ? 3 : a.codingMode == 1 ? 2 : 0;
      p->bitRate = kMpeg1Kbps[a.bitRate] * 1000;
      // Layer II allows only some rates per mode.
      if (p->channels == 1 ? p->bitRate > 192000 : (p->bitRate < 64000 || p->bitRate == 80000)) {
        return Refuse(kErr, "MPEG-1 audio at " + std::to_string(p->bitRate / 1000) + " kbit/s in " +
                                std::to_string(p->channels) + " channels", why);
      }
      if (a.emphasis == 2) return Refuse(kErr, "MPEG-1 audio emphasis code 2", why);
      p->samplesPerFrame = 1152;
      p->emphasis = a.emphasis;
      p->copyright = a.copyright;
      p->original = a.original;
      return kBoardOk;
  }
  return kBoardOk;
}

}  // namespace

uint32_t Ac3KbitPerSecond(uint32_t code) { return code < std::size(kAc3Kbps) ? kAc3Kbps[code] : 0; }
uint32_t Mpeg1KbitPerSecond(uint32_t index) { return index < std::size(kMpeg1Kbps) ? kMpeg1Kbps[index] : 0; }

BoardStatus PlanCoding(const EncoderSettings& settings, CodingPlan* plan, std::string* why) {
  CodingPlan p;
  p.video = settings.control.video;
  p.audio = settings.control.audio && settings.audio.coder != AudioCoder::kNone;
  // The picture plan also paces an encode without video.
  if (const BoardStatus status = PlanVideo(settings.video, &p.picture, why); status != kBoardOk && p.video) {
    return status;
  }
  if (p.audio) {
    if (const BoardStatus status = PlanAudio(settings.audio, &p.sound, why); status != kBoardOk) return status;
  }
  *plan = p;
  return kBoardOk;
}

}  // namespace qv::board
