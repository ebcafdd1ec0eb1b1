// The board's parameter, control and entry-point blocks: expected words written out by hand, round trips through
// the board's copy, and the failure lines.

#include "manager/BoardBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "manager/EntryPointRegistry.h"
#include "stream/log/CLogObject.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Packed.h"

namespace {

using qv::manager::FromControls;
using qv::manager::FromEntries;
using qv::manager::FromParameters;
using qv::manager::JobDescriptor;
using qv::manager::ToControls;
using qv::manager::ToEntries;
using qv::manager::ToParameters;

using Words = std::map<unsigned, uint32_t>;  // word number -> value; words not listed are 0

// N comes from the array itself, so the whole block is compared, and a word missing from the map
// must be 0. Stray bits in words a case does not mention therefore fail too. Words numbered N or
// higher are never looked up, so a case must keep its numbers inside the block.
template <size_t N>
void ExpectWords(const Words& want, const uint32_t (&got)[N]) {
  for (unsigned i = 0; i < N; ++i) {
    auto it = want.find(i);
    EXPECT_EQ(it == want.end() ? 0u : it->second, got[i]) << "word " << i;
  }
}

// Entries of `over` replace those of `base` for the same word. The gain cases rely on it: with
// gain -5 the row's {16, 123} takes the place of the base's {16, 128}. `base` is a copy, so the
// shared kParamBase stays as it is from one case to the next.
Words Merge(Words base, const Words& over) {
  for (const auto& [word, value] : over) base[word] = value;
  return base;
}

// A packed field by value: gtest's comparisons bind references, which a packed field cannot give safely.
using qv::test::Val;

// Compares the raw bytes, which needs neither an operator== nor a reference to a packed field. Any
// padding would count as well, so both sides have to start from fully initialised memory.
template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// Error lines of the process logger go to the test through the debugger output.
class BoardBlocksTest : public qv::test::LoggedTest {
 protected:
  BoardBlocksTest() : LoggedTest("print error") {}
};

// ---- Parameter block ----------------------------------------------------------------------------------------------

struct ParamInput {
  // All three records start zeroed, so a case sets just the fields it is about and every other
  // word of the block keeps its base value.
  SqvEncParam enc{};
  SqvAdjustParam adjust{};
  JobDescriptor job{};
};

// One row of the word table. `set` changes a fresh ParamInput, and `words` is merged over
// kParamBase before the comparison, so a row lists what differs from an all-zero input.
struct ParamCase {
  const char* name;
  std::function<void(ParamInput&)> set;
  Words words;  // on top of the words every block has
};

// Every block: word 1 is 2, word 16 carries gain + 128, word 127 has bit 7 set.
const Words kParamBase = {{1, 2}, {16, 128}, {127, 0x80}};

// The gain appears twice: word 16 holds it offset by 128 and word 17 holds its low byte. For -5
// that is 123 and 251 (0xFB); for 127 it is 255 and 127.
const ParamCase kParamCases[] = {
    {"nothing set: fixed words only; bit 7 of word 127 with every video flag 0", [](ParamInput&) {}, {}},
    {"gain -5", [](ParamInput& in) { in.adjust.wAudioInputADGain = -5; }, {{16, 123}, {17, 251}}},
    {"gain 127", [](ParamInput& in) { in.adjust.wAudioInputADGain = 127; }, {{16, 255}, {17, 127}}},
    {"video input words zero-extended",
     [](ParamInput& in) {
       // Parameter i goes to word 24 + i, so the first and last of the 64 land in words 24 and 87.
       // 0xFFFF has to arrive as 0x0000FFFF, not sign-extended to 0xFFFFFFFF.
       in.enc.vinputParam.ubParam[0] = 0xFFFF;
       in.enc.vinputParam.ubParam[63] = 5;
     },
     {{24, 0xFFFF}, {87, 5}}},
    {"AC-3 bit rate 18; the LPCM fields stay out",
     [](ParamInput& in) {
       // The bit rate sits above the two bits of the sample rate: 18 << 2 is 72. The PCM sample
       // rate is set only to show that it does not reach word 104 when the format names AC-3.
       in.job.fuwOutFormat = kQvOutVideoES | kQvOutAC3;
       in.enc.ac3Param.fuwBitRate = 18;
       in.enc.pcmParam.fuwSampleRate = 3;
     },
     {{88, 18 << 2}}},
    {"AC-3 fields",
     [](ParamInput& in) {
       // Words 88 to 102 are shared with MPEG-1 audio and mean different things for each, so they
       // can be read only together with the job's output format. In word 89, for instance, AC-3
       // packs three fields as 5 | 7 << 3 | 2 << 6, which is 189.
       in.job.fuwOutFormat = kQvOutAC3;
       auto& a = in.enc.ac3Param;
       a.fuwSampleRate = 2;
       a.isAutoDetectEmpasis = 9;  // a flag: any non-zero value is one bit
       a.fuwBitStreamMode = 5;
       a.fuwAudioCodingMode = 7;
       a.fuwCenterMixLevel = 2;
       a.fuwSurroundMixLevel = 1;
       a.fuwSurroundMode = 3;
       a.isLFECannelPresent = 1;
       a.isDigitalDeemphais = 1;
       a.isCoupling = 1;
       a.is3dBAttenuatin = 1;
       a.isProductionInfoExist = 1;
       a.wMixLevel = 31;
       a.fuwRoomType = 2;
       a.isProductionInfoExist2 = 0;
       a.wMixLevel2 = 32;  // wider than its 5 bits: masked to 0
       a.fuwRoomType2 = 1;
       a.wDialogNormalization = 27;
       a.wDialogNormalization2 = 31;
       a.isLangCodeExist2 = 1;
       // Only the low byte of a language code is kept, so 0x1FF is expected as 0xFF in word 97.
       a.wLangCode = 0x1FF;
       a.wLangCode2 = 9;
       a.fuwDRangeCompMode = 3;
       a.isDRangeCompRF = 1;
       a.fuwDRangeCompMode2 = 7;
       a.isDRangeCompRF2 = 1;
       a.fuwLchanNum = 1;
       a.fuwRchanNum = 2;
       a.fuwCchanNum = 3;
     },
     {{88, 2 | 0x80},
      {89, 5 | 7 << 3 | 2 << 6},
      {90, 1 | 3 << 2 | 1 << 4 | 1 << 7},
      {91, 1 | 1 << 7},
      {92, 1 | 31 << 1 | 2 << 6},
      {93, 1 << 6},
      {94, 27},
      {95, 31},
      {96, 2},
      {97, 0xFF},
      {98, 9},
      {99, 3 | 1 << 3 | 7 << 4 | 1 << 7},
      {101, 1 | 2 << 3},
      {102, 3}}},
    {"MPEG-1 audio fields",
     [](ParamInput& in) {
       // The same words as in the AC-3 case under another layout. Sample rate, bit rate and the
       // emphasis flag share word 88 in both, but word 89 here holds the coding mode alone, and
       // the channel numbers are again in words 101 and 102.
       in.job.fuwOutFormat = kQvOutMPEG1Audio;
       auto& m = in.enc.mp2Param;
       m.fuwSampleRate = 1;
       m.fuwBitRate = 14;
       m.isAutoDetectEmpasis = 1;
       m.fuwCodingMode = 3;
       m.fuwJointStereoMode = 2;
       m.isLowpassFilter = 1;
       m.fuwInputGain = 9;
       m.isNoCRC = 1;
       m.isOriginal = 1;
       m.fuwEmphais = 3;
       m.fuwDRangeContMode = 5;
       m.fuwVBRMode = 2;
       m.fuwLchanNum = 1;
       m.fuwRchanNum = 2;
       m.fuwCchanNum = 3;
     },
     {{88, 1 | 14 << 2 | 0x80},
      {89, 3},
      {90, 2 << 2},
      {91, 1 << 1 | 9 << 4},
      {92, 1 | 1 << 3 | 3 << 4},
      {93, 5 | 2 << 3},
      {101, 1 | 2 << 3},
      {102, 3}}},
    {"LPCM is the first audio bit, so it beats AC-3 and MPEG-1 audio",
     [](ParamInput& in) {
       // LPCM has words of its own, 104 and 105, with the second field starting at bit 4: 3 | 2 <<
       // 4 is 35. Words 88 to 102 must stay 0 although the AC-3 and MPEG-1 records are filled in,
       // because one audio record at most is written.
       in.job.fuwOutFormat = kQvOutLPCM | kQvOutAC3 | kQvOutMPEG1Audio;
       in.enc.pcmParam = {3, 2, 5};
       in.enc.ac3Param.fuwBitRate = 18;
       in.enc.mp2Param.fuwCodingMode = 3;
     },
     {{104, 3 | 2 << 4}, {105, 5}}},
    {"AC-3 before MPEG-1 audio",
     [](ParamInput& in) {
       // Both formats would write word 88, so the two bit rates are made different: AC-3 gives 1
       // << 2 = 4, while MPEG-1 audio would give 8.
       in.job.fuwOutFormat = kQvOutAC3 | kQvOutMPEG1Audio;
       in.enc.ac3Param.fuwBitRate = 1;
       in.enc.mp2Param.fuwBitRate = 2;
     },
     {{88, 1 << 2}}},
    {"no audio bit: no audio words",
     [](ParamInput& in) {
       // Both bits set here belong to video, so filled-in audio records must leave no trace in the
       // block.
       in.job.fuwOutFormat = kQvOutVideoES | kQvOutVideoToFirst;
       in.enc.ac3Param.fuwBitRate = 18;
       in.enc.pcmParam = {3, 2, 5};
     },
     {}},
    {"video words 120 to 123: widths, flags and bit 0 of",
     [](ParamInput& in) {
       // The inputs are wider than their fields, to tell three rules apart. A masked field keeps
       // its low bits (filter mode 7 becomes 3, delay 33 becomes 1), a flag turns any non-zero
       // value into 1 (5 becomes 1), and a bit-0 field drops the rest (2 becomes 0, 3 becomes 1).
       auto& v = in.enc.videoParam;
       v.fuwHorFilterMode = 7;     // 2 bits
       v.fuwHorResolution = 1;
       v.isClipping = 1;
       v.isHHR = 5;                // flag
       v.isDigitalVideoInput = 2;  // bit 0 only
       v.uwVPPFrameDelay = 33;     // 5 bits
       v.fuwNTSCStartLine = 2;
       v.fuwVirResolution = 2;     // non-zero
       v.fuwVideoFlag = 3;         // bit 0
       v.fuwEncMode = 2;           // bit 0
       v.isFadeOutDetect = 1;
       v.is32PulldownDetect = 1;
     },
     {{120, 3 | 1 << 2 | 1 << 4 | 1 << 5}, {121, 1 | 2 << 5 | 1 << 7}, {122, 1}, {123, 1 << 1 | 1 << 3}}},
    {"video words 124 to 144",
     [](ParamInput& in) {
       auto& v = in.enc.videoParam;
       // A 32-bit value is split over two words, low half first: 10000000 is 0x00989680 and gives
       // 0x9680 in word 124 and 0x0098 in word 125. The VBV values in words 137 to 142 follow the
       // same scheme.
       v.udwBitRate = 10000000;  // 0x00989680
       v.fuwType = 3;
       v.fuwFrame = 3;
       v.isPullDown = 1;
       v.isBottomFieldFirst = 1;
       v.fuwAspectRatio = 0x8003;
       v.isIgnoreVBVBufErr = 1;
       v.fuwScanType = 2;  // non-zero
       v.isNonDropFrameMode = 1;
       v.isNoFieldMC = 1;
       // Signed fields with a word to themselves are sign-extended here, so -16 becomes
       // 0xFFFFFFF0. Fields that share a word are cut to their width instead, as -20 is cut to
       // 0xEC in word 144.
       v.wEffectiveAreaH = -16;
       v.wEffectiveAreaV = 480;
       v.wNumOfMBH = 0x12D;  // low byte 0x2D
       v.wNumOfMBV = 30;
       v.wNumOfN = 15;
       // M has seven bits because bit 15 of word 133 belongs to isStartWithI. 0x83 is cut to 3,
       // and the word becomes 15 | 3 << 8 | 1 << 15, or 0x830F.
       v.wNumOfM = 0x83;  // 7 bits
       v.isStartWithI = 1;
       v.wSequenceHeaderInterval = -2;
       v.wAQParam = 4;
       v.wIntraDCPrec = 2;
       v.udwVBVSize = 0x001C0000;
       v.udwVBVInit = 0x0016E360;
       v.udwVBVLast = 0xFFFF0001;
       v.wQInit = -1;
       v.wBitAllocParamPI = 10;
       v.wBitAllocParamBI = -20;  // low byte 0xEC
     },
     {{124, 0x9680},
      {125, 0x0098},
      {126, 1 | 3 << 1},
      {127, 0x80 | 1 | 1 << 6},
      {128, 0x8003},
      {129, 1 | 1 << 4 | 1 << 9 | 1 << 15},
      {130, 0xFFFFFFF0},
      {131, 480},
      {132, 0x2D | 30 << 8},
      {133, 15 | 3 << 8 | 1 << 15},
      {134, 0xFFFFFFFE},
      {135, 4},
      {136, 2},
      {137, 0x0000},
      {138, 0x001C},
      {139, 0xE360},
      {140, 0x0016},
      {141, 0x0001},
      {142, 0xFFFF},
      {143, 0xFFFFFFFF},
      {144, 10 | 0xEC << 8}}},
    {"matrices two bytes a word, low byte first",
     [](ParamInput& in) {
       // Each matrix takes 32 words, the intra one from 145 and the other from 177. Entry i lies
       // in word start + i / 2, in the high byte when i is odd: intra entry 63 is the high byte of
       // word 176, and non-intra entry 2 the low byte of word 178.
       auto& v = in.enc.videoParam;
       v.ubQMatrix4Intra[0] = 0x11;
       v.ubQMatrix4Intra[1] = 0x22;
       v.ubQMatrix4Intra[63] = 0x99;
       v.ubMatrix4NonIntra[2] = 0x33;
       v.ubMatrix4NonIntra[63] = 0x44;
     },
     {{145, 0x2211}, {176, 0x9900}, {178, 0x0033}, {208, 0x4400}}},
    {"video words 209 to 255",
     [](ParamInput& in) {
       // From here on signed 16-bit values are zero-extended, unlike those in words 130 to 143:
       // wMinQ -1 is 0xFFFF and the last entry of wReserved1, -2, is 0xFFFE. The 32-bit values
       // still take two words, low half first, so 345600 (0x00054600) gives 0x4600 and 5.
       auto& v = in.enc.videoParam;
       v.fuwSWMode = 0x1234;
       v.fuwTestMode = 7;
       v.wMinQ = -1;  // zero-extended
       v.uwEditableGOPInterval = 0xFFFF;
       v.wReserved1[0] = 1;
       v.wReserved1[11] = -2;
       v.udwInputVideoFieldSize = 345600;  // 0x00054600
       v.udwSystemBitRate = 0x00A50000;
       v.udwVideoPID = 0x1E1;
       v.udwAudio1PID = 0x1E2;
       v.udwAudio2PID = 0x1E3;
       v.udwCCPID = 0x1E4;
       v.udwPMTPID = 0x1E0;
       v.udwD1PID = 0x10001;
       v.udwD2PID = 0x20002;
       v.udwD3PID = 0x30003;
       v.udwPESLength = 2048;
       v.udwPATCycle = 0x12345678;
       v.isCopyright = 1;
       v.isOriginalOrCopy = 3;
       v.udwPCRInit = 0xCAFEBABE;
       v.udwAudioDTSInit = 0x00010000;
       v.wReserved2[0] = -1;
       v.wReserved2[1] = 7;
     },
     {{209, 0x1234}, {210, 7},       {211, 0xFFFF},  {212, 0xFFFF},  {213, 1},      {224, 0xFFFE},
      {225, 0x4600}, {226, 0x0005},  {227, 0},       {228, 0x00A5},  {229, 0x1E1},  {231, 0x1E2},
      {233, 0x1E3},  {235, 0x1E4},   {237, 0x1E0},   {239, 1},       {240, 1},      {241, 2},
      {242, 2},      {243, 3},       {244, 3},       {245, 2048},    {247, 0x5678}, {248, 0x1234},
      {249, 3},      {250, 0xBABE},  {251, 0xCAFE},  {253, 1},       {254, 0xFFFF}, {255, 7}}},
};

// Runs every row from a fresh input and compares the complete block, so the table also checks
// which words a setting must leave alone.
TEST_F(BoardBlocksTest, ParameterBlockWords) {
  for (const ParamCase& c : kParamCases) {
    SCOPED_TRACE(c.name);
    ParamInput in;
    c.set(in);
    Sqv23Parameters block;
    std::memset(&block, 0xA5, sizeof block);  // nothing of an earlier use may survive
    ASSERT_TRUE(ToParameters(&in.enc, &in.adjust, &in.job, &block));
    ExpectWords(Merge(kParamBase, c.words), block.udwData);
  }
  // Checked once after all rows: a conversion that succeeds must not have written an error line
  // either.
  EXPECT_EQ("", Log());
}

// Records with every field the parameter block carries set to an in-range value, none of them 0.
SqvQVVideoParam FullVideo() {
  // The round trip compares records byte by byte, so each value here has to fit its field in the
  // block: 31 for the five-bit delay, 127 for the seven-bit M, and 1 for flags, which cannot come
  // back as anything else. A field added to the block needs a fitting non-zero value here, or its
  // loss would go unnoticed.
  SqvQVVideoParam v{};
  v.fuwHorFilterMode = 3;
  v.fuwHorResolution = 2;
  v.isClipping = 1;
  v.isHHR = 1;
  v.isDigitalVideoInput = 1;
  v.uwVPPFrameDelay = 31;
  v.fuwNTSCStartLine = 3;
  v.fuwVirResolution = 1;
  v.fuwVideoFlag = 1;
  v.fuwEncMode = 1;
  v.isAutoEntryPoint = v.isFadeOutDetect = v.isAdaptiveFilter = v.is32PulldownDetect = 1;
  // The two halves differ, so reading them back in the wrong order would show.
  v.udwBitRate = 0xFEDCBA98;
  v.fuwType = 1;
  v.fuwFrame = 2;
  v.isPullDown = v.isVBVLastValue = v.isGOPEditable = v.isWordAlign = 1;
  v.isRateControl = v.isPictureIntOn = v.isBottomFieldFirst = 1;
  v.fuwAspectRatio = 0xFFFF;
  v.isIgnoreVBVBufErr = v.isSplicingMode = v.isClosedGOP = v.isAdaptiveQuantization = 1;
  v.fuwScanType = 1;
  v.isQCodeNonLinear = v.isNonDefaultIntraQMat = v.isNonDefaultNIntraQMat = v.isPESMode = 1;
  v.isNonDropFrameMode = v.isVBVDelayFFFFMode = v.isNoSequenceEndMode = v.isPrivateDataMode = 1;
  v.isUserDebugMode = v.isMPEG1Mode = v.isNoFieldMC = 1;
  v.wEffectiveAreaH = -720;
  v.wEffectiveAreaV = 576;
  v.wNumOfMBH = 255;
  v.wNumOfMBV = 36;
  v.wNumOfN = 200;
  v.wNumOfM = 127;
  v.isStartWithI = 1;
  v.wSequenceHeaderInterval = -32768;
  v.wAQParam = 32767;
  v.wIntraDCPrec = 3;
  v.udwVBVSize = 0x80000001;
  v.udwVBVInit = 0x7FFFFFFE;
  v.udwVBVLast = 0x00010002;
  v.wQInit = -3;
  // The block keeps only one byte of each of these two. 200 has to come back as 200, so the byte
  // is read as unsigned, and a negative value such as -20 would return as 236. Keep both within 0
  // to 255.
  v.wBitAllocParamPI = 200;
  v.wBitAllocParamBI = 100;
  for (int i = 0; i < 64; ++i) {
    // The intra matrix runs from 255 down to 192 and the other from 16 up to 79. No value occurs
    // twice, so swapped bytes, shifted entries or exchanged matrices all show.
    v.ubQMatrix4Intra[i] = static_cast<uint8_t>(255 - i);
    v.ubMatrix4NonIntra[i] = static_cast<uint8_t>(16 + i);
  }
  v.fuwSWMode = 0xABCD;
  v.fuwTestMode = 0x8000;
  // Stored as the zero-extended 0xFFF9, this must still come back as -7.
  v.wMinQ = -7;
  v.uwEditableGOPInterval = 0x1234;
  for (int i = 0; i < 12; ++i) v.wReserved1[i] = static_cast<int16_t>(-100 * i - 1);
  v.udwInputVideoFieldSize = 414720;
  v.udwSystemBitRate = 10080000;
  v.udwVideoPID = 0xE0;
  v.udwAudio1PID = 0xC0;
  v.udwAudio2PID = 0xBD;
  v.udwCCPID = 0x1FFF;
  v.udwPMTPID = 0x10;
  v.udwD1PID = 0x11111111;
  v.udwD2PID = 0x22222222;
  v.udwD3PID = 0x33333333;
  v.udwPESLength = 0xFFFFFFFF;
  v.udwPATCycle = 1;
  v.isCopyright = v.isOriginalOrCopy = 1;
  v.udwPCRInit = 0xCAFEBABE;
  v.udwAudioDTSInit = 0xDEADBEEF;
  v.wReserved2[0] = -1;
  v.wReserved2[1] = 0x7FFF;
  return v;
}

// As with the video record, values stay within their fields (31 for the bit rate, 30 and 17 for
// the five-bit mix levels) and flags are exactly 1, so that a byte comparison after the round trip
// is fair.
SqvQVAudioAC3Param FullAC3() {
  SqvQVAudioAC3Param a{};
  a.fuwSampleRate = 3;
  a.fuwBitRate = 31;
  a.isAutoDetectEmpasis = 1;
  a.fuwBitStreamMode = 7;
  a.fuwAudioCodingMode = 6;
  a.fuwCenterMixLevel = 3;
  a.fuwSurroundMixLevel = 2;
  a.fuwSurroundMode = 1;
  a.isLFECannelPresent = a.isCopyrightProtected = a.isOriginal = a.isDigitalDeemphais = 1;
  a.isCoupling = a.is1stTCBuried = a.is2ndTCBuried = a.isCHBWLowpassFilter = 1;
  a.isLFELowpassFilter = a.isDCHighpassFilter = a.isSurroundPhaseShift = a.is3dBAttenuatin = 1;
  a.isProductionInfoExist = 1;
  a.wMixLevel = 30;
  a.fuwRoomType = 3;
  a.wDialogNormalization = 29;
  a.isLangCodeExist = 1;
  a.wLangCode = 255;
  a.fuwDRangeCompMode = 5;
  a.isDRangeCompRF = 1;
  a.isProductionInfoExist2 = 1;
  a.wMixLevel2 = 17;
  a.fuwRoomType2 = 1;
  a.wDialogNormalization2 = 31;
  a.isLangCodeExist2 = 1;
  a.wLangCode2 = 128;
  a.fuwDRangeCompMode2 = 6;
  a.isDRangeCompRF2 = 1;
  a.fuwLchanNum = 7;
  a.fuwRchanNum = 6;
  a.fuwCchanNum = 5;
  return a;
}

// Values fill many of the fields to the top, such as 31 for the coding mode and 15 for the input
// gain, so a mask that is too narrow on either side of the round trip loses bits.
SqvQVAudioMPEG1AParam FullMPEG1() {
  SqvQVAudioMPEG1AParam m{};
  m.fuwSampleRate = 2;
  m.fuwBitRate = 29;
  m.isAutoDetectEmpasis = 1;
  m.fuwCodingMode = 31;
  m.fuwJointStereoMode = 3;
  m.isLowpassFilter = 1;
  m.fuwInputGain = 15;
  m.isNoCRC = m.isPrivateUse = m.isCopyright = m.isOriginal = 1;
  m.fuwEmphais = 3;
  m.fuwDRangeContMode = 7;
  m.fuwVBRMode = 3;
  m.fuwLchanNum = 4;
  m.fuwRchanNum = 5;
  m.fuwCchanNum = 6;
  return m;
}

// Writes a block from full records and reads it back for each single audio format and for none.
// Two things are checked: what the block carries returns unchanged, and what it does not carry is
// left alone in the target.
TEST_F(BoardBlocksTest, ParameterBlockRoundTrip) {
  const uint16_t kFormats[] = {kQvOutVideoES | kQvOutLPCM, kQvOutVideoES | kQvOutAC3,
                               kQvOutVideoES | kQvOutMPEG1Audio, kQvOutVideoES};
  for (uint16_t format : kFormats) {
    SCOPED_TRACE(format);
    ParamInput in;
    // The index is in the low bits and a changing digit in the top four, so all 64 values differ
    // and the whole 16 bits are used: entry 17 is 0x1011, entry 63 is 0xF03F.
    for (int i = 0; i < 64; ++i) in.enc.vinputParam.ubParam[i] = static_cast<uint16_t>(0x1000 * (i % 16) + i);
    in.enc.videoParam = FullVideo();
    in.enc.ac3Param = FullAC3();
    in.enc.mp2Param = FullMPEG1();
    in.enc.pcmParam = {15, 3, 7};
    // A positive gain, because reading back yields the unsigned low byte; a negative one would not
    // return as itself.
    in.adjust.wAudioInputADGain = 100;
    in.job.fuwOutFormat = format;
    Sqv23Parameters block;
    ASSERT_TRUE(ToParameters(&in.enc, &in.adjust, &in.job, &block));

    // Read back over a record whose other parts must survive untouched.
    ParamInput back;
    // A pattern other than 0 makes an unwanted clearing of the target as visible as an unwanted
    // write. The copy in `before` is what the untouched parts are compared with.
    std::memset(&back.enc, 0x5A, sizeof back.enc);
    const SqvEncParam before = back.enc;
    // The output format is an input of the read-back: it selects the audio record that words 88 to
    // 105 are unpacked into, so it must be set before the call.
    back.job.fuwOutFormat = format;
    back.job.udwWords[0] = 77;
    ASSERT_TRUE(FromParameters(&block, &back.enc, &back.adjust, &back.job));

    EXPECT_EQ(100, Val(back.adjust.wAudioInputADGain));
    EXPECT_TRUE(SameBytes(in.enc.vinputParam, back.enc.vinputParam));
    EXPECT_TRUE(SameBytes(in.enc.videoParam, back.enc.videoParam));
    const bool lpcm = format & kQvOutLPCM, ac3 = format & kQvOutAC3, mp1 = format & kQvOutMPEG1Audio;
    // Only the audio record named by the format is filled from the block; the other two must still
    // hold the pattern. With the video-only format all three do.
    EXPECT_TRUE(SameBytes(lpcm ? in.enc.pcmParam : before.pcmParam, back.enc.pcmParam));
    EXPECT_TRUE(SameBytes(ac3 ? in.enc.ac3Param : before.ac3Param, back.enc.ac3Param));
    EXPECT_TRUE(SameBytes(mp1 ? in.enc.mp2Param : before.mp2Param, back.enc.mp2Param));
    EXPECT_TRUE(SameBytes(before.vobParam, back.enc.vobParam));
    EXPECT_TRUE(SameBytes(before.muxParam, back.enc.muxParam));
    EXPECT_EQ(Val(before.isOutTcGenerate), Val(back.enc.isOutTcGenerate));
    EXPECT_EQ(Val(before.wNumData), Val(back.enc.wNumData));
    EXPECT_EQ(Val(before.ptcIns), Val(back.enc.ptcIns));
    // A block the host built leaves nothing for the descriptor's words.
    for (uint32_t word : back.job.udwWords) EXPECT_EQ(0u, word);
  }
}

// Blocks are built by hand here, since these rows need bits that ToParameters does not produce.
// The gain is taken from the low byte of word 17, while the bits above the low byte of words 16 to
// 23 go to the descriptor.
TEST_F(BoardBlocksTest, ParameterReadBackOfGainAndDescriptorWords) {
  struct Case {
    const char* name;
    Words block;
    int16_t gain;
    // Index 2 + k holds block word 16 + k shifted right by 8, so 0x203 in word 17 gives 2 at index
    // 3 and leaves 3 as the gain. Index 1 is bit 7 of word 16, counted only when word 0 is not 0.
    // Index 0 is 0 in every row.
    std::array<uint32_t, 10> words;  // descriptor words 1 to 10
  };
  const Case kCases[] = {
      {"gain -5 comes back as the unsigned byte", {{16, 123}, {17, 251}}, 251, {}},
      {"only the low byte of word 17", {{17, 0x1FF}}, 255, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"bit 7 of word 16 ignored while word 0 is 0", {{16, 0x80}}, 0, {}},
      {"bit 7 of word 16 once word 0 is in use",
       {{0, 1}, {16, 0x1280}, {23, 0xAB00}},
       0,
       {0, 1, 0x12, 0, 0, 0, 0, 0, 0, 0xAB}},
      {"words 16 to 23 shifted right by 8",
       {{16, 0x100}, {17, 0x203}, {18, 0x300}, {19, 0x400}, {20, 0x500}, {21, 0x600}, {22, 0x700}, {23, 0xFFFFFF00}},
       3,
       {0, 0, 1, 2, 3, 4, 5, 6, 7, 0xFFFFFF}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Sqv23Parameters block{};
    for (const auto& [word, value] : c.block) block.udwData[word] = value;
    ParamInput back;
    back.job.udwWords[0] = 0xFFFFFFFF;  // overwritten too
    ASSERT_TRUE(FromParameters(&block, &back.enc, &back.adjust, &back.job));
    EXPECT_EQ(c.gain, Val(back.adjust.wAudioInputADGain));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(c.words[i], back.job.udwWords[i]) << "descriptor word " << i + 1;
  }
}

// ---- Control block ------------------------------------------------------------------------------------------------

struct ControlInput {
  // `withStart` records that a row wants its start method used. The rows themselves put a null
  // method pointer into the descriptor, and the test connects it to `start` later.
  SqvSystemParam sys{};
  SqvEncParam enc{};
  SqvREncMethod start{};
  JobDescriptor job{};
  bool withStart = false;
};

struct ControlCase {
  const char* name;
  std::function<void(ControlInput&)> set;
  // Nothing is merged into these, unlike the parameter rows, so words that most jobs share, such
  // as 0 and 17, are repeated in each row.
  Words words;  // every non-zero word
};

// In word 1 the rows show 0x01 for an off-line job, 0x04 for no audio and 0x08 for no video. The
// audio format shows in words 32 and 33: LPCM gives 1 << 5 and 4, AC-3 gives 2 << 5 and 0, MPEG-1
// audio gives 0 and 1. With two audio bits the later one replaces both words, whereas the
// parameter block goes by the first.
const ControlCase kControlCases[] = {
    {"off-line job without audio",
     [](ControlInput& in) {
       in.job = {kQvMethodOffline, kQvOutVideoES, {}, nullptr};
       // Sets 0x10 in word 1; isPCIRaw in the next row sets 0x20.
       in.sys.isPCIBS = 1;
     },
     {{0, 0x40}, {1, 0x05 | 0x10}, {17, 7}}},
    {"real-time job with video and AC-3",
     [](ControlInput& in) {
       in.job = {kQvMethodRealtime, kQvOutVideoES | kQvOutAC3, {}, nullptr};
       in.sys.isPCIRaw = 2;
     },
     {{0, 0x40}, {1, 0x20}, {17, 7}, {32, 2 << 5}}},
    {"LPCM", [](ControlInput& in) { in.job = {kQvMethodRealtime, kQvOutVideoES | kQvOutLPCM, {}, nullptr}; },
     {{0, 0x40}, {17, 7}, {32, 1 << 5}, {33, 4}}},
    {"MPEG-1 audio",
     [](ControlInput& in) { in.job = {kQvMethodRealtime, kQvOutVideoES | kQvOutMPEG1Audio, {}, nullptr}; },
     {{0, 0x40}, {17, 7}, {33, 1}}},
    {"LPCM and AC-3: the last bit decides",
     [](ControlInput& in) { in.job = {kQvMethodRealtime, kQvOutLPCM | kQvOutAC3, {}, nullptr}; },
     {{0, 0x40}, {1, 0x08}, {17, 7}, {32, 2 << 5}}},
    {"LPCM and MPEG-1 audio",
     [](ControlInput& in) { in.job = {kQvMethodRealtime, kQvOutLPCM | kQvOutMPEG1Audio, {}, nullptr}; },
     {{0, 0x40}, {1, 0x08}, {17, 7}, {33, 1}}},
    {"audio only, video to the first target as well",
     [](ControlInput& in) { in.job = {kQvMethodOffline, kQvOutAC3 | kQvOutVideoToFirst, {}, nullptr}; },
     {{0, 0x40}, {1, 0x01 | 0x08}, {32, 2 << 5}}},
    {"start by time code, non-drop frame",
     [](ControlInput& in) {
       in.job = {kQvMethodRealtime, kQvOutVideoES | kQvOutMPEG1Audio, {}, nullptr};
       in.withStart = true;
       // The two time codes fill words 2 to 5 and 7 to 10, one part a word. The -1 between them
       // goes to word 6 zero-extended, as 0xFFFF. Word 0 combines the method 2 with 3 << 2 and a
       // drop-frame mark.
       in.start = {kQvREncTimeCode, 3, {1, 2, 3, 4}, -1, {5, 6, 7, 8}};
       // Non-drop frame puts 0x80 into word 0 where the other rows have 0x40, so this row expects
       // 2 | 12 | 0x80 = 0x8E.
       in.enc.videoParam.isNonDropFrameMode = 1;
     },
     {{0, 2 | 3 << 2 | 0x80},
      {2, 1},
      {3, 2},
      {4, 3},
      {5, 4},
      {6, 0xFFFF},
      {7, 5},
      {8, 6},
      {9, 7},
      {10, 8},
      {17, 7},
      {33, 1}}},
    {"manual start: no time codes",
     [](ControlInput& in) {
       in.job = {kQvMethodRealtime, kQvOutVideoES | kQvOutMPEG1Audio, {}, nullptr};
       in.withStart = true;
       // The time codes are filled in on purpose: with a manual start words 2 to 10 must remain 0,
       // and only the second field, 5 << 2, reaches word 0.
       in.start = {kQvREncManual, 5, {1, 2, 3, 4}, 9, {5, 6, 7, 8}};
     },
     {{0, 5 << 2 | 0x40}, {17, 7}, {33, 1}}},
    {"fields masked to their widths",
     [](ControlInput& in) {
       in.job = {kQvMethodRealtime, kQvOutVideoES | kQvOutMPEG1Audio, {}, nullptr};
       in.withStart = true;
       // Two bits are kept of the method and four of the next field: 6 becomes 2 and 0x1F becomes
       // 0xF, so word 0 is 2 | 0x3C | 0x40 = 0x7E.
       in.start = {6, 0x1F, {}, 0, {}};
       in.enc.isOutTcGenerate = 4;
       in.enc.fuwOutTcMode = 0x1F;
       in.enc.tcOutTcInit = {10, 20, 30, 40};
       in.enc.isAudioOutput = 1;
       // Both burst lengths share word 16 with a byte each: 0x1FF is cut to 0xFF and 0x102 to
       // 0x02, which gives 0x02FF.
       in.sys.uwBurstLenForRead = 0x1FF;
       in.sys.uwBurstLenForWrite = 0x102;
       in.sys.fuwAudioOutputQuality = 2;  // bit 0 only
       in.sys.isAudioOutputInvalid = 1;
       in.sys.isTCOutFromQV = 1;
       // The audio input type keeps two bits and the clock three: 7 becomes 3, 0xF becomes 7, and
       // word 34 is 3 | 7 << 2 = 31. The video input type is cut to two bits as well, so 6 becomes
       // 2 in word 40.
       in.sys.fuwAudioInputType = 7;
       in.sys.fuwAudioClock = 0xF;
       in.sys.fuwVideoInputType = 6;
     },
     {{0, 2 | 0xF << 2 | 0x40},
      {2, 0},
      {11, 1 | 0xF << 1},
      {12, 10},
      {13, 20},
      {14, 30},
      {15, 40},
      {16, 0xFF | 0x02 << 8},
      {17, 7},
      {32, 2 | 4},
      {33, 1 | 8},
      {34, 3 | 7 << 2},
      {40, 2}}},
};

TEST_F(BoardBlocksTest, ControlBlockWords) {
  for (const ControlCase& c : kControlCases) {
    SCOPED_TRACE(c.name);
    ControlInput in;
    c.set(in);
    // Has to follow c.set, because the rows assign the whole descriptor with a null pointer and
    // would wipe an earlier setting. Rows without a start method also check that the null pointer
    // is accepted.
    if (in.withStart) in.job.pREncMethod = &in.start;
    Sqv23Controls block;
    // Pre-filled so that any word ToControls leaves unwritten is seen, including those expected to
    // be 0.
    std::memset(&block, 0xA5, sizeof block);
    ASSERT_TRUE(ToControls(&in.sys, &in.enc, &in.job, &block));
    ExpectWords(c.words, block.udwData);
  }
  EXPECT_EQ("", Log());
}

// Limited to one audio bit because the block holds a single audio code: of two bits only the last
// would return. A format without audio is left out too, since it reads back as AC-3.
TEST_F(BoardBlocksTest, ControlBlockRoundTripWithOneAudioBit) {
  const uint16_t kFormats[] = {kQvOutVideoES | kQvOutLPCM, kQvOutVideoES | kQvOutAC3,
                               kQvOutVideoES | kQvOutMPEG1Audio, kQvOutLPCM, kQvOutAC3, kQvOutMPEG1Audio};
  for (uint16_t method : {kQvMethodRealtime, kQvMethodOffline}) {
    for (uint16_t format : kFormats) {
      SCOPED_TRACE(std::to_string(method) + " / " + std::to_string(format));
      ControlInput in;
      std::strcpy(in.sys.szTmpDir, "c:\\tmp");
      in.sys.isPCIBS = 1;
      in.sys.isPCIRaw = 1;
      in.sys.uwBurstLenForRead = 0xFE;
      in.sys.uwBurstLenForWrite = 0x81;
      in.sys.fuwAudioOutputQuality = 1;
      in.sys.isAudioOutputInvalid = 1;
      in.sys.isTCOutFromQV = 1;
      in.sys.fuwAudioInputType = 2;
      in.sys.fuwAudioClock = 5;
      in.sys.fuwVideoInputType = 3;
      in.enc.isOutTcGenerate = 1;
      in.enc.fuwOutTcMode = 9;
      in.enc.tcOutTcInit = {23, 59, 58, 29};
      in.enc.isAudioOutput = 1;
      // A time-code start, so that words 2 to 10 are in use and the whole record can be compared.
      // 15 is the largest value its four bits take, and -3 has to regain its sign from the
      // zero-extended word.
      in.start = {kQvREncTimeCode, 15, {1, 0, 30, 12}, -3, {2, 10, 0, 24}};
      in.job = {method, format, {}, &in.start};
      Sqv23Controls block;
      ASSERT_TRUE(ToControls(&in.sys, &in.enc, &in.job, &block));

      ControlInput back;
      // The directory and the buffer count are not part of the block, so the read-back must leave
      // these marks in place.
      std::strcpy(back.sys.szTmpDir, "untouched");
      back.sys.wNumOfTransBufMax = 12;
      back.job.pREncMethod = &back.start;
      ASSERT_TRUE(FromControls(&block, &back.sys, &back.enc, &back.job));

      EXPECT_EQ(method, back.job.fuwMethod);
      EXPECT_EQ(format, back.job.fuwOutFormat);
      EXPECT_TRUE(SameBytes(in.start, back.start));
      EXPECT_STREQ("untouched", back.sys.szTmpDir);
      EXPECT_EQ(12, Val(back.sys.wNumOfTransBufMax));
      // The expected record is the input with the two uncarried fields replaced by the marks. The
      // byte comparison also covers what follows the terminator of szTmpDir: "untouched" is longer
      // than "c:\tmp", so nothing of the old text remains behind it.
      SqvSystemParam wantSys = in.sys;
      std::strcpy(wantSys.szTmpDir, "untouched");
      wantSys.wNumOfTransBufMax = 12;
      EXPECT_TRUE(SameBytes(wantSys, back.sys));
      EXPECT_EQ(1u, Val(back.enc.isOutTcGenerate));
      EXPECT_EQ(9, Val(back.enc.fuwOutTcMode));
      EXPECT_TRUE(SameBytes(in.enc.tcOutTcInit, back.enc.tcOutTcInit));
      EXPECT_EQ(1u, Val(back.enc.isAudioOutput));
    }
  }
  EXPECT_EQ("", Log());
}

// Reading back is more lenient than writing. Codes 0 and 2 both mean AC-3 and 1 and 3 both mean
// MPEG-1 audio, either of the two low bits of word 1 means off-line, and the no-audio bit 0x04 is
// not turned into a format without audio.
TEST_F(BoardBlocksTest, ControlReadBackOfJobAndAudioCodes) {
  struct Case {
    const char* name;
    uint32_t word1;
    uint32_t word33;
    uint16_t method;
    uint16_t format;
  };
  const Case kCases[] = {
      {"no audio reads back as AC-3", 0x04, 0, kQvMethodRealtime, kQvOutVideoES | kQvOutAC3},
      {"code 2 is AC-3", 0, 2, kQvMethodRealtime, kQvOutVideoES | kQvOutAC3},
      {"code 3 is MPEG-1 audio", 0, 3, kQvMethodRealtime, kQvOutVideoES | kQvOutMPEG1Audio},
      {"off-line by bit 1 too", 0x02, 4, kQvMethodOffline, kQvOutVideoES | kQvOutLPCM},
      {"no video", 0x08, 1, kQvMethodRealtime, kQvOutMPEG1Audio},
      {"neither video nor audio still reads as video", 0x0C, 0, kQvMethodRealtime, kQvOutVideoES | kQvOutAC3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Sqv23Controls block{};
    block.udwData[1] = c.word1;
    block.udwData[33] = c.word33;
    SqvSystemParam sys{};
    SqvEncParam enc{};
    // The method pointer is null, which the read-back has to accept; the start fields of the block
    // then go nowhere.
    JobDescriptor job{};  // without a start method
    ASSERT_TRUE(FromControls(&block, &sys, &enc, &job));
    EXPECT_EQ(c.method, job.fuwMethod);
    EXPECT_EQ(c.format, job.fuwOutFormat);
  }
  EXPECT_EQ("", Log());
}

// The code is the low three bits of word 33, with bit 3 a separate flag, so 0xF is code 7 with
// that flag set. A refused block must leave the target records as they were.
TEST_F(BoardBlocksTest, ControlReadBackRefusesUnknownAudioCodes) {
  for (uint32_t code : {5u, 6u, 7u, 0xFu}) {
    SCOPED_TRACE(code);
    ClearLog();
    Sqv23Controls block{};
    // Words 0 and 1 carry a start method and the PCI flags, which would show in `start` and `sys`
    // if anything were stored before the audio code is checked.
    block.udwData[0] = 2;
    block.udwData[1] = 0x31;
    block.udwData[33] = code;
    SqvSystemParam sys{};
    SqvEncParam enc{};
    SqvREncMethod start{};
    // 0x4321 is only a mark, there to show that the output format is not overwritten on failure.
    JobDescriptor job{kQvMethodRealtime, 0x4321, {}, &start};
    EXPECT_FALSE(FromControls(&block, &sys, &enc, &job));
    EXPECT_EQ("# Error: 0 : Illegal conrol\n", Log());
    EXPECT_EQ(0x4321, job.fuwOutFormat);
    EXPECT_EQ(0u, Val(start.fudwMethod));
    EXPECT_EQ(0u, Val(sys.isPCIBS));
  }
}

// ---- Missing records ----------------------------------------------------------------------------------------------

TEST_F(BoardBlocksTest, MissingRecordsFailWithTheirLine) {
  // All records exist and are zero, so each row can leave out exactly one by passing null, and any
  // write to an output block can be seen at the end.
  SqvSystemParam sys{};
  SqvEncParam enc{};
  SqvAdjustParam adjust{};
  JobDescriptor job{};
  Sqv23Parameters params{};
  Sqv23Controls ctrl{};
  Sqv23Entries entries{};
  SqvTimeCode list[1] = {};

  struct Case {
    const char* name;
    std::function<bool()> call;
    const char* line;
  };
  const Case kCases[] = {
      {"to parameters without block", [&] { return ToParameters(&enc, &adjust, &job, nullptr); },
       "Nothing parameter p23Param:"},
      {"to parameters without gain", [&] { return ToParameters(&enc, nullptr, &job, &params); },
       "Nothing parameter p23Param:"},
      {"to parameters without job", [&] { return ToParameters(&enc, &adjust, nullptr, &params); },
       "Nothing parameter p23Param:"},
      {"from parameters without encode parameters", [&] { return FromParameters(&params, nullptr, &adjust, &job); },
       "Nothing parameter p23Param:"},
      {"to controls without system", [&] { return ToControls(nullptr, &enc, &job, &ctrl); },
       "Nothing control p23Ctrl:"},
      {"from controls without job", [&] { return FromControls(&ctrl, &sys, &enc, nullptr); },
       "Nothing control p23Ctrl:"},
      {"from controls without block", [&] { return FromControls(nullptr, &sys, &enc, &job); },
       "Nothing control p23Ctrl:"},
      {"to entries without list record", [&] { return ToEntries(&enc, nullptr); }, "Nothing entry point"},
      {"from entries without encode parameters", [&] { return FromEntries(&entries, 1, nullptr, list); },
       "Nothing entry point"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The lambdas share one log, so it is emptied first; otherwise the check for the line at
    // position 0 would find that of an earlier row.
    ClearLog();
    EXPECT_FALSE(c.call());
    // Only the beginning is compared, because the pointer values printed after it differ from run
    // to run.
    EXPECT_EQ(0u, Log().find(std::string("# Error: 0 : ") + c.line)) << Log();
    EXPECT_EQ('\n', Log().back());
  }
  // The output records were not written.
  EXPECT_TRUE(SameBytes(Sqv23Parameters{}, params));
  EXPECT_TRUE(SameBytes(Sqv23Controls{}, ctrl));
}

TEST_F(BoardBlocksTest, MissingRecordLineNamesEveryPointer) {
  SqvEncParam enc{};
  JobDescriptor job{};
  // Two of the four pointers are null and two are not, so the line must show both kinds and in the
  // right places.
  ASSERT_FALSE(ToControls(nullptr, &enc, &job, nullptr));
  // Four pointers in order: block, system, encode, job; the missing ones print as 0.
  const std::string log = Log();
  // Drops the prefix. If the text were absent, find would return npos and substr would throw,
  // which also fails the test.
  const std::string tail = log.substr(log.find("Nothing control"));
  EXPECT_NE(std::string::npos, tail.find("p23Ctrl:00000000 pSParam:00000000 pEParam:")) << tail;
  EXPECT_EQ(std::string::npos, tail.find("pEParam:00000000")) << tail;
  EXPECT_EQ(std::string::npos, tail.find("pOParam:00000000")) << tail;
}

// ---- Entry points -------------------------------------------------------------------------------------------------

class BoardEntriesTest : public BoardBlocksTest {
 protected:
  void TearDown() override {
    // Runs before the base class is torn down and while m_list still exists, so no registration
    // outlives the list it was made for. The token is 0 if nothing was registered.
    qvUnregisterEntryPoints(m_token);
    BoardBlocksTest::TearDown();
  }
  // Points `enc` at `list` with `count` entries.
  void Use(SqvEncParam& enc, const std::vector<SqvTimeCode>& list, int count) {
    // The previous registration goes before m_list is assigned, since the assignment may move or
    // free the storage that was registered.
    qvUnregisterEntryPoints(m_token);
    m_list = list;
    // ptcIns holds this registry token rather than an address, and 0 stands for no list. The count
    // is passed separately from the list so that a case can claim more or fewer entries than there
    // are.
    m_token = m_list.empty() ? 0 : qvRegisterEntryPoints(m_list.data(), m_list.size());
    enc.ptcIns = m_token;
    enc.wNumData = static_cast<int16_t>(count);
  }
  std::vector<SqvTimeCode> m_list;
  uint32_t m_token = 0;
};

// An entry packs the hour with the minute << 16, and the second with the frame << 16. The order
// must come from the time and not from the packed numbers: 1:00:00:00 packs to 1 and 0:59 to 59 <<
// 16, yet 1:00:00:00 is expected last.
TEST_F(BoardEntriesTest, SentSortedOnceEach) {
  struct Case {
    const char* name;
    std::vector<SqvTimeCode> list;
    // The count is applied to the unsorted list. With {3, 2, 1} hours and a count of 2, hours 3
    // and 2 are taken and sent as 2, 3, while hour 1 is never considered. A count larger than the
    // list is cut to its size.
    int count;
    std::vector<Sqv23Entry> want;
  };
  const Case kCases[] = {
      {"repeats dropped, earliest first",
       {{0, 1, 0, 0}, {0, 0, 30, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
       4,
       {{0, 30}, {1 << 16, 0}}},
      {"hours before minutes, seconds before frames",
       {{1, 0, 0, 0}, {0, 59, 59, 29}, {0, 59, 59, 28}, {0, 59, 58, 29}},
       4,
       {{59 << 16, 58 | 29 << 16}, {59 << 16, 59 | 28 << 16}, {59 << 16, 59 | 29 << 16}, {1, 0}}},
      {"only the counted entries", {{3, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}}, 2, {{2, 0}, {3, 0}}},
      {"count beyond the list", {{5, 0, 0, 1}}, 3, {{5, 1 << 16}}},
      {"count 0", {{5, 0, 0, 1}}, 0, {}},
      {"no list", {}, 4, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SqvEncParam enc{};
    Use(enc, c.list, c.count);
    Sqv23Entries entries;
    // The entry count has to be written even when it is 0, as in the last two rows; a leftover
    // 0xA5A5A5A5 would fail the size check.
    std::memset(&entries, 0xA5, sizeof entries);
    ASSERT_TRUE(ToEntries(&enc, &entries));
    ASSERT_EQ(c.want.size(), entries.udwNumEntries);
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(c.want[i].udwHourMinute, entries.entry[i].udwHourMinute) << i;
      EXPECT_EQ(c.want[i].udwSecondFrame, entries.entry[i].udwSecondFrame) << i;
    }
  }
}

TEST_F(BoardEntriesTest, AtMost256AreSent) {
  std::vector<SqvTimeCode> list;
  // The list runs backwards to show that the limit applies before sorting. Sorting first would
  // send 0:00 to 4:15 (entries 0 to 255), but 0:44 to 4:59 is expected.
  for (int i = 299; i >= 0; --i) list.push_back({static_cast<uint8_t>(i / 60), static_cast<uint8_t>(i % 60), 0, 0});
  SqvEncParam enc{};
  Use(enc, list, 300);
  Sqv23Entries entries;
  ASSERT_TRUE(ToEntries(&enc, &entries));
  ASSERT_EQ(256u, entries.udwNumEntries);
  // The first 256 of the list (299 down to 44), sorted: 44 first, 299 last.
  EXPECT_EQ(0u | 44u << 16, entries.entry[0].udwHourMinute);
  EXPECT_EQ(4u | 59u << 16, entries.entry[255].udwHourMinute);
}

// The stored count is the smallest of the board's count in its low 16 bits, the room of the read
// buffer, the 256 entries of the block and, if there is a list, its size. For 5 entries, room 8
// and a list of 3 that is 3; without a list, 300 with room 1000 gives 256.
TEST_F(BoardEntriesTest, ReadBackNeverExceedsTheRoomOfEitherList) {
  struct Case {
    const char* name;
    uint32_t boardCount;
    size_t room;       // entries the read buffer held
    size_t listSize;   // 0: the parameters have no list
    int16_t stored;
  };
  const Case kCases[] = {
      {"as many as asked", 2, 2, 4, 2},
      {"board claims more than the buffer held", 1000, 2, 4, 2},
      {"board claims more than the list holds", 5, 8, 3, 3},
      {"count in the low 16 bits only", 0x10003, 8, 8, 3},
      {"no list: the count read", 5, 8, 0, 5},
      {"no list: never beyond the buffer", 300, 1000, 0, 256},
      {"empty answer", 0, 4, 4, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Sqv23Entries entries{};
    entries.udwNumEntries = c.boardCount;
    for (uint32_t i = 0; i < kSqv23MaxEntries; ++i) {
      // Four consecutive numbers starting at i + 1, so hour, minute, second and frame differ
      // within an entry and from entry to entry. The first reads 1, 2, 3, 4.
      entries.entry[i] = {(i + 1) | (i + 2) << 16, (i + 3) | (i + 4) << 16};
    }
    const SqvTimeCode kGuard = {0xEE, 0xEE, 0xEE, 0xEE};
    // The extra entry also keeps the vector from being empty when listSize is 0, so back() is
    // valid in every row. The span handed to FromEntries leaves it out.
    std::vector<SqvTimeCode> buffer(c.listSize + 1, kGuard);  // one guard entry past the list
    SqvEncParam enc{};
    ASSERT_TRUE(FromEntries(&entries, c.room, &enc, std::span<SqvTimeCode>(buffer.data(), c.listSize)));
    EXPECT_EQ(c.stored, Val(enc.wNumData));
    // Entries past the stored count must still hold the guard: the rest of the caller's list is
    // not cleared.
    for (size_t i = 0; i < c.listSize; ++i) {
      const SqvTimeCode& tc = buffer[i];
      if (i < static_cast<size_t>(c.stored)) {
        EXPECT_EQ(i + 1, tc.bHour);
        EXPECT_EQ(i + 2, tc.bMinute);
        EXPECT_EQ(i + 3, tc.bSecond);
        EXPECT_EQ(i + 4, tc.bFrame);
      } else {
        EXPECT_TRUE(SameBytes(kGuard, tc)) << "entry " << i << " written";
      }
    }
    EXPECT_TRUE(SameBytes(kGuard, buffer.back())) << "written past the list";
  }
}

// Of four entries with one repeat, three come back in time order. The original order and the
// repeat are lost, so the result is compared with the sorted distinct list and not with the input.
TEST_F(BoardEntriesTest, RoundTripGivesTheSortedDistinctList) {
  SqvEncParam enc{};
  Use(enc, {{0, 2, 0, 0}, {0, 1, 0, 15}, {0, 2, 0, 0}, {0, 1, 0, 14}}, 4);
  Sqv23Entries entries;
  ASSERT_TRUE(ToEntries(&enc, &entries));
  SqvTimeCode back[4] = {};
  SqvEncParam read{};
  // The number of entries sent doubles as the room here, so neither limit cuts anything: 3 entries
  // fit the list of 4.
  ASSERT_TRUE(FromEntries(&entries, entries.udwNumEntries, &read, back));
  ASSERT_EQ(3, read.wNumData);
  const SqvTimeCode kWant[] = {{0, 1, 0, 14}, {0, 1, 0, 15}, {0, 2, 0, 0}};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameBytes(kWant[i], back[i])) << i;
}

}  // namespace
