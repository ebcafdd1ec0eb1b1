#pragma once
// The encoder settings the firmware reads out of the parameter block (256 words) and the control block (48
// words), word by word and bit by bit as the host packs them. The audio words of the parameter block are read by
// the coder the control block names.

#include <array>
#include <cstdint>

namespace qv::board {

using ParameterBlock = std::array<uint32_t, 256>;
using ControlBlock = std::array<uint32_t, 48>;

struct TimeCode {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t frames = 0;
  bool operator==(const TimeCode&) const = default;
};

enum class AudioCoder : uint8_t { kNone, kLpcm, kAc3, kMpeg1 };

struct VideoSettings {
  // Input and pre-processing (words 24 to 87 carry the input's own 64 settings, kept as they came).
  std::array<uint16_t, 64> input{};
  uint32_t horFilterMode = 0, horResolution = 0;
  bool clipping = false, hhr = false, digitalInput = false;
  uint32_t vppFrameDelay = 0, ntscStartLine = 0;
  bool verticalHalf = false;          // fuwVirResolution non-zero
  bool videoFlag = false;             // fuwVideoFlag bit 0: set for a PAL input
  bool liveEncode = false;            // fuwEncMode bit 0
  bool autoEntryPoint = false, fadeOutDetect = false, adaptiveFilter = false, pulldownDetect = false;
  // Coding.
  uint32_t bitRate = 0;               // bits per second
  bool palType = false;               // fuwType bit 0: 25 frames a second, else 30000/1001
  uint32_t frame = 0;                 // fuwFrame
  bool pullDown = false, vbvLastValue = false, gopEditable = false, wordAlign = false, rateControl = false;
  bool pictureIntOn = false, bottomFieldFirst = false;
  uint32_t aspectRatio = 0;
  bool ignoreVbvBufferError = false, splicing = false, closedGop = false, adaptiveQuantization = false;
  bool alternateScan = false, nonLinearQuantiser = false, loadIntraMatrix = false, loadNonIntraMatrix = false;
  bool pesMode = false, nonDropFrame = false, vbvDelayFFFF = false, noSequenceEnd = false, privateData = false;
  bool userDebug = false, mpeg1 = false, noFieldMc = false;
  int32_t effectiveAreaH = 0, effectiveAreaV = 0;
  uint32_t macroblocksH = 0, macroblocksV = 0;
  uint32_t gopN = 0, gopM = 0;
  bool startWithI = false;
  int32_t sequenceHeaderInterval = 0, aqParam = 0, intraDcPrecision = 0;
  uint32_t vbvSize = 0, vbvInit = 0, vbvLast = 0;
  int32_t qInit = 0;
  uint32_t bitAllocPI = 0, bitAllocBI = 0;
  std::array<uint8_t, 64> intraMatrix{}, nonIntraMatrix{};
  uint32_t swMode = 0, testMode = 0, minQ = 0, editableGopInterval = 0;
  std::array<uint16_t, 12> reserved1{};
  // Multiplex.
  uint32_t inputFieldSize = 0, systemBitRate = 0;
  uint32_t videoPid = 0, audio1Pid = 0, audio2Pid = 0, ccPid = 0, pmtPid = 0, d1Pid = 0, d2Pid = 0, d3Pid = 0;
  uint32_t pesLength = 0, patCycle = 0;
  bool copyright = false, originalOrCopy = false;
  uint32_t pcrInit = 0, audioDtsInit = 0;
  std::array<uint16_t, 2> reserved2{};

  uint32_t Width() const { return macroblocksH * 16; }
  uint32_t Height() const { return macroblocksV * 16; }
};

struct AudioSettings {
  AudioCoder coder = AudioCoder::kNone;
  bool coderWordsZero = true;         // words 88 to 119 all 0: the host set nothing for the coder
  int32_t inputGain = 0;              // the AD gain, -128 to 127
  uint32_t sampleRate = 0;            // the coder's sample-rate code
  uint32_t bitRate = 0;               // AC-3 and MPEG-1 audio: the bit-rate code
  bool autoDetectEmphasis = false;
  // LPCM.
  uint32_t quantization = 0, channelConfig = 0;
  // AC-3.
  uint32_t bitStreamMode = 0, audioCodingMode = 0, centerMixLevel = 0, surroundMixLevel = 0, surroundMode = 0;
  bool lfe = false, dialogNormalizationSet = false;
  uint32_t dialogNormalization = 0;
  // MPEG-1 audio.
  uint32_t codingMode = 0, jointStereoMode = 0, mpegInputGain = 0, emphasis = 0, dynamicRangeMode = 0, vbrMode = 0;
  bool lowpass = false, noCrc = false, privateBit = false;
  // AC-3 and MPEG-1 audio.
  bool copyright = false, original = false;
  uint32_t leftChannel = 0, rightChannel = 0, centreChannel = 0;

  /// Bytes of coded audio a second (LPCM: of samples), 0 for no audio.
  uint32_t BytesPerSecond() const;
};

struct ControlSettings {
  // The start method of a real-time job.
  uint32_t startMethod = 0, tcMode = 0;
  bool nonDropFrame = false;
  TimeCode start, end;
  uint32_t startSample = 0;
  bool offline = false;               // else real time
  bool audio = true, video = true;    // the output holds them
  bool pciBitstream = false, pciRaw = false;
  bool outTcGenerate = false;
  uint32_t outTcMode = 0;
  TimeCode outTimeCode;
  uint32_t burstRead = 0, burstWrite = 0;
  uint32_t outputSelect = 0;          // word 17: 7, or 0 when the video goes to the first target as well
  bool audioOutputQuality = false, audioOutput = false, audioOutputInvalid = false;
  uint32_t audioCoderCode = 0;        // word 33 bits 0-2: 4 LPCM, 0 or 2 AC-3, 1 or 3 MPEG-1 audio
  bool tcOutFromBoard = false;
  uint32_t audioInputType = 0, audioClock = 0, videoInputType = 0;
};

struct EncoderSettings {
  VideoSettings video;
  AudioSettings audio;
  ControlSettings control;

  /// Frames a second as a fraction: 25/1 for the PAL type, else 30000/1001.
  uint32_t FrameRateNumerator() const { return video.palType ? 25 : 30000; }
  uint32_t FrameRateDenominator() const { return video.palType ? 1 : 1001; }
  /// The frame-rate code of an MPEG-2 sequence: 3 (25) or 4 (29.97).
  uint32_t FrameRateCode() const { return video.palType ? 3 : 4; }
};

/// Reads both blocks; an all-zero block reads as the zero settings of its fields.
EncoderSettings DecodeEncoderSettings(const ParameterBlock& parameters, const ControlBlock& controls);

}  // namespace qv::board
