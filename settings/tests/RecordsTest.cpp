// Records of the settings library's interface: their byte images at the fixed offsets, and their dumps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QvMpgUIRecords.h"
#include "settings/UiRecordDump.h"
#include "tests/support/Files.h"

namespace {

using qv::settings::DumpRecord;

struct Expect {
  size_t offset;
  std::vector<uint8_t> bytes;
};

template <typename Record>
void ExpectImage(const Record& record, const std::vector<Expect>& expected) {
  std::vector<uint8_t> image(sizeof(Record));
  std::memcpy(image.data(), &record, sizeof(Record));
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.offset);
    EXPECT_EQ(e.bytes, std::vector<uint8_t>(image.begin() + e.offset, image.begin() + e.offset + e.bytes.size()));
  }
}

/// A settings record with a distinct value in every named field and in a few unnamed bytes.
SqvUiParam PopulatedUiParam() {
  SqvUiParam p{};
  SqvUiIoParam& io = p.IoParam;
  std::strcpy(io.szOutputAudioFileName, "d:\\out\\clip.ac3");
  std::strcpy(io.szOutputEsVideoExtension, ".vbs");
  io.fuwInComponent = 1;
  io.fuwInSetUp = 1;
  io.isInSVideo = 1;
  io.udwVOBID = 2;
  io.udwCELLID = 0x00010003;
  io.isInAudioBalance = 1;
  io.ubUnused1[0] = 0xA5;
  io.isPCMEmphasis = 1;
  io.isPCMMute = 1;
  io.isDRangeCtrl = 1;
  io.wDRangeCtrlX = -3;
  io.wDRangeCtrlY = 4;
  io.udwAudioStartPTS = 0xFFFFFFFF;
  io.udwVideoStartPTS = 90000;
  io.isVobSplitFlg = 1;
  io.psParam.isUserParam = 1;
  io.psParam.udwSystemBitRate = 12000000;
  io.psParam.udwAudioStartPTS = 1;
  io.psParam.udwVideoStartPTS = 2;
  io.psParam.udwVideoID = 0xE0;
  io.psParam.udwAudioID = 0xBD;
  io.psParam.isSystemRateControl = 1;
  io.psParam.isCopyright = 1;
  io.psParam.wPackSize = 2048;
  io.psParam.isAutoSystemBitRate = 1;
  io.psParam.udwAutoSystemBitRate = 6500000;
  io.psParam.udwRequiredBitRateMpeg = 6600000;
  io.psParam.udwRequiredBitRateDolby = 6700000;
  io.psParam.ubReserved[16] = 1;
  io.ubUnused2[115] = 0x5A;
  io.tsParam.isAutoSystemBitRate = 1;
  io.tsParam.udwAutoSystemBitRate = 4100000;
  io.tsParam.udwAudioSelect = 2;
  io.tsParam.isAudio1 = 1;
  io.tsParam.isAudio2 = 1;
  io.tsParam.udwSystemBitRate = 4000000;
  io.tsParam.udwVideoPID = 133;
  io.tsParam.udwAudio1PID = 134;
  io.tsParam.udwAudio2PID = 135;
  io.tsParam.udwCCPID = 136;
  io.tsParam.udwPMTPID = 64;
  io.tsParam.udwD1PID = 137;
  io.tsParam.udwD2PID = 138;
  io.tsParam.udwD3PID = 139;
  io.tsParam.udwPESLength = 2000;
  io.tsParam.udwPATCycle = 45000;
  io.tsParam.isCopyright = 1;
  io.tsParam.isOriginalOrCopy = 1;
  io.tsParam.udwPCRInit = 1000;
  io.tsParam.udwAudioDTSInit = 2000;
  p.ubUnused1[0] = 0x34;  // the controller's start sample
  p.ubUnused1[1] = 0x12;
  SqvUiAvParam& av = p.avParam;
  av.fuwPreference = 4;
  av.fuwEncodingForm = 1;
  av.udwVideoBitRate = 8000000;
  av.isCtrlGtcCheck = 1;
  av.isOutTcGenerate = 1;
  av.tcOutInit = {1, 0, 0, 0};
  av.fuwOutTcMode = 1;
  av.fuwHorFilterMode = 4;
  av.fuwNTSCStartLine = 2;
  av.isClipping = 1;
  av.isClosedGOP = 1;
  av.isSplicingMode = 1;
  av.fuwStreamAttribute = 2;
  av.isNoSequenceEndCode = 1;
  av.isSceneChangeDetect = 1;
  av.isFadeinFadeoutDetect = 1;
  av.udwVBVInit = 0x8002CCCC;
  av.udwVBVLast = 160563;
  av.fuwAspectRatio = 1;
  av.entryPoint.isEntryPointList = 1;
  av.entryPoint.wNumTotalEntryCnt = 2;
  av.entryPoint.tcEntry[0] = {0, 0, 10, 0};
  av.entryPoint.tcEntry[1] = {23, 59, 59, 29};
  av.entryPoint.tcEntry[2] = {9, 9, 9, 9};  // beyond the count
  av.isPCMAudioSynchronizedVideo = 1;
  av.fuwAudioCodingMode = 1;
  av.fuwAudioCodingCenterChannelMode = 1;
  av.fuwBitStreamMode = 7;
  av.fuwAc3BitRate = 18;
  av.fuwDRangeCompMode = 5;
  av.isDRangeCompRF = 1;
  av.isCHBWLowpassFilter = 1;
  av.isLFELowpassFilter = 1;
  av.isDCHighpassFilter = 1;
  av.fuwDigitalDeempasis = 2;
  av.fuwSurroundMode = 2;
  av.isCopyrightProtected = 1;
  av.isOriginal = 1;
  av.isCh1ProductionInfoExist = 1;
  av.fuwCh1MixLevel = 25;
  av.fuwCh1RoomType = 2;
  av.isCh2ProductionInfoExist = 1;
  av.fuwCh2MixLevel = 31;
  av.fuwCh2RoomType = 1;
  av.fuwCh1DialogNormalization = 26;
  av.fuwCh2DialogNormalization = 30;
  av.isAddTimeCode = 1;
  av.fuwMaConfigration = 2;
  av.fuwMaChannelSel = 1;
  av.fuwMaBitRate = 11;
  av.isMaCRC = 1;
  av.isMaPrivateBit = 1;
  av.isMaCopyrightBit = 1;
  av.isMaOriginalBitStream = 1;
  av.fuwMaEmphasisItem = 3;
  av.isMaBandwidthLowpass = 1;
  av.fuwMaJointStereo = 2;
  av.ubUnused12[89] = 0xEE;
  p.uwAudioInputGain = 171;
  p.ubUnused2[1] = 0x77;
  return p;
}

