// Live jobs of the board model through the exports, the driver and the board model that start and stop at time
// codes, carry the input's time code in their GOP headers, take the input gain and report clips and time-code
// warnings: what ffprobe and ffmpeg find in the files, and what the status says. The board runs unpaced.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ManagerBoardTest.h"
#include "QvMpgMan.h"
#include "platform/board/BoardStatus.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/StreamProbe.h"
#include "tests/support/Wait.h"

namespace {

using qv::test::BoardKind;
using qv::test::Lines;
using qv::test::ShellOutput;

constexpr auto kJobLimit = std::chrono::seconds(120);

class BoardModelTimeCodeTest : public qv::test::ManagerBoardTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.pacing = "unpaced";
    setup.boardKeys = m_boardKeys;
    return setup;
  }
  void SetUp() override {
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(qv::test::BoardTimeouts());
    ASSERT_NO_FATAL_FAILURE(ManagerBoardTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  void TearDown() override {
    if (m_hqv) (void)qvCloseQV(m_hqv);
    ManagerBoardTest::TearDown();
  }
  void Open() {
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(8, 32, &m_hqv));
  }
  /// The same machine with these keys in its board's section ("Key=value" lines).
  void Reboard(const std::string& keys) {
    if (m_hqv) (void)qvCloseQV(m_hqv);
    m_hqv = nullptr;
    (void)qvExitManager();
    m_boardKeys = keys;
    ASSERT_NO_FATAL_FAILURE(Describe(Setup()));
    ASSERT_NO_FATAL_FAILURE(Open());
  }

  std::string Path(const std::string& name) const { return qv::sys::Root() + "/" + name; }

  /// A live job into video and AC-3 elementary streams: 720 wide, GOPs of 15 (12 at 25 Hz) with a P every 3.
  SqvEncCondition Job(bool pal, bool dropFrame, bool closedGop = false) {
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodRealtime;
    SqvEncConditionRT& rt = cond.rt;
    std::strcpy(rt.szDownloadMode, qv::test::DownloadMode());
    rt.fuwOutFormat = static_cast<uint16_t>(kQvOutVideoES | kQvOutAC3);
    rt.fuwOutType = 2;
    m_video = Path("video.m2v");
    m_audio = Path("audio.ac3");
    rt.pOut[0] = m_audio.data();
    rt.pOut[1] = m_video.data();
    SqvEncParam& enc = rt.encParam;
    SqvQVVideoParam& v = enc.videoParam;
    v.udwBitRate = 4'000'000;
    v.fuwType = pal ? 1 : 0;
    v.fuwVideoFlag = pal ? 1 : 0;
    v.wNumOfMBH = 45;
    v.wNumOfMBV = pal ? 36 : 30;
    v.wNumOfN = static_cast<int16_t>(pal ? 12 : 15);
    v.wNumOfM = 3;
    v.fuwAspectRatio = 2;
    v.isClosedGOP = closedGop ? 1 : 0;
    v.isNonDropFrameMode = dropFrame ? 0 : 1;
    v.udwVBVSize = 229376;
    v.fuwEncMode = 1;
    enc.ac3Param.fuwBitRate = 15;         // 448 kbit/s
    enc.ac3Param.fuwAudioCodingMode = 2;  // 2/0
    enc.ac3Param.wDialogNormalization = 27;
    rt.rencMethod.fuwTcMode = pal ? 3 : 4;
    return cond;
  }
  static void ByTimeCode(SqvEncCondition* cond, SqvTimeCode start, SqvTimeCode end) {
    cond->rt.rencMethod.fudwMethod = kQvREncTimeCode;
    cond->rt.rencMethod.tcStart = start;
    cond->rt.rencMethod.tcEnd = end;
  }

  HEOBJ Create(SqvEncCondition cond, int16_t gain = 0) {
    HEOBJ obj = nullptr;
    EXPECT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    if (obj && gain != 0) {
      SqvAdjustParam adjust{gain};
      EXPECT_EQ(0, qvSetAdjustParam(obj, &adjust, nullptr));
    }
    return obj;
  }
  SqvStatus Status(HEOBJ obj, uint32_t* encoding = nullptr) {
    SqvStatus status{};
    uint32_t still = 0;
    EXPECT_EQ(0, qvReadEncStatus(obj, &status, &still));
    if (encoding) *encoding = still;
    return status;
  }
  /// Waits until the job's report counts `frames` pictures.
  void WaitForFrames(HEOBJ obj, uint32_t frames) {
    EXPECT_TRUE(qv::test::WaitUntil(
        [&] {
          SqvReport report{};
          return qvReadReport(obj, &report) != 0 || Status(obj).dwErrorCode < 0 || report.udwVideoFramesLow >= frames;
        },
        kJobLimit));
  }
  SqvStatus End(HEOBJ obj) {
    SqvStatus final{};
    EXPECT_EQ(0, qvEndEnc(obj, &final));
    EXPECT_EQ(0, final.dwErrorCode) << "module " << final.fudwErrorModule << ", detail " << final.dwErrorCodeDetail;
    return final;
  }
  /// A manual job of `frames` pictures.
  SqvStatus Encode(const SqvEncCondition& cond, uint32_t frames, int16_t gain = 0) {
    HEOBJ obj = Create(cond, gain);
    if (!obj) return {};
    EXPECT_EQ(0, qvStartRTEnc(obj));
    WaitForFrames(obj, frames);
    return End(obj);
  }

  /// The GOP headers' time codes as the decoder reads them, in order.
  static std::vector<std::string> TimeCodes(const std::string& file) {
    std::vector<std::string> codes;
    const std::string tag = "TAG:timecode=";
    for (const std::string& line : Lines(ShellOutput(
             "ffprobe -v error -select_streams v:0 -show_frames -show_entries frame_tags=timecode -of default=nw=1 " +
             file))) {
      if (line.rfind(tag, 0) == 0) codes.push_back(line.substr(tag.size()));
    }
    return codes;
  }
  /// What ffmpeg says decoding the file, less what it says of any raw elementary stream.
  static std::string DecodeWarnings(const std::string& file) {
    std::string warnings;
    for (const std::string& line : Lines(ShellOutput("ffmpeg -nostdin -v warning -i " + file + " -f null - 2>&1"))) {
      if (line.find("Estimating duration from bitrate, this may be inaccurate") == std::string::npos) {
        warnings += line + "\n";
      }
    }
    return warnings;
  }
  /// astats' overall figure `name` ("RMS level dB", "Peak level dB") of the audio file decoded to 16-bit samples,
  /// as a player gives it out.
  static double AudioLevel(const std::string& file, const std::string& name) {
    const std::string text =
        ShellOutput("ffmpeg -nostdin -v info -i " + file + " -af aformat=sample_fmts=s16,astats -f null - 2>&1");
    const size_t overall = text.rfind("Overall");
    const size_t at = text.find(name + ":", overall == std::string::npos ? 0 : overall);
    EXPECT_NE(std::string::npos, at) << text;
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + name.size() + 1);
  }

  std::string m_boardKeys;
  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  HQV m_hqv = nullptr;
  std::string m_video, m_audio;
};

