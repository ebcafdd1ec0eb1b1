// The user's settings, converted by the settings library with the installed profile, encoded for real on the board
// model behind the driver: for each kind of output (VOB, program stream, elementary streams, and the elementary
// streams of a transport-stream job) and each audio coding, what ffprobe sees in the files is the bit rate, GOP,
// aspect ratio and audio that the settings chose. The same holds for a record that a plug-in's main settings
// dialog edited through qvUiSetting: what the user chose there reaches the files.
//
// One root for the whole binary, whose machine has one board paced as fast as it codes and the host reads.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "QvMpgMan.h"
#include "QvMpgUI.h"
#include "platform/sys/Paths.h"
#include "settings/tests/ModelDialogHost.h"
#include "settings/tests/OnBoardSetUp.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/Oracles.h"
#include "tests/support/Packed.h"
#include "tests/support/Shell.h"
#include "tests/support/StreamProbe.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace {

using qv::test::Val;

// Layer II's bit rates by index and AC-3's by code, kbit/s.
constexpr long kLayer2Kbps[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr long kAc3Kbps[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

/// Where one encode wrote: the video file, which also holds the audio when the output is multiplexed, and the
/// audio file of elementary streams.
struct EncodedFiles {
  std::string video;
  std::string audio;
  bool multiplexed = false;
  [[nodiscard]] const std::string& Sound() const { return multiplexed ? video : audio; }
};

/// What ffprobe is to find in the files of one encode.
struct Probed {
  bool pal = false;
  uint32_t videoBitRate = 0;  // within 5 %
  const char* aspect = "";    // "4:3" or "16:9"
  int gopN = 0;
  int gopM = 0;
  const char* audioCodec = "";
  long channels = 0;
  long audioBitRate = 0;  // exact; 0 for LPCM, whose rate ffprobe does not give
  long sampleRate = 0;
};

class ConvertEncodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = std::make_unique<qv::test::TempRoot>();
    ASSERT_NO_FATAL_FAILURE(qv::settings::test::InstallProfileAndFirmware());
    std::ofstream ini(qv::sys::Root() + "/machine.ini");
    ini << "[Machine]\nDriver=installed\nBoards=1\n[Board0]\nSlot=0:3\nPacing=unpaced\n";
    ASSERT_TRUE(ini.good());
  }
  static void TearDownTestSuite() { s_root.reset(); }

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(qv::settings::test::StartLibraryAndManager(&m_mode, &m_hUI)); }
  void TearDown() override { EXPECT_EQ(0, qvExitManager()); }

  /// A record as a caller keeps it: CBR at `bitRate` with the first preset and closed GOPs, Dolby Digital 2/0 at
  /// 192 kbit/s, MPEG audio 2/0 at 224 kbit/s, and the program-stream page's rate and identifiers.
  static SqvUiParam Settings(uint32_t bitRate, uint16_t aspect, uint32_t audioId) {
    SqvUiParam settings{};
    SqvUiAvParam& av = settings.avParam;
    av.udwVideoBitRate = bitRate;
    av.udwVBVInit = 183500;
    av.udwVBVLast = 160563;
    av.isClosedGOP = 1;
    av.fuwAspectRatio = aspect;
    av.fuwAudioCodingMode = 1;  // Dolby Digital 2/0
    av.fuwAc3BitRate = 10;      // 192 kbit/s
    av.fuwCh1DialogNormalization = 26;
    av.fuwMaConfigration = 2;   // MPEG audio 2/0
    av.fuwMaBitRate = 7;
    SqvUiPsParam& ps = settings.IoParam.psParam;
    ps.isUserParam = 1;
    ps.udwSystemBitRate = 10080000;
    ps.udwVideoID = 0xE0;
    ps.udwAudioID = audioId;
    ps.wPackSize = 2048;
    settings.IoParam.udwVOBID = 1;
    settings.IoParam.udwCELLID = 1;
    return settings;
  }

  /// Opens the board with `open`, encodes three seconds of `outFormat` in real time with the record's encoder part
  /// and closes the board; any step that fails fails the test.
  void EncodeThreeSeconds(SqvInitQV& open, uint16_t outFormat, EncodedFiles* files) {
    const SqvEncParam& enc = open.param.defEnc;
    HQV hqv = nullptr;
    ASSERT_EQ(0, qvOpenQV(&open, nullptr, &hqv));
    files->audio = qv::sys::Root() + "/audio.out";
    files->video = qv::sys::Root() + "/video.out";
    files->multiplexed = (outFormat & (kQvOutProgram | kQvOutVOB)) != 0;
    std::filesystem::remove(files->audio);
    std::filesystem::remove(files->video);
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodRealtime;
    std::strcpy(cond.rt.szDownloadMode, m_mode.c_str());
    cond.rt.fuwOutFormat = outFormat;
    cond.rt.fuwOutType = kQvOutTypeFile;
    cond.rt.pOut[0] = const_cast<char*>(files->multiplexed ? files->video.c_str() : files->audio.c_str());
    cond.rt.pOut[1] = const_cast<char*>(files->video.c_str());
    cond.rt.encParam = enc;
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(hqv, &cond, &obj));
    ASSERT_EQ(0, qvStartRTEnc(obj));
    // Three seconds of video: a GOP and more at either rate.
    const uint32_t frames = Val(enc.videoParam.fuwType) == 1 ? 75 : 90;
    SqvReport report{};
    SqvStatus running{};
    int32_t rc = 0;
    EXPECT_TRUE(qv::test::WaitUntil(
        [&] {
          rc = qvReadReport(obj, &report);
          if (rc == 0) rc = qvReadEncStatus(obj, &running, nullptr);
          return rc != 0 || running.dwErrorCode < 0 || report.udwVideoFramesLow >= frames;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(0, rc);
    SqvStatus status{};
    EXPECT_EQ(0, qvEndEnc(obj, &status));
    EXPECT_EQ(0, status.dwErrorCode) << "detail " << std::hex << status.dwErrorCodeDetail;
    EXPECT_EQ(0, qvCloseQV(hqv));
  }

  /// What ffprobe sees in `files` is `want`, and ffmpeg decodes the video file without a complaint.
  static void ExpectProbed(const EncodedFiles& files, const Probed& want) {
    const qv::test::StreamFields v =
        qv::test::ProbeStream(files.video, "v:0", "width,height,bit_rate,display_aspect_ratio");
    EXPECT_EQ(720, v.Number("width"));
    EXPECT_EQ(want.pal ? 576 : 480, v.Number("height"));
    EXPECT_NEAR(static_cast<double>(want.videoBitRate), static_cast<double>(v.Number("bit_rate")),
                0.05 * want.videoBitRate);
    EXPECT_EQ(want.aspect, v["display_aspect_ratio"]);
    EXPECT_EQ("", qv::test::GopStructureDiffers(qv::test::PictureTypes(files.video), want.gopN, want.gopM, true))
        << "GOPs of " << want.gopN << " with M " << want.gopM;

    const qv::test::StreamFields a =
        qv::test::ProbeStream(files.Sound(), "a:0", "codec_name,sample_rate,channels,bit_rate");
    EXPECT_EQ(want.audioCodec, a["codec_name"]);
    EXPECT_EQ(want.channels, a.Number("channels"));
    if (want.audioBitRate != 0) {
      EXPECT_EQ(want.audioBitRate, a.Number("bit_rate"));
    }
    EXPECT_EQ(want.sampleRate, a.Number("sample_rate"));
    const std::string warnings =
        qv::test::ShellOutput("ffmpeg -nostdin -v error -i " + files.video + " -f null - 2>&1");
    EXPECT_EQ("", warnings);
  }

  static std::unique_ptr<qv::test::TempRoot> s_root;
  std::string m_mode;
  uint32_t m_hUI = 0;
};

std::unique_ptr<qv::test::TempRoot> ConvertEncodeTest::s_root;

struct Kind {
  const char* name;
  uint16_t outputType;   // the caller's output kind given to qvUiConvert
  uint16_t audioFormat;  // 0 LPCM, 1-4 AC-3, 5-8 MPEG audio (the sample-rate code after the first of each)
  uint16_t outFormat;    // the job's output format bits
  uint16_t frameSize;    // 0 NTSC, 2 PAL
  uint16_t aspect;       // the user's: 0 4:3, 1 16:9
  uint32_t bitRate;
};

TEST_F(ConvertEncodeTest, EachOutputKindAndAudioCodingEncodesWhatTheSettingsChose) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  const Kind kKinds[] = {
      {"VOB with LPCM", 0, 0, kQvOutVOB | kQvOutVideoES | kQvOutLPCM, 0, 0, 6'000'000},
      {"VOB with AC-3", 0, 1, kQvOutVOB | kQvOutVideoES | kQvOutAC3, 2, 1, 7'000'000},
      {"elementary streams with AC-3", 1, 1, kQvOutVideoES | kQvOutAC3, 0, 1, 5'000'000},
      {"elementary streams with MPEG audio", 2, 5, kQvOutVideoES | kQvOutMPEG1Audio, 2, 0, 6'000'000},
      {"program stream", 4, 5, kQvOutProgram | kQvOutVideoES | kQvOutMPEG1Audio, 0, 0, 4'000'000},
      {"transport-stream job's elementary streams", 5, 6, kQvOutVideoES | kQvOutMPEG1Audio, 0, 1, 8'000'000},
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    SqvUiParam settings = Settings(kind.bitRate, kind.aspect, kind.audioFormat == 5 ? 0xC0 : 0xBD);
    SqvUiClientParam client{};
    client.fuwOutputType = kind.outputType;
    client.fuwAudioFormat = kind.audioFormat;
    client.fuwAudioChannelConfig = 2;
    client.fuwOutFrameSize = kind.frameSize;
    SqvInitQV open{};
    std::strcpy(open.szDownloadMode, m_mode.c_str());
    ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, m_hUI, &client, &settings, &open.param));
    const SqvEncParam& enc = open.param.defEnc;
    const bool pal = Val(enc.videoParam.fuwType) == 1;
    EXPECT_EQ(kind.frameSize == 2, pal);

    EncodedFiles files;
    EncodeThreeSeconds(open, kind.outFormat, &files);
    if (HasFatalFailure()) return;

    // The video: the user's bit rate, the preset's GOP, the user's aspect ratio; the audio the settings chose.
    const int n = Val(enc.videoParam.wNumOfN), m = Val(enc.videoParam.wNumOfM);
    ASSERT_GT(n, 0);
    Probed want{pal, kind.bitRate, kind.aspect == 1 ? "16:9" : "4:3", n, m > 0 ? m : 3, "pcm_dvd", 2, 0, 48000};
    if (kind.outFormat & kQvOutAC3) {
      want.audioCodec = "ac3";
      want.audioBitRate = kAc3Kbps[Val(enc.ac3Param.fuwBitRate)] * 1000;
      EXPECT_EQ(192000, want.audioBitRate) << "the user's 192 kbit/s";
    } else if (kind.outFormat & kQvOutMPEG1Audio) {
      want.audioCodec = "mp2";
      want.audioBitRate = kLayer2Kbps[Val(enc.mp2Param.fuwBitRate)] * 1000;
      want.sampleRate = kind.audioFormat == 6 ? 44100 : 48000;
    }
    ExpectProbed(files, want);
  }
}