TEST(UiParamImage, FieldsLandAtTheirOffsets) {
  const SqvUiParam p = PopulatedUiParam();
  ExpectImage(p, {
      {0, {'d', ':', '\\'}},                  // IoParam.szOutputAudioFileName
      {260, {'.', 'v', 'b', 's', 0}},         // szOutputEsVideoExtension
      {268, {1, 0, 1, 0}},                    // fuwInComponent, fuwInSetUp
      {272, {1, 0, 0, 0}},                    // isInSVideo
      {276, {2, 0, 0, 0}},                    // udwVOBID
      {280, {3, 0, 1, 0}},                    // udwCELLID, low 16 bits first
      {284, {1, 0, 0, 0, 0xA5}},              // isInAudioBalance, then the unnamed 288
      {292, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},  // isPCMEmphasis, isPCMMute, isDRangeCtrl
      {304, {0xFD, 0xFF, 4, 0}},              // wDRangeCtrlX -3, wDRangeCtrlY 4
      {308, {0xFF, 0xFF, 0xFF, 0xFF}},        // udwAudioStartPTS
      {312, {0x90, 0x5F, 0x01, 0x00}},        // udwVideoStartPTS 90000
      {316, {1, 0, 0, 0}},                    // isVobSplitFlg
      {324, {0x00, 0x1B, 0xB7, 0x00}},        // program stream: udwSystemBitRate 12000000
      {336, {0xE0, 0, 0, 0, 0xBD, 0, 0, 0}},  // udwVideoID, udwAudioID
      {352, {0x00, 0x08}},                    // wPackSize 2048
      {356, {1, 0, 0, 0}},                    // automatic-adjust flag
      {360, {0xA0, 0x2E, 0x63, 0x00}},        // adjusted rate 6500000
      {364, {0x40, 0xB5, 0x64, 0x00}},        // required rate with MPEG audio 6600000
      {368, {0xE0, 0x3B, 0x66, 0x00}},        // required rate with Dolby Digital 6700000
      {388, {1}},                             // the reserved 32 bytes at 372, byte 16
      {519, {0x5A}},                          // the last unnamed byte before the transport stream
      {520, {1, 0, 0, 0}},                    // transport stream: automatic-adjust flag
      {528, {2, 0, 0, 0}},                    // audio-selection index
      {540, {0x00, 0x09, 0x3D, 0x00}},        // system rate 4000000
      {544, {133, 0, 0, 0, 134, 0, 0, 0, 135, 0, 0, 0}},  // video, audio 1, audio 2 PIDs
      {556, {136, 0, 0, 0, 64, 0, 0, 0}},     // CC PID, PMT PID
      {576, {0xD0, 0x07, 0, 0}},              // PES length 2000
      {580, {0xC8, 0xAF, 0, 0}},              // PAT interval 45000
      {596, {0xD0, 0x07, 0, 0}},              // audio DTS initial value 2000
      {608, {0x34, 0x12, 0, 0}},              // between the parts
      {612, {4, 0, 1, 0}},                    // avParam.fuwPreference, fuwEncodingForm
      {616, {0x00, 0x12, 0x7A, 0x00}},        // udwVideoBitRate 8000000
      {628, {1, 0, 0, 0, 1, 0, 4, 0, 2, 0}},  // tcOutInit, fuwOutTcMode, fuwHorFilterMode, fuwNTSCStartLine
      {652, {2, 0}},                          // fuwStreamAttribute
      {676, {0xCC, 0xCC, 0x02, 0x80}},        // udwVBVInit
      {684, {0x33, 0x73, 0x02, 0x00}},        // udwVBVLast 160563
      {688, {1, 0}},                          // fuwAspectRatio
      {692, {1, 0, 0, 0, 2, 0}},              // entryPoint.isEntryPointList, wNumTotalEntryCnt
      {698, {0, 0, 10, 0, 23, 59, 59, 29}},   // the first two entries: hours, minutes, seconds, frames
      {1892, {1, 0, 0, 0}},                   // isPCMAudioSynchronizedVideo
      {1908, {1, 0, 1, 0, 7, 0, 18, 0, 5, 0}},  // Dolby Digital coding mode ... compression
      {1920, {1, 0, 0, 0}},                   // isDRangeCompRF
      {1936, {2, 0, 2, 0}},                   // fuwDigitalDeempasis, fuwSurroundMode
      {1952, {25, 0, 2, 0}},                  // fuwCh1MixLevel, fuwCh1RoomType
      {1960, {31, 0, 1, 0, 26, 0, 30, 0}},    // Ch2 mix level, room type, Ch1 and Ch2 dialog normalisation
      {1968, {1, 0, 0, 0}},                   // isAddTimeCode
      {2040, {2, 0, 1, 0, 11, 0}},            // fuwMaConfigration, fuwMaChannelSel, fuwMaBitRate
      {2048, {1, 0, 0, 0}},                   // isMaCRC
      {2064, {3, 0}},                         // fuwMaEmphasisItem
      {2068, {1, 0, 0, 0, 2, 0}},             // isMaBandwidthLowpass, fuwMaJointStereo
      {2163, {0xEE, 171, 0, 0, 0x77}},        // last unnamed avParam byte, the gain, the last two bytes
  });
}