TEST_P(BoardModelTimeCodeTest, AJobStartedAndStoppedByTimeCodeEndsByItself) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  ASSERT_NO_FATAL_FAILURE(Reboard("LiveTimeCode=00:59:58:00\n"));
  SqvEncCondition cond = Job(false, false);
  ByTimeCode(&cond, {1, 0, 0, 0}, {1, 0, 4, 0});
  HEOBJ obj = Create(cond);
  ASSERT_NE(nullptr, obj);
  ASSERT_EQ(0, qvStartRTEnc(obj));
  uint32_t encoding = 1;
  ASSERT_TRUE(qv::test::WaitUntil([&] { SqvStatus st = Status(obj, &encoding); SqvReport r{}; (void)qvReadReport(obj, &r); fprintf(stderr, "enc %u err %d frames %u numv %u tc %d:%d:%d:%d\n", encoding, st.dwErrorCode, r.udwVideoFramesLow, st.udwNumVideoFrame, st.tcEncoded.bHour, st.tcEncoded.bMinute, st.tcEncoded.bSecond, st.tcEncoded.bFrame); return st.dwErrorCode < 0 || encoding == 0; }, std::chrono::seconds(5)));
  EXPECT_LE(0, Status(obj).dwErrorCode);
  const SqvStatus final = End(obj);
  const std::vector<std::string> codes = TimeCodes(m_video);
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ("01:00:00:00", codes.front());
  const qv::test::StreamFields v = qv::test::ProbeStream(m_video, "v:0", "nb_read_frames -count_frames");
  EXPECT_EQ(120, v.Number("nb_read_frames")) << "from 01:00:00:00 to 01:00:03:29";
  EXPECT_EQ(120u, final.udwNumVideoFrame);
  EXPECT_EQ("", DecodeWarnings(m_video));
  EXPECT_EQ("", DecodeWarnings(m_audio));
}

