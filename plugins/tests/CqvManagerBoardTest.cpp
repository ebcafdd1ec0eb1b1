// The manager wrapper on the board model behind the driver: a second of frames and sound fed as the encoder asks,
// into a VOB that ffprobe reads; a board another process holds; and the parameter file of INIOUT, read back by
// the settings library and by Python's configparser while the encode still runs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "QvMpgUI.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinPath.h"
#include "plugins/CqvManager.h"
#include "plugins/ErrorBox.h"
#include "plugins/tests/PluginFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/StreamProbe.h"

namespace qv::plugins::test {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 480;
constexpr int kFrames = 30;         // a second at 29.97
constexpr int kUnitSamples = 1536;  // an audio unit
// 32 units of 1536 samples are 49152 samples, or 1.024 s, a little more than the 1.001 s that 30
// frames last.
constexpr int kUnits = 32;          // just over a second at 48 kHz

// Runs as a member's initialiser, so before SetUp. A fatal assertion can't be used in a function
// that returns a value; on failure the test goes on with whatever text holds, at first an empty
// string.
std::string DownloadMode() {
  char text[kQvUiMessageBufferSize] = "";
  EXPECT_EQ(kQvUiOk, qvUiGetMes(0, 6000, 5, text)) << "the first download mode";
  return text;
}

// Prepares a machine with one board and builds the records to open it. The same fixture serves the
// child process of the test with two processes, which must find the machine as its parent left it.
class CqvManagerBoardTest : public PluginTest {
 protected:
  static void SetUpTestSuite() {
    // The firmware download's pauses cut short; the manager library reads them once.
    ::setenv("QV_TIMEOUTS", "dspWakeupSettleMs=1,dspResetSettleMs=1,audioDummySettleMs=1", 1);
  }

  void SetUp() override {
    // A child skips the preparation: its parent has already installed the firmware and written
    // machine.ini, and doing it again would change them under a running test.
    if (!qv::test::ChildRole().empty()) return;
    ASSERT_EQ(0, qv::test::RunShell(std::string(QVFIRMWARE_PATH) + " --install --message-table " QV_MESSAGES_TSV
                                    " >/dev/null"));
    std::ofstream ini(sys::Root() + "/machine.ini");
    ini << "[Machine]\nDriver=installed\nBoards=1\n[Board0]\nSlot=0:3\nPacing=unpaced\n";
    ASSERT_TRUE(ini.good());
  }

  /// The board's open record: its defaults but for the transfer buffers.
  SqvInitQV Init(const CqvManager& manager) {
    SqvInitQV init{};
    // The board is identified by what the manager found, so the manager must be constructed first.
    init.udwQVID = manager.boardDescription().udwQVID;
    std::snprintf(init.szDownloadMode, sizeof init.szDownloadMode, "%s", m_mode.c_str());
    init.param.system.wNumOfTransBufInit = 8;
    init.param.system.wNumOfTransBufMax = 32;
    return init;
  }

  /// An off-line VOB with LPCM of 32-bit RGB frames and 16-bit stereo sound at 48 kHz.
  SqvEncCondition Condition() {
    // Starts from zeros; only what this kind of encode needs is filled in.
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodOffline;
    SqvEncConditionOFF& off = cond.off;
    std::snprintf(off.szDownloadMode, sizeof off.szDownloadMode, "%s", m_mode.c_str());
    off.fuwOutFormat = kQvOutVOB | kQvOutVideoES | kQvOutLPCM;
    off.fuwOutType = kQvOutTypeFile;
    // Bare pointers into m_vob: the string must not be changed or destroyed while the record is in
    // use.
    off.pOut[0] = m_vob.data();
    off.pOut[1] = m_vob.data();
    // Frames in 10000 seconds: 299700 / 10000 is 29.97 a second.
    off.videoInfo.udwFramePer10000Second = 299700;
    off.videoInfo.fuwPixelType = 1;
    off.videoInfo.wNumPixelOfLine = kWidth;
    off.videoInfo.wNumLine = kHeight;
    // Four bytes a pixel and no padding, so 720 * 4 = 2880 bytes a line.
    off.videoInfo.wByteOfLineAlign = kWidth * 4;
    off.videoInfo.fuwFieldType = 1;
    off.audioInfo.udwSamplePerSec = 48000;
    off.audioInfo.wNumChannel = 2;
    off.audioInfo.wBitPerSample = 16;
    SqvQVVideoParam& v = off.encParam.videoParam;
    v.udwBitRate = 6'000'000;
    // Sizes in blocks of 16 pixels: 720 / 16 = 45 across and 480 / 16 = 30 down.
    v.wNumOfMBH = kWidth / 16;
    v.wNumOfMBV = kHeight / 16;
    v.wNumOfN = 15;
    v.wNumOfM = 3;
    v.fuwAspectRatio = 2;
    v.udwVBVSize = 229376;
    v.fuwEncMode = 1;
    off.encParam.pcmParam.fuwQuantization = 1;
    off.encParam.pcmParam.fuwChannelConfig = 2;
    off.encParam.muxParam.udwSystemBitRate = 10'080'000;
    off.encParam.muxParam.wPackSize = 2048;
    off.encParam.muxParam.udwAudioID = 0xBD;
    off.encParam.muxParam.udwVideoID = 0xE0;
    off.encParam.muxParam.isSystemRateControl = 1;
    return cond;
  }

