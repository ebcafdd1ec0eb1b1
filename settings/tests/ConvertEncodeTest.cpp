// The user's settings, converted by the settings library with the installed profile, encoded for real on the board
// model behind the driver: for each kind of output (VOB, program stream, elementary streams, and the elementary
// streams of a transport-stream job) and each audio coding, what ffprobe sees in the files is the bit rate, GOP,
// aspect ratio and audio that the settings chose.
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
#include "settings/SettingsProfile.h"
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

class ConvertEncodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = std::make_unique<qv::test::TempRoot>();
    bool installed = false;
    std::string error;
    ASSERT_TRUE(qv::settings::InstallProfile(QV_SETTINGS_PROFILE, &installed, &error)) << error;
    ASSERT_EQ(0, qv::test::RunShell(std::string(QVFIRMWARE_PATH) + " --install --message-table " QV_MESSAGES_TSV +
                                    " >/dev/null"));
    std::ofstream ini(qv::sys::Root() + "/machine.ini");
    ini << "[Machine]\nDriver=installed\nBoards=1\n[Board0]\nSlot=0:3\nPacing=unpaced\n";
    ASSERT_TRUE(ini.good());
  }
  static void TearDownTestSuite() { s_root.reset(); }

  void SetUp() override {
    char mode[kQvUiMessageBufferSize] = "";
    ASSERT_EQ(kQvUiOk, qvUiGetMes(0, 6000, 5, mode)) << "the first download mode";
    m_mode = mode;
    SqvUiInit init{};
    init.dwBoardOption1 = 1;
    init.dwBoardOption3 = 1;
    init.dwHardwareGeneration = 1;
    ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &m_hUI));
    SqvInit manager{};
    ASSERT_EQ(0, qvInitManager(&manager, nullptr));
  }
  void TearDown() override { EXPECT_EQ(0, qvExitManager()); }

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
    SqvUiParam settings{};
    SqvUiAvParam& av = settings.avParam;
    av.udwVideoBitRate = kind.bitRate;
    av.udwVBVInit = 183500;
    av.udwVBVLast = 160563;
    av.isClosedGOP = 1;
    av.fuwAspectRatio = kind.aspect;
    av.fuwAudioCodingMode = 1;  // Dolby Digital 2/0
    av.fuwAc3BitRate = 10;      // 192 kbit/s
    av.fuwCh1DialogNormalization = 26;
    av.fuwMaConfigration = 2;   // MPEG audio 2/0
    av.fuwMaBitRate = 7;
    SqvUiPsParam& ps = settings.IoParam.psParam;
    ps.isUserParam = 1;
    ps.udwSystemBitRate = 10080000;
    ps.udwVideoID = 0xE0;
    ps.udwAudioID = kind.audioFormat == 5 ? 0xC0 : 0xBD;
    ps.wPackSize = 2048;
    settings.IoParam.udwVOBID = 1;
    settings.IoParam.udwCELLID = 1;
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

    HQV hqv = nullptr;
    ASSERT_EQ(0, qvOpenQV(&open, nullptr, &hqv));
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
    cond.rt.encParam = enc;
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(hqv, &cond, &obj));
    ASSERT_EQ(0, qvStartRTEnc(obj));
    // Three seconds of video: a GOP and more at either rate.
    const uint32_t frames = pal ? 75 : 90;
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

    // The video: the user's bit rate, the preset's GOP, the user's aspect ratio.
    const qv::test::StreamFields v = qv::test::ProbeStream(video, "v:0", "width,height,bit_rate,display_aspect_ratio");
    EXPECT_EQ(720, v.Number("width"));
    EXPECT_EQ(pal ? 576 : 480, v.Number("height"));
    EXPECT_NEAR(static_cast<double>(kind.bitRate), static_cast<double>(v.Number("bit_rate")), 0.05 * kind.bitRate);
    EXPECT_EQ(kind.aspect == 1 ? "16:9" : "4:3", v["display_aspect_ratio"]);
    const int n = Val(enc.videoParam.wNumOfN), m = Val(enc.videoParam.wNumOfM);
    ASSERT_GT(n, 0);
    EXPECT_EQ("", qv::test::GopStructureDiffers(qv::test::PictureTypes(video), n, m > 0 ? m : 3, true))
        << "GOPs of " << n << " with M " << m;

    // The audio the settings chose.
    const std::string sound = multiplexed ? video : audio;
    const qv::test::StreamFields a = qv::test::ProbeStream(sound, "a:0", "codec_name,sample_rate,channels,bit_rate");
    EXPECT_EQ(2, a.Number("channels"));
    if (kind.outFormat & kQvOutAC3) {
      EXPECT_EQ("ac3", a["codec_name"]);
      EXPECT_EQ(kAc3Kbps[Val(enc.ac3Param.fuwBitRate)] * 1000, a.Number("bit_rate"));
      EXPECT_EQ(192000, a.Number("bit_rate")) << "the user's 192 kbit/s";
      EXPECT_EQ(48000, a.Number("sample_rate"));
    } else if (kind.outFormat & kQvOutMPEG1Audio) {
      EXPECT_EQ("mp2", a["codec_name"]);
      EXPECT_EQ(kLayer2Kbps[Val(enc.mp2Param.fuwBitRate)] * 1000, a.Number("bit_rate"));
      EXPECT_EQ(kind.audioFormat == 6 ? 44100 : 48000, a.Number("sample_rate"));
    } else {
      EXPECT_EQ("pcm_dvd", a["codec_name"]);
      EXPECT_EQ(48000, a.Number("sample_rate"));
    }
    const std::string warnings = qv::test::ShellOutput("ffmpeg -nostdin -v error -i " + video + " -f null - 2>&1");
    EXPECT_EQ("", warnings);
  }
}

}  // namespace