/// One record edited in a plug-in's main settings dialog and its nested audio dialog.
struct Edited {
  const char* name;
  uint32_t actionMode;   // the plug-in: 2 elementary streams, 3 VOB, 4 program stream
  uint16_t outputKind;   // given to qvUiSetting and to qvUiConvert
  uint16_t audioFormat;  // the coder the caller converts for: 1 AC-3, 5 MPEG audio, both at 48 kHz
  uint16_t outFormat;    // the job's output format bits
  uint16_t frameSize;    // 0 NTSC, 2 PAL
  uint16_t aspect;       // the record's; the main dialog does not offer it and must keep it
  int preference;        // the Preference item chosen, whose GOP in the installed profile is gopN, gopM
  int gopN, gopM;
  int rateUnits;         // the video bit-rate slider chosen, 100000 bit/s a unit
  qv::settings::DialogId audioDialog;
  int codingItem;        // the coding mode chosen in the audio dialog
  int rateItem;          // the bit rate chosen in the audio dialog
  const char* codec;
  long channels;
  long audioBitRate;
};

TEST_F(ConvertEncodeTest, WhatAPlugInsMainDialogChoseEncodesOnTheBoardModel) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  using qv::settings::DialogId;
  using qv::settings::DolbyDigitalDialogModel;
  using qv::settings::MainSettingsDialogModel;
  using qv::settings::MpegAudioDialogModel;
  // Every choice differs from the record the dialog opens on (the first preset, 6 Mbit/s, Dolby Digital 2/0 at
  // 192 kbit/s, MPEG audio 2/0 at 224 kbit/s), so a choice lost on the way shows in the files.
  const Edited kEdited[] = {
      // "Editing (Short GOP)"; MPEG audio of a program stream 1/0, whose list starts at 56000: item 5 128000.
      {"program stream with MPEG audio 1/0", 4, kQvUiOutputPs, 5, kQvOutProgram | kQvOutVideoES | kQvOutMPEG1Audio,
       0, 0, 3, 6, 3, 52, DialogId::kMpegAudio, 0, 5, "mp2", 1, 128000},
      // "Fast Motion", PAL: no B pictures; Dolby Digital 2/0, whose list starts at 96000: item 8 384000.
      {"PAL VOB with Dolby Digital 2/0", 3, kQvUiOutputVob, 1, kQvOutVOB | kQvOutVideoES | kQvOutAC3, 2, 1, 1, 12,
       1, 75, DialogId::kDolbyDigital, 1, 8, "ac3", 2, 384000},
      // "Film"; Dolby Digital 1/0, whose list starts at 56000: item 5 128000.
      {"elementary streams with a Dolby Digital file 1/0", 2, kQvUiOutputEsWithAudioFile, 1,
       kQvOutVideoES | kQvOutAC3, 0, 1, 2, 18, 3, 95, DialogId::kDolbyDigital, 0, 5, "ac3", 1, 128000},
  };
  for (const Edited& e : kEdited) {
    SCOPED_TRACE(e.name);
    // The plug-in on a KR-790NN, whose boards code Dolby Digital.
    SqvUiInit init{};
    init.dwActionMode = e.actionMode;
    init.dwBoardType = 1;
    init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
    init.dwHardwareGeneration = 1;
    uint32_t hUI = 0;
    ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));

    qv::settings::test::ModelDialogHost host;
    const qv::settings::test::InstalledHost installed(host);
    host.Next(DialogId::kMain, [&e](qv::ui::DialogModel& model) {
      model.UserSetSelection(MainSettingsDialogModel::kIdPreference, {e.preference});
      model.UserSetValue(MainSettingsDialogModel::kIdBitRateSlider, e.rateUnits);
      model.OnCommand(e.audioDialog == DialogId::kMpegAudio ? int{MainSettingsDialogModel::kIdMpegAudio}
                                                             : int{MainSettingsDialogModel::kIdDolbyDigital});
      model.OnOk();
    });
    host.Next(e.audioDialog, [&e](qv::ui::DialogModel& model) {
      const int coding = e.audioDialog == DialogId::kMpegAudio ? int{MpegAudioDialogModel::kIdCodingMode}
                                                               : int{DolbyDigitalDialogModel::kIdCodingMode};
      model.UserSetSelection(coding, {e.codingItem});
      model.UserSetSelection(MpegAudioDialogModel::kIdBitRate, {e.rateItem});  // 1181 in both dialogs
      model.OnOk();
    });
    SqvUiCustom request{};
    SqvUiParam in = Settings(6'000'000, e.aspect, e.audioFormat == 5 ? 0xC0 : 0xBD);
    SqvUiParam out{};
    SqvUiResult result{};
    ASSERT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, e.outputKind, &in, &out, &result, kQvUiTcNotFixed));
    ASSERT_TRUE(host.Done());
    ASSERT_EQ(0u, result.isCancelled);

    SqvUiClientParam client{};
    client.fuwOutputType = e.outputKind;
    client.fuwAudioFormat = e.audioFormat;
    client.fuwOutFrameSize = e.frameSize;
    SqvInitQV open{};
    std::strcpy(open.szDownloadMode, m_mode.c_str());
    ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, hUI, &client, &out, &open.param));
    const SqvEncParam& enc = open.param.defEnc;
    EXPECT_EQ(e.rateUnits * 100000u, Val(enc.videoParam.udwBitRate));
    EXPECT_EQ(e.gopN, Val(enc.videoParam.wNumOfN));
    EXPECT_EQ(e.gopM, Val(enc.videoParam.wNumOfM));

    EncodedFiles files;
    EncodeThreeSeconds(open, e.outFormat, &files);
    if (HasFatalFailure()) return;
    ExpectProbed(files, {e.frameSize == 2, e.rateUnits * 100000u, e.aspect == 1 ? "16:9" : "4:3", e.gopN, e.gopM,
                         e.codec, e.channels, e.audioBitRate, 48000});
  }
}

}  // namespace