  /// Feeds the frames and units in the order the request word asks, each medium ended by an empty packet; the
  /// result of End.
  int32_t Feed(CqvManager& manager) {
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    std::vector<int16_t> unit(kUnitSamples * 2);
    int frames = 0, units = 0;
    bool videoEnded = false, audioEnded = false;
    // Starts with a request for video. Each packet call is given the address of this word, and its
    // value on return decides the next round.
    uint16_t request = 1;
    SqvStatus status{};
    while (!(videoEnded && audioEnded)) {
      // Video goes when it is asked for and has not ended, or when only video is left. A request
      // for video after its end falls through to sound, so neither medium gets a second empty
      // packet.
      const bool video = (request == 1 && !videoEnded) || audioEnded;
      int32_t rc = 0;
      if (video) {
        if (frames < kFrames) {
          // i / 4 is the pixel's number, so its four bytes are equal, and each frame is 8 brighter
          // than the last, wrapping at 256. Pixel 250 of frame 1 is 250 + 8 = 258, stored as 2.
          for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i / 4 + frames * 8);
          rc = manager.AddVideoPacket(frame.data(), static_cast<uint32_t>(frame.size()), &request, &status,
                                      static_cast<uint32_t>(frames));
          ++frames;
        } else {
          rc = manager.AddVideoPacket(nullptr, 0, &request, &status, static_cast<uint32_t>(frames));
          videoEnded = true;
        }
      } else if (units < kUnits) {
        for (int s = 0; s < kUnitSamples; ++s) {
          // Counts from the first unit, not from the start of this one, so the tone runs on
          // without a jump: unit 1 begins at 1536 / 48000 = 0.032 s.
          const double t = (units * kUnitSamples + s) / 48000.0;
          unit[2 * s] = unit[2 * s + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
        }
        // The size is in bytes: 1536 samples of two channels are 3072 values, or 6144 bytes.
        rc = manager.AddAudioPacket(unit.data(), static_cast<uint32_t>(unit.size() * 2), &request, &status,
                                    static_cast<uint32_t>(units));
        ++units;
      } else {
        rc = manager.AddAudioPacket(nullptr, 0, &request, &status, static_cast<uint32_t>(units));
        audioEnded = true;
      }
      EXPECT_EQ(0, rc);
      // Without this a failing call could keep the loop going for ever. End is still called below,
      // so the encode is closed.
      if (rc != 0) break;
    }
    return manager.End(&status);
  }