TEST_P(BoardModelTimeCodeTest, GopTimeCodesFollowTheInputInItsNumbering) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  struct Case {
    bool pal;
    const char* start;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {false, "00:00:59:28", {"00:00:59;28", "00:01:00;15", "00:01:01;00"}},
      {true, "00:00:59:20", {"00:00:59:20", "00:01:00:07", "00:01:00:19"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    ASSERT_NO_FATAL_FAILURE(Reboard(std::string("LiveTimeCode=") + c.start + "\n"));
    const SqvStatus final = Encode(Job(c.pal, true, true), c.pal ? 30 : 38);
    std::vector<std::string> codes = TimeCodes(m_video);
    ASSERT_GE(codes.size(), 3u);
    codes.resize(3);
    EXPECT_EQ(c.codes, codes);
    EXPECT_EQ(0, final.fuwGlobalWarning) << "input and job count alike";
    EXPECT_EQ("", DecodeWarnings(m_video));
  }
}

TEST_P(BoardModelTimeCodeTest, TheGainScalesTheSoundAndAClipIsKeptUntilTheStatusIsReset) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const SqvEncCondition cond = Job(false, false);
  const auto rms = [&](int16_t gain) {
    Encode(cond, 92, gain);
    EXPECT_EQ("", DecodeWarnings(m_audio));
    return AudioLevel(m_audio, "RMS level dB");
  };
  const double zeroDb = rms(174);
  EXPECT_LT(AudioLevel(m_audio, "Peak level dB"), -5.0) << "the bursts at -6 dBFS";
  const double lower = rms(154);
  EXPECT_NEAR(10.0, zeroDb - lower, 0.5);

  // At 198 the bursts clip: the peak reaches full scale and both overflow flags are kept until a reset; the next
  // burst sets them again.
  HEOBJ obj = Create(cond, 198);
  ASSERT_NE(nullptr, obj);
  ASSERT_EQ(0, qvStartRTEnc(obj));
  ASSERT_TRUE(qv::test::WaitUntil([&] { return Status(obj).isALeftOverflow != 0; }, kJobLimit));
  WaitForFrames(obj, 45);
  SqvStatus status = Status(obj);
  EXPECT_EQ(1u, status.isALeftOverflow);
  EXPECT_EQ(1u, status.isARightOverflow);
  // Back at 0 dB the bursts clip no more: once the blocks made before are in, a reset clears the flags for good.
  SqvAdjustParam zero{174};
  ASSERT_EQ(0, qvSetAdjustParam(obj, &zero, nullptr));
  ASSERT_TRUE(qv::test::WaitUntil(
      [&] {
        EXPECT_EQ(0, qvResetEncStatus(obj));
        return Status(obj).isALeftOverflow == 0;
      },
      kJobLimit));
  SqvReport report{};
  ASSERT_EQ(0, qvReadReport(obj, &report));
  WaitForFrames(obj, report.udwVideoFramesLow + 45);
  status = Status(obj);
  EXPECT_EQ(0u, status.isALeftOverflow) << "a burst at 0 dB does not clip";
  EXPECT_EQ(0u, status.isARightOverflow);
  SqvAdjustParam loud{198};
  ASSERT_EQ(0, qvSetAdjustParam(obj, &loud, nullptr));
  EXPECT_TRUE(qv::test::WaitUntil(
      [&] {
        const SqvStatus s = Status(obj);
        return s.isALeftOverflow != 0 && s.isARightOverflow != 0;
      },
      kJobLimit));
  End(obj);
  EXPECT_NEAR(0.0, AudioLevel(m_audio, "Peak level dB"), 0.5);
  EXPECT_EQ("", DecodeWarnings(m_audio));
}

