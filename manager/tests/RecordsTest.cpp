// Records of the manager's interface: their stored byte image, the entry-point tokens and the trace dumps.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QvMpgRecords.h"
#include "manager/EntryPointRegistry.h"
#include "manager/RecordDump.h"
#include "platform/sys/Registry.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::manager::DumpRecord;

// ---- Stored byte image ------------------------------------------------------------------------------------------

// The all-parameter record is stored byte for byte: values must land little-endian at their fixed offsets.
TEST(AllParamImage, FieldsLandAtTheirOffsets) {
  SqvAllParam p{};
  p.system.wNumOfTransBufMax = 0x0102;
  p.system.fuwVideoInputType = 0x0304;
  p.adjust.wAudioInputADGain = -2;
  p.defEnc.muxParam.udwAudioID = 0x000000BD;
  p.defEnc.tcOutTcInit = {1, 2, 3, 4};
  p.defEnc.ac3Param.fuwBitRate = 0x0506;
  p.defEnc.videoParam.udwBitRate = 0x11223344;
  p.defEnc.videoParam.wReserved2[1] = 0x0708;
  p.defEnc.wNumData = 0x0A09;
  p.defEnc.ptcIns = 0xDDCCBBAA;

  unsigned char image[sizeof(SqvAllParam)];
  std::memcpy(image, &p, sizeof image);

  struct Expect {
    size_t offset;
    std::vector<unsigned char> bytes;
  };
  const Expect kExpected[] = {
      {262, {0x02, 0x01}},                    // system.wNumOfTransBufMax
      {290, {0x04, 0x03}},                    // system.fuwVideoInputType
      {292, {0xFE, 0xFF}},                    // adjust.wAudioInputADGain
      {358, {0xBD, 0x00, 0x00, 0x00}},        // defEnc.muxParam.udwAudioID
      {410, {1, 2, 3, 4}},                    // defEnc.tcOutTcInit: hours, minutes, seconds, frames
      {548, {0x06, 0x05}},                    // defEnc.ac3Param.fuwBitRate
      {756, {0x44, 0x33, 0x22, 0x11}},        // defEnc.videoParam.udwBitRate
      {1122, {0x08, 0x07}},                   // defEnc.videoParam.wReserved2[1]
      {1124, {0x09, 0x0A}},                   // defEnc.wNumData
      {1126, {0xAA, 0xBB, 0xCC, 0xDD}},       // defEnc.ptcIns, the last four bytes
  };
  for (const auto& e : kExpected) {
    SCOPED_TRACE(e.offset);
    EXPECT_EQ(e.bytes, std::vector<unsigned char>(image + e.offset, image + e.offset + e.bytes.size()));
  }
}

// ---- Entry-point tokens -----------------------------------------------------------------------------------------

class EntryPoints : public ::testing::Test {
 protected:
  void TearDown() override {
    for (uint32_t token : m_tokens) qvUnregisterEntryPoints(token);
  }
  uint32_t Register(const SqvTimeCode* list, size_t n) {
    uint32_t token = qvRegisterEntryPoints(list, n);
    m_tokens.push_back(token);
    return token;
  }
  std::vector<uint32_t> m_tokens;
};

TEST_F(EntryPoints, TokenStoredInRecordSurvivesByteCopyAndResolves) {
  SqvTimeCode list[3] = {{0, 0, 10, 0}, {0, 1, 0, 15}, {0, 2, 30, 29}};
  SqvAllParam p{};
  p.defEnc.wNumData = 3;
  const uint32_t token = Register(list, 3);
  ASSERT_NE(0u, token);
  p.defEnc.ptcIns = token;

  // As the plug-ins keep it: the record's bytes written out and read back.
  unsigned char stored[sizeof p];
  std::memcpy(stored, &p, sizeof p);
  SqvAllParam back;
  std::memcpy(&back, stored, sizeof back);

  auto resolved = qvResolveEntryPoints(back.defEnc.ptcIns);
  EXPECT_EQ(list, resolved.data());
  EXPECT_EQ(3u, resolved.size());

  // The list stays its owner's: a later change is seen through the token.
  list[1].bFrame = 20;
  EXPECT_EQ(20, qvEntryPointsOf(back.defEnc)[1].bFrame);
}