  std::string m_mode = DownloadMode();
  std::string m_vob = sys::Root() + "/movie.vob";
};

TEST_F(CqvManagerBoardTest, ASecondFedAsTheEncoderAsksIsAVobFfprobeReads) {
  QV_REQUIRE_ORACLES("ffprobe");
  CqvLog log;
  CqvManager manager(log, RealLibraryCalls(), m_boxes);
  ASSERT_EQ(1, manager.boardCount());
  SqvInitQV init = Init(manager);
  SqvEncCondition cond = Condition();
  ASSERT_EQ(0, manager.Open(&init, &cond));
  EXPECT_EQ(0, Feed(manager));
  // End has given the board back, although the manager itself still exists.
  EXPECT_FALSE(manager.HasBoardHandle());
  const auto video = qv::test::ProbeStream(m_vob, "v:0", "codec_name,width,height -count_frames");
  EXPECT_EQ("mpeg2video", video["codec_name"]);
  EXPECT_EQ(kWidth, video.Number("width"));
  EXPECT_EQ(kHeight, video.Number("height"));
  const auto audio = qv::test::ProbeStream(m_vob, "a:0", "codec_name,sample_rate,channels");
  EXPECT_EQ("pcm_dvd", audio["codec_name"]);
  EXPECT_EQ(48000, audio.Number("sample_rate"));
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The body runs in two processes. The child opens the board and holds it; the parent then tries to
// open the same board, expects the refusal, and lets the child go.
TEST_F(CqvManagerBoardTest, ABoardAnotherProcessHoldsIsShownAsInUse) {
  if (qv::test::ChildRole() == "hold") {
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    SqvInitQV open{};
    std::snprintf(open.szDownloadMode, sizeof open.szDownloadMode, "%s", m_mode.c_str());
    HQV board = nullptr;
    ASSERT_EQ(0, qvOpenQV(&open, nullptr, &board));
    // Sent only once the board is open, so the parent can't get there first. The child then waits
    // for the parent's word before closing.
    qv::test::TellParent("held");
    (void)qv::test::HearParent();
    EXPECT_EQ(0, qvCloseQV(board));
    EXPECT_EQ(0, qvExitManager());
    return;
  }
  auto child = qv::test::StartThisTestAs("hold");
  ASSERT_TRUE(child.WaitFor("held"));
  CqvLog log;
  CqvManager manager(log, RealLibraryCalls(), m_boxes);
  SqvInitQV init = Init(manager);
  SqvEncCondition cond = Condition();
  const int32_t status = manager.Open(&init, &cond);
  EXPECT_EQ(-16400, status);
  EXPECT_FALSE(manager.HasBoardHandle());
  // Open only returns the status here, and the box comes from this call, which is why exactly one
  // is counted.
  EXPECT_EQ(0, ShowErrorBox(status, RealLibraryCalls(), m_boxes));
  ASSERT_EQ(1u, m_boxes.Boxes().size());
  EXPECT_EQ(7290u, m_boxes.Boxes()[0].request.textNumber);
  EXPECT_EQ("Velmora Encoder is being used by another application.", m_boxes.Boxes()[0].request.text);
  child.Send("done");
  // Waits for the child to close the board and checks its exit code, so that a failed expectation
  // there also fails this test.
  EXPECT_EQ(0, child.Wait());
}

TEST_F(CqvManagerBoardTest, IniOutWritesTheParameterFileAndTheEncodeStillRuns) {
  QV_REQUIRE_ORACLES("ffprobe", "python3");
  // Has to come before the log is made, because the log reads its switches then.
  SetDword("MakeIniFile", 1);
  CqvLog log;
  CqvManager manager(log, RealLibraryCalls(), m_boxes);
  SqvInitQV init = Init(manager);
  // Changed in the open record and not in the condition: init.param is what the file is compared
  // with below.
  init.param.defEnc.videoParam.udwBitRate = 5'500'000;  // something to find again
  init.param.defEnc.videoParam.wNumOfN = 12;
  SqvEncCondition cond = Condition();
  ASSERT_EQ(0, manager.Open(&init, &cond));
  ASSERT_EQ(1u, m_boxes.Boxes().size());
  EXPECT_EQ("You've got a parameter file named c:\\qv-param.ini.\n", m_boxes.Boxes()[0].request.text);
  EXPECT_EQ(0, Feed(manager));
  EXPECT_EQ("mpeg2video", qv::test::ProbeStream(m_vob, "v:0", "codec_name")["codec_name"]);

  // The settings library reads back the record that was written.
  SqvAllParam read{};
  ASSERT_EQ(0, qvGetParamFromIni("c:\\qv-param.ini", &read));
  // Compares all the bytes of the record, so a field missing from the file shows up even if it has
  // no check of its own.
  EXPECT_EQ(0, std::memcmp(&init.param, &read, sizeof read));
  uint32_t format = 0;
  char video[260] = "", audio[260] = "", vob[260] = "";
  ASSERT_EQ(0, qvGetOutputFileFromIni("c:\\qv-param.ini", &format, video, audio, vob));
  EXPECT_EQ(cond.off.fuwOutFormat, format);
  EXPECT_EQ(m_vob, vob);
  // And so does Python's configparser, field by field against the record's bytes (in a copy without the output
  // section, which comes first and which the settings library read back above).
  const std::string record = m_root.dir() + "/record.bin";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the script reads it.
  std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(&init.param), sizeof init.param);
  const std::string params = m_root.dir() + "/params.ini";
  // Each section header sets skip anew: it is true from [Output File] up to the next header, and
  // those lines are dropped.
  ASSERT_EQ(0, qv::test::RunShell("awk '/^\\[/{skip = ($0 ~ /^\\[Output File\\]/)} !skip' '" +
                                  sys::ToNativePath("c:\\qv-param.ini") + "' > " + params));
  int status = -1;
  const std::string problems =
      qv::test::ShellOutput("/usr/bin/python3 " QV_SETTINGS_ORACLES "/all_param.py ini " + record + " " + params,
                            &status);
  // Both checks are needed: the status catches a script that could not run, and the text lists the
  // fields that differ.
  EXPECT_EQ(0, status);
  EXPECT_EQ("", problems);
}

}  // namespace
}  // namespace qv::plugins::test