TEST_P(BoardModelTimeCodeTest, TimeCodeWarningsComeWithEveryBlock) {
  // No time code at the input of a manual job: set again after every reset, and in the final status.
  ASSERT_NO_FATAL_FAILURE(Reboard("LiveTimeCode=none\n"));
  HEOBJ obj = Create(Job(false, false));
  ASSERT_NE(nullptr, obj);
  ASSERT_EQ(0, qvStartRTEnc(obj));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(qv::test::WaitUntil([&] { return Status(obj).fuwGlobalWarning == 1; }, kJobLimit)) << i;
    ASSERT_EQ(0, qvResetEncStatus(obj));
  }
  EXPECT_EQ(1, End(obj).fuwGlobalWarning);

  // A drop-frame input to a job without drop-frame numbering, until the job ends at its stop time code; then a reset
  // clears the word and no block sets it again.
  ASSERT_NO_FATAL_FAILURE(Reboard("LiveDropFrame=yes\n"));
  SqvEncCondition cond = Job(false, false);
  ByTimeCode(&cond, {0, 0, 0, 0}, {0, 0, 1, 0});
  obj = Create(cond);
  ASSERT_NE(nullptr, obj);
  ASSERT_EQ(0, qvStartRTEnc(obj));
  uint32_t encoding = 1;
  ASSERT_TRUE(qv::test::WaitUntil([&] { return Status(obj, &encoding).dwErrorCode < 0 || encoding == 0; }, kJobLimit));
  EXPECT_EQ(2, Status(obj).fuwGlobalWarning);
  ASSERT_EQ(0, qvResetEncStatus(obj));
  EXPECT_EQ(0, Status(obj).fuwGlobalWarning);
  End(obj);
}

TEST_P(BoardModelTimeCodeTest, AnInputTimeCodeTheJobCannotShowEndsTheJobWithTheLiveSourceError) {
  struct Case {
    const char* timeCode;
    bool pal;
    bool dropFrame;
  };
  for (const Case& c : {Case{"01:00:00:27", true, false}, Case{"00:01:00:00", false, true}}) {
    SCOPED_TRACE(c.timeCode);
    ASSERT_NO_FATAL_FAILURE(Reboard(std::string("LiveTimeCode=") + c.timeCode + "\n"));
    std::filesystem::remove(Path("video.m2v"));
    std::filesystem::remove(Path("audio.ac3"));
    HEOBJ obj = Create(Job(c.pal, c.dropFrame));
    ASSERT_NE(nullptr, obj);
    (void)qvStartRTEnc(obj);
    ASSERT_TRUE(qv::test::WaitUntil([&] { return Status(obj).dwErrorCode < 0; }, kJobLimit));
    SqvStatus final{};
    (void)qvEndEnc(obj, &final);
    EXPECT_EQ(-15201, final.dwErrorCode);
    EXPECT_EQ(static_cast<int32_t>(0x10000 | qv::board::kBoardErrLiveSource), final.dwErrorCodeDetail);
    for (const char* name : {"video.m2v", "audio.ac3"}) {
      const std::string file = Path(name);
      EXPECT_TRUE(!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Driver, BoardModelTimeCodeTest, ::testing::Values(BoardKind::kDriver),
                         qv::test::BoardKindName);

}  // namespace
