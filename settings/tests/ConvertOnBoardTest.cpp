// The user's settings as a caller runs them: converted by the settings library with the profile that comes with
// the installation, then handed to the encoder manager, which opens the simulated board with the record, takes it
// back and runs a real-time job of each output kind on it. The board model behind the driver keeps what it was
// sent, so qvGetAllParam reads back there what the conversion put in.
//
// One root for the whole binary: the manager's machine is booted once per process.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "QvMpgMan.h"
#include "QvMpgUI.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Registry.h"
#include "settings/tests/ModelDialogHost.h"
#include "settings/tests/OnBoardSetUp.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/Packed.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace {

using qv::test::Val;

constexpr char kDummyBoardKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";

class ConvertOnBoardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = std::make_unique<qv::test::TempRoot>();
    ASSERT_NO_FATAL_FAILURE(qv::settings::test::InstallProfileAndFirmware());
  }
  static void TearDownTestSuite() { s_root.reset(); }

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(qv::settings::test::StartLibraryAndManager(&m_mode, &m_hUI)); }
  void TearDown() override { EXPECT_EQ(0, qvExitManager()); }

  static void SelectSimulatedBoard(bool simulated) {
    qv::sys::RegKey key;
    if (simulated) {
      ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, kDummyBoardKey));
      ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "FuncID", 1));  // a board that encodes AC-3
      ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "EncodeTime", 5));
    } else {
      (void)qv::sys::RegDeleteTreeA(qv::sys::HKEY_LOCAL_MACHINE, kDummyBoardKey);
    }
  }

  /// Settings as the controller's dialogs leave them: 6 Mbit/s CBR NTSC at 720 wide with the first preset, the
  /// given audio format's dialog values and the stream identifiers of the program-stream page.
  static SqvUiParam Settings() {
    SqvUiParam p{};
    SqvUiAvParam& av = p.avParam;
    av.fuwPreference = 0;
    av.udwVideoBitRate = 6000000;
    av.udwVBVInit = 183500;
    av.udwVBVLast = 160563;
    av.fuwNTSCStartLine = 1;
    av.isClosedGOP = 1;
    av.fuwAudioCodingMode = 1;  // Dolby Digital 2/0
    av.fuwAc3BitRate = 10;      // 192 kbit/s
    av.fuwDRangeCompMode = 1;
    av.fuwCh1MixLevel = 25;
    av.fuwCh1RoomType = 2;
    av.fuwCh1DialogNormalization = 26;
    av.fuwMaConfigration = 2;  // MPEG audio 2/0
    av.fuwMaBitRate = 7;       // 224 kbit/s
    av.isMaCRC = 1;
    av.entryPoint.isEntryPointList = 1;
    av.entryPoint.wNumTotalEntryCnt = 2;
    av.entryPoint.tcEntry[0] = {0, 0, 2, 0};
    av.entryPoint.tcEntry[1] = {0, 0, 4, 0};
    SqvUiPsParam& ps = p.IoParam.psParam;
    ps.isUserParam = 1;
    ps.udwSystemBitRate = 10080000;
    ps.udwVideoID = 0xE0;
    ps.udwAudioID = 0xC0;
    ps.wPackSize = 2048;
    p.IoParam.udwVOBID = 1;
    p.IoParam.udwCELLID = 1;
    return p;
  }

  static std::unique_ptr<qv::test::TempRoot> s_root;
  std::string m_mode;
  uint32_t m_hUI = 0;
};

std::unique_ptr<qv::test::TempRoot> ConvertOnBoardTest::s_root;

struct OutputKind {
  const char* name;
  uint16_t outputType;   // the caller's output kind given to qvUiConvert
  uint16_t audioFormat;  // 0 LPCM, 1-4 AC-3, 5-8 MPEG audio
  uint16_t outFormat;    // the job's output format bits
};