TEST_F(EntryPoints, CountAndListDecideTheEntries) {
  SqvTimeCode list[4] = {};
  const uint32_t token = Register(list, 4);
  struct Case {
    const char* name;
    int16_t wNumData;
    uint32_t ptcIns;
    size_t want;
  };
  const Case kCases[] = {
      {"count below the list", 2, token, 2},
      {"count equal to the list", 4, token, 4},
      {"count beyond the list is cut to it", 300, token, 4},
      {"zero count sends nothing whatever the token", 0, token, 0},
      {"negative count", -1, token, 0},
      {"no token", 3, 0, 0},
      {"token of another process", 3, token ^ 0x5A5A5A5A, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SqvEncParam param{};
    param.wNumData = c.wNumData;
    param.ptcIns = c.ptcIns;
    EXPECT_EQ(c.want, qvEntryPointsOf(param).size());
  }
}

TEST_F(EntryPoints, RegistrationRules) {
  SqvTimeCode a[2] = {}, b[5] = {};
  EXPECT_EQ(0u, qvRegisterEntryPoints(nullptr, 4));
  EXPECT_EQ(0u, qvRegisterEntryPoints(a, 0));
  EXPECT_TRUE(qvResolveEntryPoints(0).empty());

  const uint32_t ta = Register(a, 2);
  const uint32_t tb = Register(b, 5);
  EXPECT_NE(ta, tb);
  // the same array again keeps its token and takes the new capacity
  EXPECT_EQ(ta, qvRegisterEntryPoints(a, 1));
  EXPECT_EQ(1u, qvResolveEntryPoints(ta).size());

  qvUnregisterEntryPoints(ta);
  EXPECT_TRUE(qvResolveEntryPoints(ta).empty());
  EXPECT_EQ(b, qvResolveEntryPoints(tb).data());
  qvUnregisterEntryPoints(0);  // ignored
  qvUnregisterEntryPoints(ta);
}

TEST(EntryPointThreads, ConcurrentOwnersSeeOnlyTheirLists) {
  constexpr int kThreads = 4, kRounds = 500;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &failures] {
      SqvTimeCode list[8] = {};
      for (int r = 0; r < kRounds; ++r) {
        const size_t n = 1 + (r + i) % 8;
        uint32_t token = qvRegisterEntryPoints(list, n);
        auto got = qvResolveEntryPoints(token);
        if (got.data() != list || got.size() != n) ++failures[i];
        qvUnregisterEntryPoints(token);
        if (!qvResolveEntryPoints(token).empty()) ++failures[i];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(0, failures[i]) << "thread " << i;
}

// ---- Trace dumps ------------------------------------------------------------------------------------------------

constexpr const char kLogKey[] = "SOFTWARE\\QvTest\\RecordDump";

/// A private logger at the trace level writing into a file of the test's root.
class DumpTest : public qv::test::RootedTest {
 protected:
  void SetUp() override { SetMode("print all"); }

  void SetMode(const char* mode) {
    qv::sys::HKEY key = nullptr;
    ASSERT_EQ(0, qv::sys::RegCreateKeyExA(qv::sys::HKEY_LOCAL_MACHINE, kLogKey, 0, qv::sys::KEY_ALL_ACCESS, &key,
                                          nullptr));
    ASSERT_EQ(0, qv::sys::RegSetString(key, "Print Mode", mode));
    ASSERT_EQ(0, qv::sys::RegSetString(key, "Print File", LogPath()));
    qv::sys::RegCloseKey(key);
  }

  std::string LogPath() const { return m_root.root() + "/trace.log"; }

  /// What `dump` writes through a fresh logger.
  std::string Capture(const std::function<void(CLogObject&)>& dump) {
    {
      CLogObject log(kLogKey);
      dump(log);
    }
    return qv::test::ReadFileText(LogPath());
  }
};

SqvAllParam PopulatedAllParam(uint32_t entryToken) {
  SqvAllParam p{};
  SqvSystemParam& s = p.system;
  std::strcpy(s.szTmpDir, "C:\\Temp\\qv");
  s.wNumOfTransBufInit = 16;
  s.wNumOfTransBufMax = 64;
  s.isPCIBS = 1;
  s.uwBurstLenForRead = 32;
  s.uwBurstLenForWrite = 16;
  s.fuwAudioOutputQuality = 2;
  s.isTCOutFromQV = 1;
  s.fuwAudioInputType = 0x0101;
  s.fuwAudioClock = 3;
  s.fuwVideoInputType = 0x0010;
  p.adjust.wAudioInputADGain = -6;

  SqvEncParam& e = p.defEnc;
  e.isDeleteSequenceEnd = 1;
  e.vobParam.isUserParam = 1;
  e.vobParam.udwAudioStartPTS = 3003;
  e.vobParam.udwVideoStartPTS = 6006;
  e.vobParam.udwVOBID = 1;
  e.vobParam.udwCELLID = 2;
  e.vobParam.isDRangeCtrl = 1;
  e.vobParam.wDRangeCtrlX = -3;
  e.vobParam.wDRangeCtrlY = 4;
  e.vobParam.isSplitFile = 1;
  e.muxParam.udwSystemBitRate = 10080000;
  e.muxParam.udwVideoID = 0xE0;
  e.muxParam.udwAudioID = 0xC0;
  e.muxParam.isSystemRateControl = 1;
  e.muxParam.wPackSize = 2048;
  for (int i = 0; i < 32; ++i) e.muxParam.ubReserved[i] = static_cast<uint8_t>(i);
  e.isOutTcGenerate = 1;
  e.fuwOutTcMode = 1;
  e.tcOutTcInit = {1, 0, 0, 0};
  e.isAudioOutput = 1;
  for (int i = 0; i < 64; ++i) e.vinputParam.ubParam[i] = static_cast<uint16_t>(i);
  e.vinputParam.ubParam[63] = 0x1FF;

  SqvQVAudioAC3Param& a = e.ac3Param;
  a.fuwBitRate = 0x12;
  a.isAutoDetectEmpasis = 1;
  a.fuwAudioCodingMode = 2;
  a.isCopyrightProtected = 1;
  a.isOriginal = 1;
  a.isCHBWLowpassFilter = 1;
  a.isDCHighpassFilter = 1;
  a.wDialogNormalization = -27;
  a.wLangCode = 9;
  a.fuwDRangeCompMode = 1;
  a.wDialogNormalization2 = -31;
  a.fuwRchanNum = 1;
  a.fuwCchanNum = 2;

  SqvQVAudioMPEG1AParam& m = e.mp2Param;
  m.fuwSampleRate = 1;
  m.fuwBitRate = 0x0C;
  m.isLowpassFilter = 1;
  m.fuwInputGain = 0x0A;
  m.isOriginal = 1;
  m.fuwRchanNum = 1;
  m.fuwCchanNum = 2;

  e.pcmParam.fuwQuantization = 1;
  e.pcmParam.fuwChannelConfig = 3;

  SqvQVVideoParam& v = e.videoParam;
  v.fuwHorFilterMode = 1;
  v.fuwHorResolution = 2;
  v.isClipping = 1;
  v.uwVPPFrameDelay = 3;
  v.fuwNTSCStartLine = 0x15;
  v.fuwVideoFlag = 0x8001;
  v.isAutoEntryPoint = 1;
  v.is32PulldownDetect = 1;
  v.udwBitRate = 8000000;
  v.fuwFrame = 1;
  v.isGOPEditable = 1;
  v.isRateControl = 1;
  v.isBottomFieldFirst = 1;
  v.fuwAspectRatio = 3;
  v.isClosedGOP = 1;
  v.isAdaptiveQuantization = 1;
  v.fuwScanType = 1;
  v.isQCodeNonLinear = 1;
  v.isNonDefaultIntraQMat = 1;
  v.wEffectiveAreaH = 720;
  v.wEffectiveAreaV = 480;
  v.wNumOfMBH = 45;
  v.wNumOfMBV = 30;
  v.wNumOfN = 15;
  v.wNumOfM = 3;
  v.isStartWithI = 1;
  v.wSequenceHeaderInterval = 1;
  v.wAQParam = 4;
  v.wIntraDCPrec = 2;
  v.udwVBVSize = 1835008;
  v.udwVBVInit = 1500000;
  v.wQInit = -1;
  v.wBitAllocParamPI = 10;
  v.wBitAllocParamBI = 20;
  for (int i = 0; i < 64; ++i) v.ubQMatrix4Intra[i] = static_cast<uint8_t>(0x40 + i);
  for (int i = 0; i < 64; ++i) v.ubMatrix4NonIntra[i] = 0x10;
  v.wMinQ = 1;
  v.uwEditableGOPInterval = 2;
  for (int i = 0; i < 11; ++i) v.wReserved1[i] = static_cast<int16_t>(i);
  v.wReserved1[11] = -1;
  v.udwInputVideoFieldSize = 345600;
  v.udwSystemBitRate = 10080000;
  v.udwVideoPID = 481;
  v.udwAudio1PID = 482;
  v.udwAudio2PID = 483;
  v.udwPMTPID = 480;
  v.udwPESLength = 2048;
  v.udwPATCycle = 100;
  v.isOriginalOrCopy = 1;
  v.udwAudioDTSInit = 3600;
  v.wReserved2[0] = 0x0102;
  v.wReserved2[1] = -2;

  e.wNumData = 3;
  e.ptcIns = entryToken;
  return p;
}

// Expected text of the populated record; @TOKEN@ stands for the entry-point token.
constexpr const char kAllParamDump[] = R"(- SqvAllParam ----------
system.
- SqvSystemParam ----------
szTmpDir = C:\Temp\qv
wNumOfTransBufInit = 16
wNumOfTransBufMax = 64
isPCIBS = 0x00000001
isPCIRaw = 0x00000000
uwBurstLenForRead = 32
uwBurstLenForWrite = 16
fuwAudioOutputQuality = 0x0002
isAudioOutputInvalid = 0x00000000
isTCOutFromQV = 0x00000001
fuwAudioInputType = 0x0101
fuwAudioClock = 0x0003
fuwVideoInputType = 0x0010
adjust.
- SqvAdjustParam ----------
wAudioInputADGain = -6
defEnc.
- SqvEncParam ----------
isDeleteSequenceEnd = 0x00000001
vobParam.
- SqvVOBParam ----------
isUserParam = 0x00000001
udwAudioStartPTS = 3003
udwVideoStartPTS = 6006
udwVOBID = 1
udwCELLID = 2
isPCMEmphasis = 0x00000000
isPCMMute = 0x00000000
isDRangeCtrl = 0x00000001
wDRangeCtrlX = -3
wDRangeCtrlY = 4
isSplitFile = 0x00000001
muxParam.
- SqvMUXParam ----------
isUserParam = 0x00000000
udwSystemBitRate = 10080000
udwAudioStartPTS = 0
udwVideoStartPTS = 0
udwVideoID = 224
udwAudioID = 192
isSystemRateControl = 0x00000001
isCopyright = 0x00000000
wPackSize = 2048
ubReserved
00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F
10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F
isOutTcGenerate = 0x00000001
fuwOutTcMode = 0x0001
tcOutTcInit.
- SqvTimeCode ----------
01:00:00:00
isAudioOutput = 0x00000001
vinputParam.
- SqvQVVideoInputParam ----------
ubParam
00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F
10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F
20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F
30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 1FF
ac3Param.
- SqvQVAudioAC3Param ----------
fuwSampleRate = 0x0000
fuwBitRate = 0x0012
isAutoDetectEmpasis = 0x00000001
fuwBitStreamMode = 0x0000
fuwAudioCodingMode = 0x0002
fuwCenterMixLevel = 0x0000
fuwSurroundMixLevel = 0x0000
fuwSurroundMode = 0x0000
isLFECannelPresent = 0x00000000
isCopyrightProtected = 0x00000001
isOriginal = 0x00000001
isDigitalDeemphais = 0x00000000
isCoupling = 0x00000000
is1stTCBuried = 0x00000000
is2ndTCBuried = 0x00000000
isCHBWLowpassFilter = 0x00000001
isLFELowpassFilter = 0x00000000
isDCHighpassFilter = 0x00000001
isSurroundPhaseShift = 0x00000000
is3dBAttenuatin = 0x00000000
isProductionInfoExist = 0x00000000
wMixLevel = 0
fuwRoomType = 0x0000
wDialogNormalization = -27
isLangCodeExist = 0x00000000
wLangCode = 9
fuwDRangeCompMode = 0x0001
isDRangeCompRF = 0x00000000
isProductionInfoExist2 = 0x00000000
wMixLevel2 = 0
fuwRoomType2 = 0x0000
wDialogNormalization2 = -31
isLangCodeExist2 = 0x00000000
wLangCode2 = 0
fuwDRangeCompMode2 = 0x0000
isDRangeCompRF2 = 0x00000000
fuwLchanNum = 0x0000
fuwRchanNum = 0x0001
fuwCchanNum = 0x0002
mp2Param.
- SqvQVAudioMPEG1AParam ----------
fuwSampleRate = 0x0001
fuwBitRate = 0x000C
isAutoDetectEmpasis = 0x00000000
fuwCodingMode = 0x0000
fuwJointStereoMode = 0x0000
isLowpassFilter = 0x00000001
fuwInputGain = 0x000A
isNoCRC = 0x00000000
isPrivateUse = 0x00000000
isCopyright = 0x00000000
isOriginal = 0x00000001
fuwEmphais = 0x0000
fuwDRangeContMode = 0x0000
fuwVBRMode = 0x0000
fuwLchanNum = 0x0000
fuwRchanNum = 0x0001
fuwCchanNum = 0x0002
pcmParam.
- SqvQVAudioPCMParam ----------
fuwSampleRate = 0x0000
fuwQuantization = 0x0001
fuwChannelConfig = 0x0003
videoParam.
- SqvQVVideoParam ----------
<parameter0>
fuwHorFilterMode = 0x0001
fuwHorResolution = 0x0002
isClipping = 0x00000001
isHHR = 0x00000000
isDigitalVideoInput = 0x00000000
<parameter1>
uwVPPFrameDelay = 3
fuwNTSCStartLine = 0x0015
fuwVirResolution = 0x0000
<parameter2>
fuwVideoFlag = 0x8001
fuwEncMode = 0x0000
<parameter3>
isAutoEntryPoint = 0x00000001
isFadeOutDetect = 0x00000000
isAdaptiveFilter = 0x00000000
is32PulldownDetect = 0x00000001
<parameter4>
udwBitRate = 8000000
<parameter6>
fuwType = 0x0000
fuwFrame = 0x0001
<parameter7>
isPullDown = 0x00000000
isVBVLastValue = 0x00000000
isGOPEditable = 0x00000001
isWordAlign = 0x00000000
isPictureIntOn = 0x00000000
isBottomFieldFirst = 0x00000001
<parameter8>
fuwAspectRatio = 0x0003
<parameter9>
isIgnoreVBVBufErr = 0x00000000
isSplicingMode = 0x00000000
isClosedGOP = 0x00000001
isAdaptiveQuantization = 0x00000001
fuwScanType = 0x0001
isQCodeNonLinear = 0x00000001
isNonDefaultIntraQMat = 0x00000001
isNonDefaultNIntraQMat = 0x00000000
isPESMode = 0x00000000
isNonDropFrameMode = 0x00000000
isVBVDelayFFFFMode = 0x00000000
isNoSequenceEndMode = 0x00000000
isPrivateDataMode = 0x00000000
isUserDebugMode = 0x00000000
isMPEG1Mode = 0x00000000
isNoFieldMC = 0x00000000
<parameter10>
wEffectiveAreaH = 720
<parameter11>
wEffectiveAreaV = 480
<parameter12>
wNumOfMBH = 45
wNumOfMBV = 30
<parameter13>
wNumOfN = 15
wNumOfM = 3
isStartWithI = 0x00000001
<parameter14>
wSequenceHeaderInterval = 1
<parameter15>
wAQParam = 4
<parameter16>
wIntraDCPrec = 2
<parameter17>
udwVBVSize = 1835008
<parameter19>
udwVBVInit = 1500000
<parameter21>
udwVBVLast = 0
<parameter23>
wQInit = -1
<parameter24>
wBitAllocParamPI = 10
wBitAllocParamBI = 20
<parameter25>
ubQMatrix4Intra
40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F
50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F
60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F
70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F
<parameter57>
ubMatrix4NonIntra
10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10
10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10
10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10
10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10
<parameter89>
fuwSWMode = 0x0000
<parameter90>
fuwTestMode = 0x0000
<parameter91>
wMinQ = 1
<parameter92>
uwEditableGOPInterval = 2
<parameter93>
wReserved1 = 0000 0001 0002 0003 0004 0005 0006 0007 0008 0009 000A FFFF
<parameter105>
udwInputVideoFieldSize = 345600
<parameter107>
udwSystemBitRate = 10080000
<parameter109>
udwVideoPID = 481
<parameter111>
udwAudio1PID = 482
<parameter113>
udwAudio2PID = 483
<parameter115>
udwCCPID = 0
<parameter117>
udwPMTPID = 480
<parameter119>
udwD1PID = 0
<parameter121>
udwD2PID = 0
<parameter123>
udwD3PID = 0
<parameter125>
udwPESLength = 2048
<parameter127>
udwPATCycle = 100
<parameter129>
isCopyright = 0x00000000
isOriginalOrCopy = 0x00000001
<parameter130>
udwPCRInit = 0
<parameter132>
udwAudioDTSInit = 3600
<parameter134>
wReserved2 = 0102 FFFE
wNumData = 3
ptcIns = @TOKEN@
<EntryPoint>
- SqvTimeCode ----------
00:00:10:00
- SqvTimeCode ----------
00:01:00:15
- SqvTimeCode ----------
00:02:30:29
)";

TEST_F(DumpTest, AllParamGolden) {
  // four entries registered, three counted: only the counted ones are printed
  const SqvTimeCode list[4] = {{0, 0, 10, 0}, {0, 1, 0, 15}, {0, 2, 30, 29}, {0, 3, 0, 0}};
  const uint32_t token = qvRegisterEntryPoints(list, 4);
  const SqvAllParam p = PopulatedAllParam(token);

  char tokenText[16];
  std::snprintf(tokenText, sizeof tokenText, "0x%08X", token);
  std::string want = kAllParamDump;
  want.replace(want.find("@TOKEN@"), 7, tokenText);

  EXPECT_EQ(want, Capture([&](CLogObject& log) { DumpRecord(p, log); }));
  qvUnregisterEntryPoints(token);
}

TEST_F(DumpTest, RecordGoldens) {
  struct Case {
    const char* name;
    std::function<void(CLogObject&)> dump;
    const char* want;
  };
  const Case kCases[] = {
      {"board information: two major versions left out, component before revision",
       [](CLogObject& log) {
         SqvInfoQV q{};
         SqvQVInfo& i = q.info;
         i.tcStart = {10, 0, 0, 0};
         i.udwStartTcSample = 1601;
         i.tcStop = {10, 30, 0, 0};
         i.udwC50MinorVersion = 5;
         i.udwC50MajorVersion = 2;
         i.udwCtrlMinorVersion = 7;
         i.udwCtrlMajorVersion = 77;
         i.udwAencMinorVersion = 8;
         i.udwAencMajorVersion = 88;
         i.udwPciMinorVersion = 1;
         i.udwPciMajorVersion = 3;
         i.tcCurrent = {10, 15, 20, 5};
         i.udwTcInputInfo = 1;
         i.udwBoardType = 1;
         i.udwKByteOfMaxReceiveBuffer = 256;
         i.udwAudioStatus = 3;
         i.udwAudioFramesLow = 1000;
         i.udwAudioDevConnect = 1;
         i.udwAudioAnalogIn = 1;
         i.udwVideoStatus1 = 17;
         i.udwVideoFramesLow = 900;
         i.udwVideoDevConnect = 1;
         i.udwVideoSVideo = 1;
         i.udwVideoComponentMode = 2;
         i.udwAIFBoardRevision = 4;
         i.udwVideoComponent = 5;
         i.udwType = 1;
         i.wMaxIFrameIns = 256;
         DumpRecord(q, log);
       },
       "- SqvInfoQV ----------\n"
       "info.\n"
       "- DumpSqvQVInfo --------\n"
       "tcStart.\n"
       "- SqvTimeCode ----------\n"
       "10:00:00:00\n"
       "udwStartTcSample = 1601\n"
       "tcStop.\n"
       "- SqvTimeCode ----------\n"
       "10:30:00:00\n"
       "udwStopTcSample = 0\n"
       "udwC50MinorVersion = 5\n"
       "udwC50MajorVersion = 2\n"
       "udwCtrlMinorVersion = 7\n"
       "udwAencMinorVersion = 8\n"
       "udwPciMinorVersion = 1\n"
       "udwPciMajorVersion = 3\n"
       "tcCurrent.\n"
       "- SqvTimeCode ----------\n"
       "10:15:20:05\n"
       "udwTcInputInfo = 1\n"
       "udwBoardType = 1\n"
       "udwKByteOfMaxReceiveBuffer = 256\n"
       "udwAudioStatus = 3\n"
       "udwAudioFramesLow = 1000\n"
       "udwAudioFramesHigh = 0\n"
       "udwAudioDevConnect = 1\n"
       "udwAudioDigitalIn = 0\n"
       "udwAudioAnalogIn = 1\n"
       "udwAudioFrequency = 0\n"
       "udwAudioEmphasis = 0\n"
       "udwVideoStatus1 = 17\n"
       "udwVideoStatus2 = 0\n"
       "udwVideoFramesLow = 900\n"
       "udwVideoFramesHigh = 0\n"
       "udwVideoDevConnect = 1\n"
       "udwVideoD1 = 0\n"
       "udwVideoSVideo = 1\n"
       "udwVideoComposite = 0\n"
       "udwVideoComponentMode = 2\n"
       "udwVideoComponent = 5\n"
       "udwAIFBoardRevision = 4\n"
       "udwType = 1\n"
       "wMaxIFrameIns = 256\n"},
      {"status: peak holds and audio status bits left out",
       [](CLogObject& log) {
         SqvStatus s{};
         s.udwNumVideoFrame = 300;
         s.udwNumAudioSample = 480000;
         s.udwByteOfDataHigh[1] = 1;
         s.udwByteOfData[0] = 123456;
         s.udwByteOfData[1] = 7;
         s.dwErrorCode = -16224;
         s.fudwErrorModule = 3;
         s.dwErrorCodeDetail = -15001;
         s.tcEncoded = {0, 0, 10, 0};
         s.udwALeftPeak = 0x7FFFFF;
         s.udwARightPeak = 1000;
         s.isALeftOverflow = 1;
         s.udwALeftPeakHold = 111;
         s.udwARightPeakHold = 222;
         s.isAEmphasis = 1;
         s.udwAStatusBits = 3;
         s.fuwAudioWarning = 2;
         s.fuwVideoWarning = 0x14;
         s.fuwGlobalWarning = 4;
         DumpRecord(s, log);
       },
       "- SqvStatus ----------\n"
       "udwNumVideoFrame = 300\n"
       "udwNumAudioSample = 480000\n"
       "udwByteOfDataHigh[ 0 ] = 0\n"
       "udwByteOfDataHigh[ 1 ] = 1\n"
       "udwByteOfData[ 0 ] = 123456\n"
       "udwByteOfData[ 1 ] = 7\n"
       "dwErrorCode = -16224\n"
       "fudwErrorModule = 0x00000003\n"
       "dwErrorCodeDetail = -15001\n"
       "tcEncoded.\n"
       "- SqvTimeCode ----------\n"
       "00:00:10:00\n"
       "udwALeftPeak = 8388607\n"
       "udwARightPeak = 1000\n"
       "isALeftOverflow = 0x00000001\n"
       "isARightOverflow = 0x00000000\n"
       "isAEmphasis = 0x00000001\n"
       "fuwAudioWarning = 0x0002\n"
       "fuwVideoWarning = 0x0014\n"
       "fuwGlobalWarning = 0x0004\n"
       "fuwMultiplexWarning = 0x0000\n"},
      {"start method",
       [](CLogObject& log) { DumpRecord(SqvREncMethod{2, 4, {1, 0, 0, 0}, -5, {1, 30, 0, 0}}, log); },
       "- SqvREncMethod ----------\n"
       "fudwMethod = 0x00000002\n"
       "fuwTcMode = 0x0004\n"
       "tcStart.\n"
       "- SqvTimeCode ----------\n"
       "01:00:00:00\n"
       "wStartSample = -5\n"
       "tcEnd.\n"
       "- SqvTimeCode ----------\n"
       "01:30:00:00\n"},
      {"manager version record in hexadecimal",
       [](CLogObject& log) { DumpRecord(SqvManagerInfo{"3.50", 50, 3, 0, 1, "(c) test"}, log); },
       "- DumpSqvManagerInfo --------\n"
       "szVersion = 3.50\n"
       "udwMinorVersion = 0x00000032\n"
       "udwMajorVersion = 0x00000003\n"
       "udwVersion = 0x00000000\n"
       "udwCompileNo = 0x00000001\n"
       "szCopyright = (c) test\n"},
      {"init with a registry path", [](CLogObject& log) { DumpRecord(SqvInit{"SOFTWARE\\Test"}, log); },
       "- SqvInit ----------\n"
       "szRegistoryPath = \"SOFTWARE\\Test\"\n"},
      {"init without one", [](CLogObject& log) { DumpRecord(SqvInit{nullptr}, log); },
       "- SqvInit ----------\n"
       "szRegistoryPath = NULL\n"},
      {"audio information under the video header",
       [](CLogObject& log) { DumpRecord(SqvAudioInfo{48000, 2, 16}, log); },
       "- SqvVideoInfo ----------\n"
       "udwSamplePerSec = 48000\n"
       "wNumChannel = 2\n"
       "wBitPerSample = 16\n"},
      {"unterminated version text stops at its array",
       [](CLogObject& log) {
         SqvInfo info;
         std::memset(info.szVersion, 'A', sizeof info.szVersion);
         info.udwMajorVersion = 0x31;  // would continue the text if read past the array
         info.udwMinorVersion = 2;
         DumpRecord(info, log);
       },
       "- SqvInfo ----------\n"
       "szVersion = AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"
       "udwMajorVersion = 49\n"
       "udwMinorVersion = 2\n"},
      {"condition of an unknown method prints the method only",
       [](CLogObject& log) {
         SqvEncCondition c{};
         c.fuwMethod = 7;
         DumpRecord(c, log);
       },
       "- SqvEncCondition ----------\n"
       "fuwMethod = 0x0007\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, Capture(c.dump));
  }
}

TEST_F(DumpTest, NothingWrittenBelowTraceLevel) {
  SetMode("print error warning");
  const SqvAllParam p{};
  EXPECT_EQ("", Capture([&](CLogObject& log) {
              DumpRecord(p, log);
              DumpRecord(SqvStatus{}, log);
            }));
}

}  // namespace
