/*
 * Translates the manager's job records to and from the blocks of 32-bit words that the board
 * exchanges: parameters, controls and entry points. Most parameter fields are described once in
 * X-macro tables, which are expanded with a packing or an unpacking macro, so both directions
 * share one layout. The parameter and control builders fill a zeroed local block and copy it out
 * at the end, which leaves the caller's block alone on failure. Order matters when reading back:
 * FromParameters picks the audio record by the descriptor's output format, which FromControls
 * writes, so that format must be set first.
 */
#include "manager/BoardBlocks.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "manager/EntryPointRegistry.h"
#include "stream/log/CLogObject.h"

namespace qv::manager {
namespace {

// How a record field sits in the block's words.
enum class How : uint8_t {
  kBits,      // the low `width` bits of the value at `shift`
  kFlag,      // one bit at `shift`: 1 when the value is non-zero
  kSigned16,  // a 16-bit value alone in its word, sign-extended
  kSplit32,   // a 32-bit value: low 16 bits in `word`, high 16 bits in `word` + 1
};

// A 32-bit shift of a 32-bit value is undefined in C++, so full width gets its own case. Width 5
// gives 0x1F.
constexpr uint32_t Mask(unsigned width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// Writes one field into the block. kBits and kFlag OR into the word so that neighbours survive,
// which means the word must start at zero. kSigned16 and kSplit32 assign whole words and ignore
// `shift` and `width`, so nothing else may share their words.
template <typename T>
void Pack(uint32_t* w, unsigned word, unsigned shift, unsigned width, How how, T value) {
  const auto raw = static_cast<uint32_t>(value);  // signed fields sign-extend first, then get masked
  switch (how) {
    case How::kBits:
      // Masking before the shift keeps an oversized value out of its neighbours: 5 in a 2-bit
      // field at shift 2 becomes 1, stored as 0x4.
      w[word] |= (raw & Mask(width)) << shift;
      break;
    case How::kFlag:
      // The value is tested, not masked, so a flag of 2 still sets the bit; a 1-bit kBits field
      // would store 0 for it.
      w[word] |= (value != 0 ? 1u : 0u) << shift;
      break;
    case How::kSigned16:
      // The sign fills the upper half of the word: -5 is stored as 0xFFFFFFFB.
      w[word] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
      break;
    case How::kSplit32:
      // 6,000,000 is 0x005B8D80, so `word` gets 0x8D80 and the next word 0x005B. The field takes
      // up two words, and the table must leave the second one free.
      w[word] = raw & 0xFFFF;
      w[word + 1] = raw >> 16;
      break;
  }
}

// Reads one field back, as the counterpart of Pack. A flag is read like a bit field, so its table
// row needs width 1, and it comes back as 0 or 1 whatever non-zero value was packed.
template <typename T>
T Unpack(const uint32_t* w, unsigned word, unsigned shift, unsigned width, How how) {
  switch (how) {
    case How::kBits:
    case How::kFlag:
      return static_cast<T>((w[word] >> shift) & Mask(width));
    case How::kSigned16:
      // Only the low 16 bits count; the sign is rebuilt from bit 15, so 0xFFFFFFFB and 0x0000FFFB
      // both give -5.
      return static_cast<T>(static_cast<int16_t>(w[word] & 0xFFFF));
    case How::kSplit32:
      // Each half is masked to 16 bits, so anything above bit 15 in either word is ignored.
      return static_cast<T>((w[word] & 0xFFFF) | (w[word + 1] & 0xFFFF) << 16);
  }
  // Not reached for the four kinds above.
  return T{};
}

// The field tables, word by word. Each X(word, shift, width, field, how) names one field of the record `rec`.

#define QV_VIDEO_FIELDS(X)                          \
  X(120, 0, 2, fuwHorFilterMode, kBits)             \
  X(120, 2, 2, fuwHorResolution, kBits)             \
  X(120, 4, 1, isClipping, kFlag)                   \
  X(120, 5, 1, isHHR, kFlag)                        \
  X(120, 6, 1, isDigitalVideoInput, kBits)          \
  X(121, 0, 5, uwVPPFrameDelay, kBits)              \
  X(121, 5, 2, fuwNTSCStartLine, kBits)             \
  X(121, 7, 1, fuwVirResolution, kFlag)             \
  X(122, 0, 1, fuwVideoFlag, kBits)                 \
  X(122, 1, 1, fuwEncMode, kBits)                   \
  X(123, 0, 1, isAutoEntryPoint, kFlag)             \
  X(123, 1, 1, isFadeOutDetect, kFlag)              \
  X(123, 2, 1, isAdaptiveFilter, kFlag)             \
  X(123, 3, 1, is32PulldownDetect, kFlag)           \
  X(124, 0, 32, udwBitRate, kSplit32)               \
  X(126, 0, 1, fuwType, kBits)                      \
  X(126, 1, 2, fuwFrame, kBits)                     \
  X(127, 0, 1, isPullDown, kFlag)                   \
  X(127, 1, 1, isVBVLastValue, kFlag)               \
  X(127, 2, 1, isGOPEditable, kFlag)                \
  X(127, 3, 1, isWordAlign, kFlag)                  \
  X(127, 4, 1, isRateControl, kFlag)                \
  X(127, 5, 1, isPictureIntOn, kFlag)               \
  X(127, 6, 1, isBottomFieldFirst, kFlag)           \
  X(128, 0, 16, fuwAspectRatio, kBits)              \
  X(129, 0, 1, isIgnoreVBVBufErr, kFlag)            \
  X(129, 1, 1, isSplicingMode, kFlag)               \
  X(129, 2, 1, isClosedGOP, kFlag)                  \
  X(129, 3, 1, isAdaptiveQuantization, kFlag)       \
  X(129, 4, 1, fuwScanType, kFlag)                  \
  X(129, 5, 1, isQCodeNonLinear, kFlag)             \
  X(129, 6, 1, isNonDefaultIntraQMat, kFlag)        \
  X(129, 7, 1, isNonDefaultNIntraQMat, kFlag)       \
  X(129, 8, 1, isPESMode, kFlag)                    \
  X(129, 9, 1, isNonDropFrameMode, kFlag)           \
  X(129, 10, 1, isVBVDelayFFFFMode, kFlag)          \
  X(129, 11, 1, isNoSequenceEndMode, kFlag)         \
  X(129, 12, 1, isPrivateDataMode, kFlag)           \
  X(129, 13, 1, isUserDebugMode, kFlag)             \
  X(129, 14, 1, isMPEG1Mode, kFlag)                 \
  X(129, 15, 1, isNoFieldMC, kFlag)                 \
  X(130, 0, 16, wEffectiveAreaH, kSigned16)         \
  X(131, 0, 16, wEffectiveAreaV, kSigned16)         \
  X(132, 0, 8, wNumOfMBH, kBits)                    \
  X(132, 8, 8, wNumOfMBV, kBits)                    \
  X(133, 0, 8, wNumOfN, kBits)                      \
  X(133, 8, 7, wNumOfM, kBits)                      \
  X(133, 15, 1, isStartWithI, kFlag)                \
  X(134, 0, 16, wSequenceHeaderInterval, kSigned16) \
  X(135, 0, 16, wAQParam, kSigned16)                \
  X(136, 0, 16, wIntraDCPrec, kSigned16)            \
  X(137, 0, 32, udwVBVSize, kSplit32)               \
  X(139, 0, 32, udwVBVInit, kSplit32)               \
  X(141, 0, 32, udwVBVLast, kSplit32)               \
  X(143, 0, 16, wQInit, kSigned16)                  \
  X(144, 0, 8, wBitAllocParamPI, kBits)             \
  X(144, 8, 8, wBitAllocParamBI, kBits)             \
  X(209, 0, 16, fuwSWMode, kBits)                   \
  X(210, 0, 16, fuwTestMode, kBits)                 \
  X(211, 0, 16, wMinQ, kBits)                       \
  X(212, 0, 16, uwEditableGOPInterval, kBits)       \
  X(225, 0, 32, udwInputVideoFieldSize, kSplit32)   \
  X(227, 0, 32, udwSystemBitRate, kSplit32)         \
  X(229, 0, 32, udwVideoPID, kSplit32)              \
  X(231, 0, 32, udwAudio1PID, kSplit32)             \
  X(233, 0, 32, udwAudio2PID, kSplit32)             \
  X(235, 0, 32, udwCCPID, kSplit32)                 \
  X(237, 0, 32, udwPMTPID, kSplit32)                \
  X(239, 0, 32, udwD1PID, kSplit32)                 \
  X(241, 0, 32, udwD2PID, kSplit32)                 \
  X(243, 0, 32, udwD3PID, kSplit32)                 \
  X(245, 0, 32, udwPESLength, kSplit32)             \
  X(247, 0, 32, udwPATCycle, kSplit32)              \
  X(249, 0, 1, isCopyright, kFlag)                  \
  X(249, 1, 1, isOriginalOrCopy, kFlag)             \
  X(250, 0, 32, udwPCRInit, kSplit32)               \
  X(252, 0, 32, udwAudioDTSInit, kSplit32)

// These rows use words 88 to 102, as the MPEG-1 audio rows do. A block can hold only one of the
// two: packing both would OR unrelated fields together.
#define QV_AC3_FIELDS(X)                     \
  X(88, 0, 2, fuwSampleRate, kBits)          \
  X(88, 2, 5, fuwBitRate, kBits)             \
  X(88, 7, 1, isAutoDetectEmpasis, kFlag)    \
  X(89, 0, 3, fuwBitStreamMode, kBits)       \
  X(89, 3, 3, fuwAudioCodingMode, kBits)     \
  X(89, 6, 2, fuwCenterMixLevel, kBits)      \
  X(90, 0, 2, fuwSurroundMixLevel, kBits)    \
  X(90, 2, 2, fuwSurroundMode, kBits)        \
  X(90, 4, 1, isLFECannelPresent, kFlag)     \
  X(90, 5, 1, isCopyrightProtected, kFlag)   \
  X(90, 6, 1, isOriginal, kFlag)             \
  X(90, 7, 1, isDigitalDeemphais, kFlag)     \
  X(91, 0, 1, isCoupling, kFlag)             \
  X(91, 1, 1, is1stTCBuried, kFlag)          \
  X(91, 2, 1, is2ndTCBuried, kFlag)          \
  X(91, 3, 1, isCHBWLowpassFilter, kFlag)    \
  X(91, 4, 1, isLFELowpassFilter, kFlag)     \
  X(91, 5, 1, isDCHighpassFilter, kFlag)     \
  X(91, 6, 1, isSurroundPhaseShift, kFlag)   \
  X(91, 7, 1, is3dBAttenuatin, kFlag)        \
  X(92, 0, 1, isProductionInfoExist, kFlag)  \
  X(92, 1, 5, wMixLevel, kBits)              \
  X(92, 6, 2, fuwRoomType, kBits)            \
  X(93, 0, 1, isProductionInfoExist2, kFlag) \
  X(93, 1, 5, wMixLevel2, kBits)             \
  X(93, 6, 2, fuwRoomType2, kBits)           \
  X(94, 0, 5, wDialogNormalization, kBits)   \
  X(95, 0, 5, wDialogNormalization2, kBits)  \
  X(96, 0, 1, isLangCodeExist, kFlag)        \
  X(96, 1, 1, isLangCodeExist2, kFlag)       \
  X(97, 0, 8, wLangCode, kBits)              \
  X(98, 0, 8, wLangCode2, kBits)             \
  X(99, 0, 3, fuwDRangeCompMode, kBits)      \
  X(99, 3, 1, isDRangeCompRF, kFlag)         \
  X(99, 4, 3, fuwDRangeCompMode2, kBits)     \
  X(99, 7, 1, isDRangeCompRF2, kFlag)        \
  X(101, 0, 3, fuwLchanNum, kBits)           \
  X(101, 3, 3, fuwRchanNum, kBits)           \
  X(102, 0, 3, fuwCchanNum, kBits)

// Words 88, 101 and 102 have the same layout as in the AC-3 table; the words between them differ,
// so the reader must know the coder before it unpacks.
#define QV_MPEG1_FIELDS(X)                  \
  X(88, 0, 2, fuwSampleRate, kBits)         \
  X(88, 2, 5, fuwBitRate, kBits)            \
  X(88, 7, 1, isAutoDetectEmpasis, kFlag)   \
  X(89, 0, 5, fuwCodingMode, kBits)         \
  X(90, 2, 2, fuwJointStereoMode, kBits)    \
  X(91, 1, 1, isLowpassFilter, kFlag)       \
  X(91, 4, 4, fuwInputGain, kBits)          \
  X(92, 0, 1, isNoCRC, kFlag)               \
  X(92, 1, 1, isPrivateUse, kFlag)          \
  X(92, 2, 1, isCopyright, kFlag)           \
  X(92, 3, 1, isOriginal, kFlag)            \
  X(92, 4, 2, fuwEmphais, kBits)            \
  X(93, 0, 3, fuwDRangeContMode, kBits)     \
  X(93, 3, 2, fuwVBRMode, kBits)            \
  X(101, 0, 3, fuwLchanNum, kBits)          \
  X(101, 3, 3, fuwRchanNum, kBits)          \
  X(102, 0, 3, fuwCchanNum, kBits)

// LPCM has words of its own, 104 and 105, and a sampling rate field of 4 bits where the other
// coders have 2.
#define QV_LPCM_FIELDS(X)                 \
  X(104, 0, 4, fuwSampleRate, kBits)      \
  X(104, 4, 2, fuwQuantization, kBits)    \
  X(105, 0, 3, fuwChannelConfig, kBits)

// Both macros expect a word pointer named `w` and a record named `rec` in the enclosing scope.
// They end in their own semicolon, so a table expansion takes none after it.
#define QV_PACK(word, shift, width, field, how) Pack(w, word, shift, width, How::how, rec.field);
#define QV_UNPACK(word, shift, width, field, how) \
  rec.field = Unpack<decltype(rec.field)>(w, word, shift, width, How::how);

// Parameter block words.
constexpr unsigned kGainOffsetWord = 16;  // gain + 128
// The low byte of the gain without the offset: a gain of -3 is 0xFD here and 125 in the word
// before.
constexpr unsigned kGainWord = 17;
// Takes up words 24 to 87, right up to the first audio word, 88.
constexpr unsigned kVideoInputWord = 24;  // 64 words
// Words 145 to 176, two matrix entries to a word; the video table skips this range and the next
// one.
constexpr unsigned kIntraMatrixWord = 145;  // 32 words
constexpr unsigned kNonIntraMatrixWord = 177;  // 32 words
// Words 213 to 224, between the editable GOP interval and the input field size in the video table.
constexpr unsigned kReserved1Word = 213;  // 12 words
constexpr unsigned kReserved2Word = 254;  // 2 words
// Bit 7 of word 127, the first bit above the seven flags that the video table puts there.
constexpr uint32_t kAlwaysSet127 = 0x80;

// Names the audio record that a parameter block carries; a block has room for the settings of one
// coder.
enum class Coder { kNone, kLPCM, kAC3, kMPEG1 };

// The parameter block's audio words follow the first coder bit of the output format.
Coder FirstCoder(uint16_t outFormat) {
  // With several coder bits set the first match wins, whereas word 32 in ToControls takes the
  // last.
  if (outFormat & kQvOutLPCM) return Coder::kLPCM;
  if (outFormat & kQvOutAC3) return Coder::kAC3;
  if (outFormat & kQvOutMPEG1Audio) return Coder::kMPEG1;
  return Coder::kNone;
}

// Packs 64 byte entries into 32 words, the even entry in bits 0 to 7 and the odd one in bits 8 to
// 15. Entries 8 and 16 become 0x1008. The order of the entries is kept as it is.
void PackMatrix(uint32_t* w, unsigned first, const uint8_t (&m)[64]) {
  for (unsigned i = 0; i < 32; ++i) w[first + i] = m[2 * i] | static_cast<uint32_t>(m[2 * i + 1]) << 8;
}

// Splits each word back into its two entries and ignores everything above bit 15.
void UnpackMatrix(const uint32_t* w, unsigned first, uint8_t (&m)[64]) {
  for (unsigned i = 0; i < 32; ++i) {
    m[2 * i] = static_cast<uint8_t>(w[first + i] & 0xFF);
    m[2 * i + 1] = static_cast<uint8_t>((w[first + i] >> 8) & 0xFF);
  }
}

// Uses four words in a row, one for each part, so the caller must keep `first` to `first` + 3
// free.
void PackTimeCode(uint32_t* w, unsigned first, const SqvTimeCode& tc) {
  w[first] = tc.bHour;
  w[first + 1] = tc.bMinute;
  w[first + 2] = tc.bSecond;
  w[first + 3] = tc.bFrame;
}

// Takes the low byte of each word without a range check; a minute of 75 would come through as 75.
SqvTimeCode UnpackTimeCode(const uint32_t* w, unsigned first) {
  return {static_cast<uint8_t>(w[first] & 0xFF), static_cast<uint8_t>(w[first + 1] & 0xFF),
          static_cast<uint8_t>(w[first + 2] & 0xFF), static_cast<uint8_t>(w[first + 3] & 0xFF)};
}

// Prints three of the four pointers the callers check, so a line in which all three are non-zero
// means that the job descriptor was null.
void LogNothingParameter(const void* p23Param, const void* pEParam, const void* pAParam) {
  g_LogObject.PrintError("# Error: %d : ", 0);
  g_LogObject.PrintError("Nothing parameter p23Param:%08lx pEParam:%08lx pAParam:%08lx\n", p23Param, pEParam,
                         pAParam);
}

void LogNothingControl(const void* p23Ctrl, const void* pSParam, const void* pEParam, const void* pOParam) {
  g_LogObject.PrintError("# Error: %d : ", 0);
  g_LogObject.PrintError("Nothing control p23Ctrl:%08lx pSParam:%08lx pEParam:%08lx pOParam:%08lx\n", p23Ctrl,
                         pSParam, pEParam, pOParam);
}

void LogNothingEntries(const void* p23Entries, const void* pEParam) {
  g_LogObject.PrintError("# Error: %d : ", 0);
  g_LogObject.PrintError("Nothing entry point p23Entries:%08lx pEParam:%08lx\n", p23Entries, pEParam);
}

// Control block: word 1.
constexpr uint32_t kCtrlOffline = 0x01;
// These two bits mean "off": a set bit says that the job lacks that stream. FromControls reads
// them together as one 2-bit number.
constexpr uint32_t kCtrlNoAudio = 0x04;
constexpr uint32_t kCtrlNoVideo = 0x08;
constexpr uint16_t kAudioBits = kQvOutLPCM | kQvOutAC3 | kQvOutMPEG1Audio;

}  // namespace

// Builds the whole parameter block, or returns false and leaves `p23Param` alone when a pointer is
// null. Beyond its output format, nothing of the job descriptor is used.
bool ToParameters(const SqvEncParam* pEParam, const SqvAdjustParam* pAParam, const JobDescriptor* pOParam,
                  Sqv23Parameters* p23Param) {
  if (!pEParam || !pAParam || !pOParam || !p23Param) {
    LogNothingParameter(p23Param, pEParam, pAParam);
    return false;
  }
  // The zero fill is needed, as Pack and the audio switch below rely on untouched bits being 0.
  Sqv23Parameters block{};
  uint32_t* w = block.udwData;
  w[1] = 2;
  const int16_t gain = pAParam->wAudioInputADGain;
  // The offset makes the range -128 to 127 come out as 0 to 255: -3 becomes 125 and 0 becomes 128.
  w[kGainOffsetWord] = static_cast<uint32_t>(gain + 128) & 0xFF;
  w[kGainWord] = static_cast<uint32_t>(gain) & 0xFF;
  for (unsigned i = 0; i < 64; ++i) w[kVideoInputWord + i] = pEParam->vinputParam.ubParam[i];

  // Each case declares its own `rec`, because the macros use that name for whichever record type
  // applies. The braces keep the three apart from each other and from the video record below.
  switch (FirstCoder(pOParam->fuwOutFormat)) {
    case Coder::kLPCM: {
      const SqvQVAudioPCMParam rec = pEParam->pcmParam;
      QV_LPCM_FIELDS(QV_PACK)
      break;
    }
    case Coder::kAC3: {
      const SqvQVAudioAC3Param rec = pEParam->ac3Param;
      QV_AC3_FIELDS(QV_PACK)
      break;
    }
    case Coder::kMPEG1: {
      const SqvQVAudioMPEG1AParam rec = pEParam->mp2Param;
      QV_MPEG1_FIELDS(QV_PACK)
      break;
    }
    // Without an audio coder, words 88 to 105 stay zero.
    case Coder::kNone:
      break;
  }

  const SqvQVVideoParam rec = pEParam->videoParam;
  QV_VIDEO_FIELDS(QV_PACK)
  w[127] |= kAlwaysSet127;
  // Both matrices are sent whether or not the non-default matrix flags in word 129 are set.
  PackMatrix(w, kIntraMatrixWord, rec.ubQMatrix4Intra);
  PackMatrix(w, kNonIntraMatrixWord, rec.ubMatrix4NonIntra);
  // The cast to unsigned stops sign extension: -1 is stored as 0x0000FFFF here, where a kSigned16
  // field would give 0xFFFFFFFF.
  for (unsigned i = 0; i < 12; ++i) w[kReserved1Word + i] = static_cast<uint16_t>(rec.wReserved1[i]);
  for (unsigned i = 0; i < 2; ++i) w[kReserved2Word + i] = static_cast<uint16_t>(rec.wReserved2[i]);

  *p23Param = block;
  return true;
}

// Updates the caller's records from a block. `pOParam` is input as well as output: its output
// format selects the audio record to fill, and the records of the other coders are left as they
// were.
bool FromParameters(const Sqv23Parameters* p23Param, SqvEncParam* pEParam, SqvAdjustParam* pAParam,
                    JobDescriptor* pOParam) {
  if (!p23Param || !pEParam || !pAParam || !pOParam) {
    LogNothingParameter(p23Param, pEParam, pAParam);
    return false;
  }
  const uint32_t* w = p23Param->udwData;
  pAParam->wAudioInputADGain = static_cast<int16_t>(w[kGainWord] & 0xFF);
  for (unsigned i = 0; i < 64; ++i) pEParam->vinputParam.ubParam[i] = static_cast<uint16_t>(w[kVideoInputWord + i]);

  switch (FirstCoder(pOParam->fuwOutFormat)) {
    case Coder::kLPCM: {
      // Starting from the current record keeps any field that the table does not list; the same
      // holds for the other records unpacked here.
      SqvQVAudioPCMParam rec = pEParam->pcmParam;
      QV_LPCM_FIELDS(QV_UNPACK)
      pEParam->pcmParam = rec;
      break;
    }
    case Coder::kAC3: {
      SqvQVAudioAC3Param rec = pEParam->ac3Param;
      QV_AC3_FIELDS(QV_UNPACK)
      pEParam->ac3Param = rec;
      break;
    }
    case Coder::kMPEG1: {
      SqvQVAudioMPEG1AParam rec = pEParam->mp2Param;
      QV_MPEG1_FIELDS(QV_UNPACK)
      pEParam->mp2Param = rec;
      break;
    }
    case Coder::kNone:
      break;
  }

  SqvQVVideoParam rec = pEParam->videoParam;
  // Needs no zeroed target, unlike packing, as each field is assigned whole.
  QV_VIDEO_FIELDS(QV_UNPACK)
  UnpackMatrix(w, kIntraMatrixWord, rec.ubQMatrix4Intra);
  UnpackMatrix(w, kNonIntraMatrixWord, rec.ubMatrix4NonIntra);
  for (unsigned i = 0; i < 12; ++i) rec.wReserved1[i] = static_cast<int16_t>(w[kReserved1Word + i] & 0xFFFF);
  for (unsigned i = 0; i < 2; ++i) rec.wReserved2[i] = static_cast<int16_t>(w[kReserved2Word + i] & 0xFFFF);
  // The record is written back only after the table, the matrices and the reserved words have all
  // been unpacked into the copy.
  pEParam->videoParam = rec;

  // Descriptor words 1 to 10 carry what the firmware keeps in words 16 to 23 above the gain bytes; word 2 also
  // reports bit 7 of word 16, but only once word 0 is in use.
  pOParam->udwWords[0] = 0;
  pOParam->udwWords[1] = w[0] != 0 ? (w[kGainOffsetWord] >> 7) & 1 : 0;
  // A block that comes straight from ToParameters yields zeros here: it leaves word 0 and words 18
  // to 23 at zero and keeps words 16 and 17 within their low byte.
  for (unsigned i = 0; i < 8; ++i) pOParam->udwWords[2 + i] = w[16 + i] >> 8;
  return true;
}

// Builds the control block from the system, encoder and job settings. The start method is
// optional; the four pointers in the argument list are not, and a null one returns false with
// `p23Ctrl` untouched.
bool ToControls(const SqvSystemParam* pSParam, const SqvEncParam* pEParam, const JobDescriptor* pOParam,
                Sqv23Controls* p23Ctrl) {
  if (!p23Ctrl || !pSParam || !pEParam || !pOParam) {
    LogNothingControl(p23Ctrl, pSParam, pEParam, pOParam);
    return false;
  }
  Sqv23Controls block{};
  uint32_t* w = block.udwData;
  const SqvREncMethod* start = pOParam->pREncMethod;
  const uint16_t format = pOParam->fuwOutFormat;

  // Method in bits 0 and 1, time code mode in bits 2 to 5: method 1 with mode 3 gives 0x0D.
  // Without a start record these bits stay 0.
  if (start) w[0] = (start->fudwMethod & 0x3) | (start->fuwTcMode & 0xFu) << 2;
  // Exactly one of bits 6 and 7 is set. FromControls does not read them; the same flag also
  // travels in word 129 of the parameter block.
  w[0] |= pEParam->videoParam.isNonDropFrameMode ? 0x80 : 0x40;

  // Any method other than realtime counts as offline.
  if (pOParam->fuwMethod != kQvMethodRealtime) w[1] |= kCtrlOffline;
  if (!(format & kAudioBits)) w[1] |= kCtrlNoAudio;
  if (!(format & kQvOutVideoES)) w[1] |= kCtrlNoVideo;
  if (pSParam->isPCIBS) w[1] |= 0x10;
  if (pSParam->isPCIRaw) w[1] |= 0x20;

  // The start and end points fill words 2 to 10 only when a method is chosen. With method 0 these
  // words stay zero, and FromControls then reads back zero time codes.
  if (start && start->fudwMethod != 0) {
    PackTimeCode(w, 2, start->tcStart);
    // The unsigned cast keeps a negative sample offset within 16 bits; FromControls restores the
    // sign through int16_t.
    w[6] = static_cast<uint16_t>(start->wStartSample);
    PackTimeCode(w, 7, start->tcEnd);
  }

  // Bit 0 is the generate flag and bits 1 to 4 the mode: generating with mode 2 gives 5.
  w[11] = (pEParam->isOutTcGenerate ? 1u : 0u) | (pEParam->fuwOutTcMode & 0xFu) << 1;
  PackTimeCode(w, 12, pEParam->tcOutTcInit);
  // Each burst length gets one byte, so 255 is the largest that survives; 256 would be stored as
  // 0.
  w[16] = (pSParam->uwBurstLenForRead & 0xFFu) | (pSParam->uwBurstLenForWrite & 0xFFu) << 8;
  // FromControls does not look at this word, so the video-to-first bit of the output format is not
  // recovered from a block.
  w[17] = (format & kQvOutVideoToFirst) ? 0 : 7;

  // Two codes for the audio coder, built in the order LPCM, AC-3, MPEG-1 audio: in word 32 the last bit set
  // wins; word 33 keeps a trace of LPCM when MPEG-1 audio follows it, as the firmware expects.
  uint32_t coder32 = 0;
  // Alone, LPCM gives 1 and 4 for the two codes, AC-3 gives 2 and 0, and MPEG-1 audio gives 0 and
  // 1. No audio gives 0 and 0, which matches AC-3 in word 33 and MPEG-1 audio in word 32.
  uint32_t coder33 = 0;
  if (format & kQvOutLPCM) {
    coder32 = 1;
    coder33 = 4;
  }
  // Replaces both LPCM codes, so LPCM with AC-3 ends the same as AC-3 alone.
  if (format & kQvOutAC3) {
    coder32 = 2;
    coder33 = 0;
  }
  if (format & kQvOutMPEG1Audio) {
    coder32 = 0;
    // The mask clears bits 1 and 2 before bit 0 is set, so the code ends as 1 for any mix that
    // includes MPEG-1 audio.
    coder33 = (coder33 & ~6u) | 1;
  }
  // Bits 0 to 2 hold the output settings and the coder code starts at bit 5: LPCM adds 0x20 and
  // AC-3 adds 0x40.
  w[32] = (pSParam->fuwAudioOutputQuality & 1u) | (pEParam->isAudioOutput ? 2u : 0u) |
          (pSParam->isAudioOutputInvalid ? 4u : 0u) | coder32 << 5;
  // The coder code uses bits 0 to 2, which leaves bit 3 for the time code output flag.
  w[33] = coder33 | (pSParam->isTCOutFromQV ? 8u : 0u);
  // Input type in bits 0 and 1, clock in bits 2 to 4: type 2 with clock 5 gives 0x16.
  w[34] = (pSParam->fuwAudioInputType & 3u) | (pSParam->fuwAudioClock & 7u) << 2;
  w[40] = pSParam->fuwVideoInputType & 3u;

  *p23Ctrl = block;
  return true;
}

// Reads a control block back into the caller's records. The coder code is checked before anything
// is written, so an illegal one returns false with all the records unchanged.
bool FromControls(const Sqv23Controls* p23Ctrl, SqvSystemParam* pSParam, SqvEncParam* pEParam,
                  JobDescriptor* pOParam) {
  if (!p23Ctrl || !pSParam || !pEParam || !pOParam) {
    LogNothingControl(p23Ctrl, pSParam, pEParam, pOParam);
    return false;
  }
  const uint32_t* w = p23Ctrl->udwData;
  uint16_t audio = 0;
  // Word 33 decides the coder, not word 32, where MPEG-1 audio and no audio look the same. Bit 3
  // is the time code output flag and is masked off.
  switch (w[33] & 7) {
    case 0:
    case 2:
      audio = kQvOutAC3;  // also what a job without audio reads back as
      break;
    case 1:
    // Bit 1 makes no difference while bit 2 is clear: 3 reads like 1, and 2 reads like 0.
    case 3:
      audio = kQvOutMPEG1Audio;
      break;
    case 4:
      audio = kQvOutLPCM;
      break;
    // Reached for 5, 6 and 7, where bit 2 is set together with a lower bit.
    default:
      g_LogObject.PrintError("# Error: %d : ", 0);
      g_LogObject.PrintError("Illegal conrol\n");
      return false;
  }

  // The start record belongs to the caller and is filled only if the descriptor points to one; it
  // is not allocated here.
  if (SqvREncMethod* start = pOParam->pREncMethod) {
    start->fudwMethod = w[0] & 3;
    start->fuwTcMode = static_cast<uint16_t>((w[0] >> 2) & 0xF);
    start->tcStart = UnpackTimeCode(w, 2);
    start->wStartSample = static_cast<int16_t>(w[6] & 0xFFFF);
    start->tcEnd = UnpackTimeCode(w, 7);
  }
  // Either of the two low bits reads as offline, although ToControls sets only bit 0.
  pOParam->fuwMethod = (w[1] & 3) ? kQvMethodOffline : kQvMethodRealtime;
  const bool videoOff = ((w[1] >> 2) & 3) == 2;  // "no video" with audio; both bits set still read as video
  // Replaces the whole output format: one audio bit, plus video unless it is off. Other bits that
  // the caller had set are lost.
  pOParam->fuwOutFormat = static_cast<uint16_t>((videoOff ? 0 : kQvOutVideoES) | audio);

  pSParam->isPCIBS = (w[1] >> 4) & 1;
  pSParam->isPCIRaw = (w[1] >> 5) & 1;
  pEParam->isOutTcGenerate = w[11] & 1;
  pEParam->fuwOutTcMode = static_cast<uint16_t>((w[11] >> 1) & 0xF);
  pEParam->tcOutTcInit = UnpackTimeCode(w, 12);
  pSParam->uwBurstLenForRead = static_cast<uint16_t>(w[16] & 0xFF);
  pSParam->uwBurstLenForWrite = static_cast<uint16_t>((w[16] >> 8) & 0xFF);
  pSParam->fuwAudioOutputQuality = static_cast<uint16_t>(w[32] & 1);
  pEParam->isAudioOutput = (w[32] >> 1) & 1;
  pSParam->isAudioOutputInvalid = (w[32] >> 2) & 1;
  pSParam->isTCOutFromQV = (w[33] >> 3) & 1;
  pSParam->fuwAudioInputType = static_cast<uint16_t>(w[34] & 3);
  pSParam->fuwAudioClock = static_cast<uint16_t>((w[34] >> 2) & 7);
  pSParam->fuwVideoInputType = static_cast<uint16_t>(w[40] & 3);
  return true;
}

// Writes the job's entry points in time order without duplicates. It works on a copy, so the job's
// own list keeps its order.
bool ToEntries(const SqvEncParam* pEParam, Sqv23Entries* p23Entries) {
  if (!pEParam || !p23Entries) {
    LogNothingEntries(p23Entries, pEParam);
    return false;
  }
  const auto list = qvEntryPointsOf(*pEParam);
  // The limit applies before sorting, so a longer list gives its first kSqv23MaxEntries elements
  // as stored, not its earliest times.
  const size_t n = std::min<size_t>(list.size(), kSqv23MaxEntries);
  // Elements from `n` on are left unset, so each later step has to stop at `begin() + n` or
  // earlier.
  std::array<SqvTimeCode, kSqv23MaxEntries> sorted;
  std::copy_n(list.begin(), n, sorted.begin());
  // Compares hour first, then minute, second and frame, so 00:59:59:24 sorts before 01:00:00:00.
  // Sorting and removing duplicates share this key.
  auto key = [](const SqvTimeCode& t) { return std::tie(t.bHour, t.bMinute, t.bSecond, t.bFrame); };
  std::sort(sorted.begin(), sorted.begin() + n, [&](const auto& a, const auto& b) { return key(a) < key(b); });
  // std::unique drops only neighbouring equals, so it has to follow the sort.
  const auto end =
      std::unique(sorted.begin(), sorted.begin() + n, [&](const auto& a, const auto& b) { return key(a) == key(b); });

  Sqv23Entries& out = *p23Entries;
  // Clears the whole block first, so the slots after the last entry read as zero.
  out = {};
  uint32_t count = 0;
  for (auto it = sorted.begin(); it != end; ++it, ++count) {
    // The first part sits in the low half and the second in the high half: 01:30 becomes
    // 0x001E0001.
    out.entry[count].udwHourMinute = it->bHour | static_cast<uint32_t>(it->bMinute) << 16;
    out.entry[count].udwSecondFrame = it->bSecond | static_cast<uint32_t>(it->bFrame) << 16;
  }
  // This counts what is left after removing duplicates and can be below `n`; an empty list gives 0
  // and still succeeds.
  out.udwNumEntries = count;
  return true;
}

// Reads entry points back. With an empty `list` it only reports the count in wNumData, so a caller
// can ask for the size first and then call again with storage.
bool FromEntries(const Sqv23Entries* p23Entries, size_t room, SqvEncParam* pEParam, std::span<SqvTimeCode> list) {
  if (!p23Entries || !pEParam) {
    LogNothingEntries(p23Entries, pEParam);
    return false;
  }
  // The board's count is not trusted to fit: neither the buffer it wrote nor the caller's list may be overrun.
  size_t count = std::min<size_t>({p23Entries->udwNumEntries & 0xFFFF, room, kSqv23MaxEntries});
  // An empty list means "count only" and must not cut the count to 0. With 10 entries on the
  // board, room for 20 and a list of 4, the count becomes 4.
  if (!list.empty()) count = std::min(count, list.size());
  // Set to the number that fits, which can be lower than the number the board reported.
  pEParam->wNumData = static_cast<int16_t>(count);
  if (list.empty()) return true;
  for (size_t i = 0; i < count; ++i) {
    const Sqv23Entry& e = p23Entries->entry[i];
    // Undoes the packing of ToEntries and takes one byte from each half, so bits 8 to 15 and 24 to
    // 31 are ignored.
    list[i] = {static_cast<uint8_t>(e.udwHourMinute & 0xFF), static_cast<uint8_t>((e.udwHourMinute >> 16) & 0xFF),
               static_cast<uint8_t>(e.udwSecondFrame & 0xFF), static_cast<uint8_t>((e.udwSecondFrame >> 16) & 0xFF)};
  }
  return true;
}

}  // namespace qv::manager