TEST_F(ConvertOnBoardTest, EachOutputKindOpensTheSimulatedBoardAndEncodes) {
  SelectSimulatedBoard(true);
  const OutputKind kKinds[] = {
      {"VOB", 0, 0, kQvOutVOB | kQvOutVideoES | kQvOutLPCM},
      {"elementary streams with an AC-3 file", 1, 1, kQvOutVideoES | kQvOutAC3},
      {"elementary streams with MPEG audio", 2, 5, kQvOutVideoES | kQvOutMPEG1Audio},
      {"program stream", 4, 5, kQvOutProgram | kQvOutVideoES | kQvOutMPEG1Audio},
      {"transport-stream job's elementary streams", 5, 6, kQvOutVideoES | kQvOutMPEG1Audio},
  };
  for (const OutputKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    SqvUiParam settings = Settings();
    SqvUiClientParam client{};
    client.fuwOutputType = kind.outputType;
    client.fuwAudioFormat = kind.audioFormat;
    client.fuwAudioChannelConfig = 2;
    SqvInitQV open{};
    std::strcpy(open.szDownloadMode, m_mode.c_str());
    ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, m_hUI, &client, &settings, &open.param));
    EXPECT_EQ(15, Val(open.param.defEnc.videoParam.wNumOfN)) << "the installed first preset";

    HQV hqv = nullptr;
    ASSERT_EQ(0, qvOpenQV(&open, nullptr, &hqv));
    SqvAllParam back{};
    ASSERT_EQ(0, qvSetAllParam(hqv, &open.param, &back));
    EXPECT_EQ(0, std::memcmp(&open.param.defEnc, &back.defEnc, sizeof(back.defEnc))) << "the board took it whole";
    EXPECT_EQ(0, std::memcmp(&open.param.system, &back.system, sizeof(back.system)));

    const std::string audio = qv::sys::Root() + "/audio.out", video = qv::sys::Root() + "/video.out";
    std::filesystem::remove(audio);
    std::filesystem::remove(video);
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodRealtime;
    std::strcpy(cond.rt.szDownloadMode, m_mode.c_str());
    cond.rt.fuwOutFormat = kind.outFormat;
    cond.rt.fuwOutType = kQvOutTypeFile;
    const bool multiplexed = (kind.outFormat & (kQvOutProgram | kQvOutVOB)) != 0;
    cond.rt.pOut[0] = const_cast<char*>(multiplexed ? video.c_str() : audio.c_str());
    cond.rt.pOut[1] = const_cast<char*>(video.c_str());
    cond.rt.encParam = open.param.defEnc;
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(hqv, &cond, &obj));
    ASSERT_EQ(0, qvStartRTEnc(obj));
    SqvReport report{};
    int32_t rc = 0;
    EXPECT_TRUE(qv::test::WaitUntil([&] {
      rc = qvReadReport(obj, &report);
      return rc != 0 || report.udwVideoFramesLow >= 5;
    }));
    EXPECT_EQ(0, rc);
    SqvStatus status{};
    EXPECT_EQ(0, qvEndEnc(obj, &status));
    EXPECT_EQ(0, status.dwErrorCode);
    EXPECT_GT(status.udwNumVideoFrame, 0u);
    EXPECT_GT(std::filesystem::file_size(video), 0u);
    if (!multiplexed) {
      EXPECT_TRUE(std::filesystem::exists(audio));
    }
    if (kind.outFormat & kQvOutAC3) {
      EXPECT_GT(std::filesystem::file_size(audio), 0u) << "AC-3 frames at the converted bit rate";
    }
    EXPECT_EQ(0, qvCloseQV(hqv));
  }
}

TEST_F(ConvertOnBoardTest, GetAllParamReadsBackWhatTheConversionPutIn) {
  SelectSimulatedBoard(false);
  SqvUiParam settings = Settings();
  SqvUiClientParam client{};
  client.fuwOutputType = 2;
  client.fuwAudioFormat = 5;
  client.fuwOutFrameSize = 2;  // PAL
  SqvInitQV open{};
  std::strcpy(open.szDownloadMode, m_mode.c_str());
  ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, m_hUI, &client, &settings, &open.param));
  const SqvAllParam& converted = open.param;
  HQV hqv = nullptr;
  ASSERT_EQ(0, qvOpenQV(&open, nullptr, &hqv));
  SqvAllParam back{};
  ASSERT_EQ(0, qvSetAllParam(hqv, &open.param, &back));
  ASSERT_EQ(0, qvCloseQV(hqv));

  SqvAllParam read;
  std::memset(&read, 0xAB, sizeof(read));
  ASSERT_EQ(0, qvGetAllParam(0, &read));
  const SqvQVVideoParam& v = read.defEnc.videoParam;
  const SqvQVVideoParam& c = converted.defEnc.videoParam;
  EXPECT_EQ(Val(c.udwBitRate), Val(v.udwBitRate));
  EXPECT_EQ(12, Val(v.wNumOfN)) << "the installed first preset's PAL GOP";
  EXPECT_EQ(Val(c.wNumOfM), Val(v.wNumOfM));
  EXPECT_EQ(1, Val(v.fuwType)) << "PAL";
  EXPECT_EQ(Val(c.uwVPPFrameDelay), Val(v.uwVPPFrameDelay));
  EXPECT_EQ(Val(c.udwVBVSize), Val(v.udwVBVSize));
  EXPECT_EQ(0, std::memcmp(c.ubQMatrix4Intra, v.ubQMatrix4Intra, 64));
  // The audio coder's words come back only with a job that names the coder: not checked here.
  EXPECT_EQ(Val(converted.system.fuwVideoInputType), Val(read.system.fuwVideoInputType));
  EXPECT_EQ(Val(converted.system.fuwAudioInputType), Val(read.system.fuwAudioInputType));
  EXPECT_EQ(0, std::memcmp(converted.defEnc.vinputParam.ubParam, read.defEnc.vinputParam.ubParam, 128))
      << "the register table of the model, PAL";
  EXPECT_EQ(1, Val(read.defEnc.vinputParam.ubParam[1]));
}

