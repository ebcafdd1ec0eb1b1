/*
 * Turns the two word arrays the host sends into named encoder settings, and derives the coded
 * audio byte rate from them. DecodeEncoderSettings runs the control decoder first, because CoderOf
 * needs its result to choose how DecodeAudio reads the audio words. The small helpers at the top
 * cut bit fields, signed halves and joined pairs out of the words. Nothing here rejects a value or
 * keeps state: codes are stored as sent, and judging them is left to the users of the settings.
 */
#include "platform/board/EncoderSettings.h"

#include <algorithm>
#include <iterator>

namespace qv::board {

namespace {

// The width must stay below 32, since shifting a 32-bit one by 32 is undefined. Bits(0x16, 2, 2)
// shifts to 5 and masks with 3, giving 1.
uint32_t Bits(uint32_t word, unsigned first, unsigned width) { return (word >> first) & ((1u << width) - 1); }
bool Bit(uint32_t word, unsigned bit) { return ((word >> bit) & 1) != 0; }
// Drops the upper half and then sign-extends, so 0xFFFF gives -1 and 0x8000 gives -32768.
int32_t Signed16(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
// A 32-bit value sent as its low half in one word and its high half in the next.
uint32_t Joined(const ParameterBlock& p, size_t low) { return (p[low] & 0xFFFF) | (p[low + 1] & 0xFFFF) << 16; }

// Takes four consecutive words, one per component, keeping the low byte of each. No range is
// checked, so an hour of 99 passes through.
TimeCode TimeCodeAt(const ControlBlock& c, size_t first) {
  return {static_cast<uint8_t>(c[first]), static_cast<uint8_t>(c[first + 1]), static_cast<uint8_t>(c[first + 2]),
          static_cast<uint8_t>(c[first + 3])};
}

// Word positions and bit offsets are the host's packing, so a field moved here reads another
// setting without any error. A Joined value takes two words, which is why the index after one
// advances by 2.
void DecodeVideo(const ParameterBlock& p, VideoSettings& v) {
  for (size_t i = 0; i < v.input.size(); ++i) v.input[i] = static_cast<uint16_t>(p[24 + i]);
  v.horFilterMode = Bits(p[120], 0, 2);
  v.horResolution = Bits(p[120], 2, 2);
  v.clipping = Bit(p[120], 4);
  v.hhr = Bit(p[120], 5);
  v.digitalInput = Bit(p[120], 6);
  v.vppFrameDelay = Bits(p[121], 0, 5);
  v.ntscStartLine = Bits(p[121], 5, 2);
  v.verticalHalf = Bit(p[121], 7);
  v.videoFlag = Bit(p[122], 0);
  v.liveEncode = Bit(p[122], 1);
  v.autoEntryPoint = Bit(p[123], 0);
  v.fadeOutDetect = Bit(p[123], 1);
  v.adaptiveFilter = Bit(p[123], 2);
  v.pulldownDetect = Bit(p[123], 3);
  v.bitRate = Joined(p, 124);
  v.palType = Bit(p[126], 0);
  v.frame = Bits(p[126], 1, 2);
  v.pullDown = Bit(p[127], 0);
  v.vbvLastValue = Bit(p[127], 1);
  v.gopEditable = Bit(p[127], 2);
  v.wordAlign = Bit(p[127], 3);
  v.rateControl = Bit(p[127], 4);
  v.pictureIntOn = Bit(p[127], 5);
  v.bottomFieldFirst = Bit(p[127], 6);
  v.aspectRatio = p[128] & 0xFFFF;
  const uint32_t flags = p[129];
  v.ignoreVbvBufferError = Bit(flags, 0);
  v.splicing = Bit(flags, 1);
  v.closedGop = Bit(flags, 2);
  v.adaptiveQuantization = Bit(flags, 3);
  v.alternateScan = Bit(flags, 4);
  v.nonLinearQuantiser = Bit(flags, 5);
  v.loadIntraMatrix = Bit(flags, 6);
  v.loadNonIntraMatrix = Bit(flags, 7);
  v.pesMode = Bit(flags, 8);
  v.nonDropFrame = Bit(flags, 9);
  v.vbvDelayFFFF = Bit(flags, 10);
  v.noSequenceEnd = Bit(flags, 11);
  v.privateData = Bit(flags, 12);
  v.userDebug = Bit(flags, 13);
  v.mpeg1 = Bit(flags, 14);
  v.noFieldMc = Bit(flags, 15);
  v.effectiveAreaH = Signed16(p[130]);
  v.effectiveAreaV = Signed16(p[131]);
  v.macroblocksH = Bits(p[132], 0, 8);
  v.macroblocksV = Bits(p[132], 8, 8);
  // One word holds three fields: 0x830F gives gopN 15, gopM 3 and startWithI true. gopM is only 7
  // bits wide because bit 15 is the flag.
  v.gopN = Bits(p[133], 0, 8);
  v.gopM = Bits(p[133], 8, 7);
  v.startWithI = Bit(p[133], 15);
  v.sequenceHeaderInterval = Signed16(p[134]);
  v.aqParam = Signed16(p[135]);
  v.intraDcPrecision = Signed16(p[136]);
  v.vbvSize = Joined(p, 137);
  v.vbvInit = Joined(p, 139);
  v.vbvLast = Joined(p, 141);
  v.qInit = Signed16(p[143]);
  v.bitAllocPI = Bits(p[144], 0, 8);
  v.bitAllocBI = Bits(p[144], 8, 8);
  // Each word carries two matrix entries, the lower byte first, so 32 words fill 64 entries. The
  // intra matrix takes words 145 to 176 and the other 177 to 208; both are read whatever the load
  // flags say.
  for (size_t i = 0; i < 32; ++i) {
    v.intraMatrix[2 * i] = static_cast<uint8_t>(p[145 + i]);
    v.intraMatrix[2 * i + 1] = static_cast<uint8_t>(p[145 + i] >> 8);
    v.nonIntraMatrix[2 * i] = static_cast<uint8_t>(p[177 + i]);
    v.nonIntraMatrix[2 * i + 1] = static_cast<uint8_t>(p[177 + i] >> 8);
  }
  v.swMode = p[209] & 0xFFFF;
  v.testMode = p[210] & 0xFFFF;
  v.minQ = p[211] & 0xFFFF;
  v.editableGopInterval = p[212] & 0xFFFF;
  for (size_t i = 0; i < v.reserved1.size(); ++i) v.reserved1[i] = static_cast<uint16_t>(p[213 + i]);
  v.inputFieldSize = Joined(p, 225);
  v.systemBitRate = Joined(p, 227);
  v.videoPid = Joined(p, 229);
  v.audio1Pid = Joined(p, 231);
  v.audio2Pid = Joined(p, 233);
  v.ccPid = Joined(p, 235);
  v.pmtPid = Joined(p, 237);
  v.d1Pid = Joined(p, 239);
  v.d2Pid = Joined(p, 241);
  v.d3Pid = Joined(p, 243);
  v.pesLength = Joined(p, 245);
  v.patCycle = Joined(p, 247);
  v.copyright = Bit(p[249], 0);
  v.originalOrCopy = Bit(p[249], 1);
  v.pcrInit = Joined(p, 250);
  v.audioDtsInit = Joined(p, 252);
  v.reserved2 = {static_cast<uint16_t>(p[254]), static_cast<uint16_t>(p[255])};
}

// The same words mean different things to different coders: word 89 starts with a 3-bit mode for
// AC-3 but a 5-bit one for MPEG-1. Fields the chosen coder does not use keep their defaults.
void DecodeAudio(const ParameterBlock& p, AudioCoder coder, AudioSettings& a) {
  a.coder = coder;
  a.inputGain = static_cast<int8_t>(p[17] & 0xFF);
  // The end is exclusive, so words 88 to 119 are tested. This is done before the switch and so
  // holds for LPCM and for no coder too.
  a.coderWordsZero = std::all_of(p.begin() + 88, p.begin() + 120, [](uint32_t word) { return word == 0; });
  switch (coder) {
    case AudioCoder::kNone:
      break;
    case AudioCoder::kLpcm:
      a.sampleRate = Bits(p[104], 0, 4);
      a.quantization = Bits(p[104], 4, 2);
      a.channelConfig = Bits(p[105], 0, 3);
      break;
    case AudioCoder::kAc3:
      a.sampleRate = Bits(p[88], 0, 2);
      a.bitRate = Bits(p[88], 2, 5);
      a.autoDetectEmphasis = Bit(p[88], 7);
      a.bitStreamMode = Bits(p[89], 0, 3);
      a.audioCodingMode = Bits(p[89], 3, 3);
      a.centerMixLevel = Bits(p[89], 6, 2);
      a.surroundMixLevel = Bits(p[90], 0, 2);
      a.surroundMode = Bits(p[90], 2, 2);
      a.lfe = Bit(p[90], 4);
      a.copyright = Bit(p[90], 5);
      a.original = Bit(p[90], 6);
      a.dialogNormalization = Bits(p[94], 0, 5);
      // Zero counts as not set, so a user of the settings can tell it from a level the host chose.
      a.dialogNormalizationSet = a.dialogNormalization != 0;
      a.leftChannel = Bits(p[101], 0, 3);
      a.rightChannel = Bits(p[101], 3, 3);
      a.centreChannel = Bits(p[102], 0, 3);
      break;
    case AudioCoder::kMpeg1:
      a.sampleRate = Bits(p[88], 0, 2);
      a.bitRate = Bits(p[88], 2, 5);
      a.autoDetectEmphasis = Bit(p[88], 7);
      a.codingMode = Bits(p[89], 0, 5);
      a.jointStereoMode = Bits(p[90], 2, 2);
      a.lowpass = Bit(p[91], 1);
      a.mpegInputGain = Bits(p[91], 4, 4);
      a.noCrc = Bit(p[92], 0);
      a.privateBit = Bit(p[92], 1);
      a.copyright = Bit(p[92], 2);
      a.original = Bit(p[92], 3);
      a.emphasis = Bits(p[92], 4, 2);
      a.dynamicRangeMode = Bits(p[93], 0, 3);
      a.vbrMode = Bits(p[93], 3, 2);
      a.leftChannel = Bits(p[101], 0, 3);
      a.rightChannel = Bits(p[101], 3, 3);
      a.centreChannel = Bits(p[102], 0, 3);
      break;
  }
}

void DecodeControls(const ControlBlock& c, ControlSettings& s) {
  s.startMethod = Bits(c[0], 0, 2);
  s.tcMode = Bits(c[0], 2, 4);
  s.nonDropFrame = Bit(c[0], 7);
  // The start time code fills words 2 to 5, the start sample word 6, and the end time code words 7
  // to 10.
  s.start = TimeCodeAt(c, 2);
  s.startSample = c[6];
  s.end = TimeCodeAt(c, 7);
  s.offline = Bit(c[1], 0);
  // These two bits are inverted: a set bit leaves the stream out. An all-zero control block
  // therefore asks for both audio and video, in real time, with AC-3 as the coder.
  s.audio = !Bit(c[1], 2);
  s.video = !Bit(c[1], 3);
  s.pciBitstream = Bit(c[1], 4);
  s.pciRaw = Bit(c[1], 5);
  s.outTcGenerate = Bit(c[11], 0);
  s.outTcMode = Bits(c[11], 1, 4);
  s.outTimeCode = TimeCodeAt(c, 12);
  s.burstRead = Bits(c[16], 0, 8);
  s.burstWrite = Bits(c[16], 8, 8);
  s.outputSelect = c[17];
  s.audioOutputQuality = Bit(c[32], 0);
  s.audioOutput = Bit(c[32], 1);
  s.audioOutputInvalid = Bit(c[32], 2);
  s.audioCoderCode = Bits(c[33], 0, 3);
  s.tcOutFromBoard = Bit(c[33], 3);
  s.audioInputType = Bits(c[34], 0, 2);
  s.audioClock = Bits(c[34], 2, 3);
  s.videoInputType = Bits(c[40], 0, 2);
}

// The coder of word 33, as the host reads it back: 4 LPCM, 0 or 2 AC-3, 1 or 3 MPEG-1 audio; 5 to 7 name none.
AudioCoder CoderOf(const ControlSettings& s) {
  // The audio switch outranks the coder code, which is 0 when unset and would otherwise select
  // AC-3.
  if (!s.audio) return AudioCoder::kNone;
  switch (s.audioCoderCode) {
    case 0:
    case 2:
      return AudioCoder::kAc3;
    case 1:
    case 3:
      return AudioCoder::kMpeg1;
    case 4:
      return AudioCoder::kLpcm;
    default:
      return AudioCoder::kNone;
  }
}

}  // namespace

// Works from the stored codes on each call, so it follows a bitRate changed after decoding, as
// Firmware::RealParameters does.
uint32_t AudioSettings::BytesPerSecond() const {
  // Bit rates of the codes: AC-3's frame size codes halved, MPEG-1 Layer II's bit-rate index.
  static constexpr uint32_t kAc3Kbps[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
  // The leading 0 only keeps the codes aligned with their indexes; the lookup below never returns
  // it.
  static constexpr uint32_t kMpeg1Kbps[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  switch (coder) {
    case AudioCoder::kNone:
      return 0;
    case AudioCoder::kLpcm: {
      // As the manager's simulated board reckons LPCM: 16 bits a sample for a quantisation code above 0, else 8.
      const uint32_t rate = sampleRate == 0 ? 48000 : sampleRate == 2 ? 32000 : 44100;
      const uint32_t bits = quantization > 0 ? 16 : 8;
      const uint32_t channels = (channelConfig == 0 || channelConfig == 1) ? 1 : 2;
      // The largest case, 48000 * 16 * 2, is 1536000 bits, well within 32 bits, and gives 192000
      // bytes.
      return rate * bits * channels / 8;
    }
    case AudioCoder::kAc3:
      // Code 8 is 128 kbit/s, or 16000 bytes. A code past the table falls back to its first entry,
      // 4000 bytes; the check matters because RealParameters stores a whole host word here, not
      // just five bits.
      return (bitRate < std::size(kAc3Kbps) ? kAc3Kbps[bitRate] : kAc3Kbps[0]) * 1000 / 8;
    case AudioCoder::kMpeg1:
      // Code 0 and codes from 15 up count as 192 kbit/s, or 24000 bytes.
      return (bitRate > 0 && bitRate < std::size(kMpeg1Kbps) ? kMpeg1Kbps[bitRate] : 192) * 1000 / 8;
  }
  // Reached only if coder holds a value outside its enumerators.
  return 0;
}

// Starts from default settings, and the controls must be decoded before the audio: CoderOf on
// undecoded controls would name AC-3 whatever the host chose.
EncoderSettings DecodeEncoderSettings(const ParameterBlock& parameters, const ControlBlock& controls) {
  EncoderSettings settings;
  DecodeControls(controls, settings.control);
  DecodeVideo(parameters, settings.video);
  DecodeAudio(parameters, CoderOf(settings.control), settings.audio);
  return settings;
}

}  // namespace qv::board