TEST(UiRecordsImage, SmallRecordsLandAtTheirOffsets) {
  SqvUiInit init{};
  init.dwActionMode = 4;
  init.dwVtrControl = 1;
  std::strcpy(init.szVersion, "1.00");
  std::strcpy(init.szModuleName, "plug-in");
  init.dwBoardType = 1;
  init.dwBoardOption3 = 2;
  init.dwBoardID = 42;
  init.dwHardwareGeneration = 3;
  ExpectImage(init, {{4, {4, 0, 0, 0, 1, 0, 0, 0, '1'}}, {28, {'p'}}, {92, {1}}, {104, {2}}, {108, {42}},
                     {112, {3, 0, 0, 0}}});

  SqvUiCustom request{};
  request.dwPosition = 1;
  request.dwHorizon = -5;
  request.dwVertical = 7;
  std::strcpy(request.szTitle, "T");
  request.dwPage = 64;
  request.isVideoVBR = 1;
  ExpectImage(request, {{0, {1, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 7}}, {12, {'T', 0}}, {44, {64}}, {60, {1}}});

  const SqvUiResult result{1, -2, 3};
  ExpectImage(result, {{0, {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}}});

  const SqvUiClientParam client{4, 1, 2, 1, 7, 3};
  ExpectImage(client, {{0, {4, 0, 1, 0, 2, 0, 1, 0, 7, 0, 3, 0}}});
}