struct Chosen {
  const char* name;
  uint16_t audioFormat;  // given to qvUiConvert: 1 AC-3 at 48 kHz, 5 MPEG audio at 48 kHz
  qv::settings::DialogId audioDialog;
  int codingItem;
  int rateItem;
  uint16_t encoderRate;  // the encoder's bit-rate code for the chosen item
  uint16_t encoderMode;  // the encoder's coding mode for the chosen item
};

TEST_F(ConvertOnBoardTest, WhatTheMainDialogChoseReachesTheEncoderRecordAndTheBoardTakesIt) {
  using qv::settings::DialogId;
  using qv::settings::DolbyDigitalDialogModel;
  using qv::settings::MainSettingsDialogModel;
  using qv::settings::MpegAudioDialogModel;
  SelectSimulatedBoard(true);
  // The program-stream plug-in on a KR-790NN, whose boards code Dolby Digital.
  SqvUiInit init{};
  init.dwActionMode = 4;
  init.dwBoardType = 1;
  init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));

  const Chosen kChosen[] = {
      // MPEG audio of a program stream, 2/0 item 2: index 4 + 2 = 6 (160000 bit/s), the encoder's code 6 + 3.
      {"MPEG audio 2/0 at 160000", 5, DialogId::kMpegAudio, 2, 2, 9, 2},
      // Dolby Digital 1/0 item 5: code 3 + 5 = 8 (128000 bit/s); the encoder counts modes from 1.
      {"Dolby Digital 1/0 at 128000", 1, DialogId::kDolbyDigital, 0, 5, 8, 1},
  };
  for (const Chosen& c : kChosen) {
    SCOPED_TRACE(c.name);
    qv::settings::test::ModelDialogHost host;
    const qv::settings::test::InstalledHost installed(host);
    host.Next(DialogId::kMain, [&c](qv::ui::DialogModel& model) {
      model.UserSetSelection(MainSettingsDialogModel::kIdPreference, {3});  // "Editing (Short GOP)": N 6, M 3
      model.UserSetValue(MainSettingsDialogModel::kIdBitRateSlider, 52);
      model.UserSetCheck(MainSettingsDialogModel::kIdVbr, true);
      model.OnCommand(c.audioDialog == DialogId::kMpegAudio ? int{MainSettingsDialogModel::kIdMpegAudio}
                                                             : int{MainSettingsDialogModel::kIdDolbyDigital});
      model.OnOk();
    });
    host.Next(c.audioDialog, [&c](qv::ui::DialogModel& model) {
      const int coding = c.audioDialog == DialogId::kMpegAudio ? int{MpegAudioDialogModel::kIdCodingMode}
                                                               : int{DolbyDigitalDialogModel::kIdCodingMode};
      model.UserSetSelection(coding, {c.codingItem});
      model.UserSetSelection(MpegAudioDialogModel::kIdBitRate, {c.rateItem});  // 1181 in both dialogs
      model.OnOk();
    });
    SqvUiCustom request{};
    SqvUiParam in = Settings();
    SqvUiParam out{};
    SqvUiResult result{};
    ASSERT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputPs, &in, &out, &result, kQvUiTcNotFixed));
    ASSERT_TRUE(host.Done());
    ASSERT_EQ(0u, result.isCancelled);

    SqvUiClientParam client{};
    client.fuwOutputType = kQvUiOutputPs;
    client.fuwAudioFormat = c.audioFormat;
    SqvInitQV open{};
    std::strcpy(open.szDownloadMode, m_mode.c_str());
    ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, hUI, &client, &out, &open.param));
    const SqvEncParam& enc = open.param.defEnc;
    EXPECT_EQ(5200000u, Val(enc.videoParam.udwBitRate));
    EXPECT_EQ(6, Val(enc.videoParam.wNumOfN));
    EXPECT_EQ(3, Val(enc.videoParam.wNumOfM));
    EXPECT_EQ(1u, Val(enc.videoParam.isVBVDelayFFFFMode)) << "VBR";
    EXPECT_EQ(0u, Val(enc.muxParam.isSystemRateControl));
    if (c.audioDialog == DialogId::kMpegAudio) {
      EXPECT_EQ(c.encoderRate, Val(enc.mp2Param.fuwBitRate));
      EXPECT_EQ(c.encoderMode, Val(enc.mp2Param.fuwCodingMode));
    } else {
      EXPECT_EQ(c.encoderRate, Val(enc.ac3Param.fuwBitRate));
      EXPECT_EQ(c.encoderMode, Val(enc.ac3Param.fuwAudioCodingMode));
    }

    HQV hqv = nullptr;
    ASSERT_EQ(0, qvOpenQV(&open, nullptr, &hqv));
    SqvAllParam back{};
    EXPECT_EQ(0, qvSetAllParam(hqv, &open.param, &back));
    EXPECT_EQ(0, std::memcmp(&open.param.defEnc, &back.defEnc, sizeof(back.defEnc))) << "the board took it whole";
    EXPECT_EQ(0, qvCloseQV(hqv));
  }
}

}  // namespace