TEST(UiRecordDump, SmallRecordsFieldByField) {
  SqvUiInit init{};
  init.dwActionMode = 2;
  init.dwVtrControl = 1;
  std::memcpy(init.szVersion, "0123456789ABCDEF", 16);  // unterminated: printed to the array's end
  std::strcpy(init.szModuleName, "QvMpgES");
  init.dwBoardType = 0;
  init.dwBoardOption3 = 2;
  init.dwBoardID = 42;
  init.dwHardwareGeneration = 1;
  EXPECT_EQ(
      "- SqvUiInit ----------\n"
      "dwReserved = 0x00000000\n"
      "dwActionMode = 2\n"
      "dwVtrControl = 0x00000001\n"
      "szVersion = 0123456789ABCDEF\n"
      "szModuleName = QvMpgES\n"
      "dwBoardType = 0\n"
      "dwBoardOption1 = 0\n"
      "dwBoardOption2 = 0\n"
      "dwBoardOption3 = 2\n"
      "dwBoardID = 42\n"
      "dwHardwareGeneration = 1\n",
      DumpRecord(init));

  SqvUiCustom request{};
  request.dwPosition = 0;
  request.dwHorizon = -12;
  request.dwVertical = 30;
  std::strcpy(request.szTitle, "Video");
  request.dwPage = 8;
  request.dwFileType = 3;
  request.dwStereoSource = 1;
  request.isSplicingAllowed = 1;
  EXPECT_EQ(
      "- SqvUiCustom ----------\n"
      "dwPosition = 0\n"
      "dwHorizon = -12\n"
      "dwVertical = 30\n"
      "szTitle = Video\n"
      "dwPage = 8\n"
      "dwFileType = 3\n"
      "dwStereoSource = 0x00000001\n"
      "isSplicingAllowed = 0x00000001\n"
      "isVideoVBR = 0x00000000\n",
      DumpRecord(request));

  EXPECT_EQ(
      "- SqvUiResult ----------\n"
      "isCancelled = 0x00000001\n"
      "dwPosX = -4\n"
      "dwPosY = 9\n",
      DumpRecord(SqvUiResult{1, -4, 9}));

  EXPECT_EQ(
      "- SqvUiClientParam ----------\n"
      "fuwOutputType = 0x0004\n"
      "fuwInputVideoSize = 0x0000\n"
      "fuwOutputVideoSize = 0x0002\n"
      "fuwOutFrameSize = 0x0001\n"
      "fuwAudioFormat = 0x0005\n"
      "fuwAudioChannelConfig = 0x0003\n",
      DumpRecord(SqvUiClientParam{4, 0, 2, 1, 5, 3}));
}

// The settings record's dump against the golden file beside this test: every field, the unnamed bytes in rows,
// the entries its count names.
TEST(UiRecordDump, SettingsRecordMatchesItsGoldenDump) {
  const std::string golden = qv::test::ReadFileText(QV_SETTINGS_TEST_DATA "/UiParam.dump");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(golden, DumpRecord(PopulatedUiParam()));
}

TEST(UiRecordDump, EntriesFollowTheirCountUpToTheList) {
  SqvUiParam p{};
  p.avParam.entryPoint.wNumTotalEntryCnt = 0xFFFF;  // more than the list holds
  const std::string dump = DumpRecord(p.avParam);
  EXPECT_NE(std::string::npos, dump.find("tcEntry[255] = 00:00:00:00\n"));
  EXPECT_EQ(std::string::npos, dump.find("tcEntry[256]"));
}

}  // namespace
