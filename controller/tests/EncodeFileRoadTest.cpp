// The file road of the encode start through the real AVI/WAV reader, on inputs that ffmpeg makes: the picture and
// sound descriptions the encoder gets, and the order in which the reader's streams are opened and closed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controller/ProgramFiles.h"
#include "controller/tests/EncodeFakes.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

// The static local is built on the first call and then serves both tests. Each maker gets the
// target path last, because ffmpeg takes its output file as the final argument.
qv::test::SharedFixtures& Inputs() {
  auto ffmpeg = [](const std::string& arguments) {
    // The arguments are captured by value: the string that the reference names is a temporary,
    // gone by the time the maker runs.
    return [arguments](const std::string& path) { return qv::test::Ffmpeg(arguments + " " + path); };
  };
  static qv::test::SharedFixtures inputs({
      {"ntsc486.avi", ffmpeg(qv::test::TestPattern("720x486", "30000/1001") + " " + qv::test::Tone(48000, 2) +
                             " -t 0.3 -c:v mjpeg -q:v 5 -pix_fmt yuvj420p -c:a pcm_s16le")},
      {"tone441.wav", ffmpeg(qv::test::Tone(44100, 2) + " -t 0.4 -c:a pcm_s16le -bitexact -map_metadata -1")},
  });
  return inputs;
}

/// The real reader, each of its opening and closing calls logged.
class LoggedReader final : public AviWaveMediaReader {
 public:
  // The log belongs to the factory and is held by reference, so the factory must outlive its
  // readers.
  LoggedReader(const std::string& path, std::vector<std::string>* log) : AviWaveMediaReader(path), m_log(*log) {}
  // The base call is an argument of Logged, so it has finished before its line is added and the
  // line can carry its result.
  uint16_t Open() override { return Logged("Open", AviWaveMediaReader::Open()); }
  uint16_t Close() override { return Logged("Close", AviWaveMediaReader::Close()); }
  uint16_t OpenStream(uint32_t n, uint32_t bits) override {
    return Logged("OpenStream " + std::to_string(n), AviWaveMediaReader::OpenStream(n, bits));
  }
  uint16_t ReleaseStream(uint32_t n) override {
    return Logged("ReleaseStream " + std::to_string(n), AviWaveMediaReader::ReleaseStream(n));
  }
  // Logs the stream's four-character type, indented under the OpenStream line it belongs to, such
  // as "  vids". A failing call leaves no line.
  uint16_t GetStreamInfo(uint32_t n, SMediaStreamInfo* info) override {
    const uint16_t rc = AviWaveMediaReader::GetStreamInfo(n, info);
    if (rc == 0) m_log.push_back("  " + std::string(reinterpret_cast<const char*>(&info->fccType), 4));
    return rc;
  }
  uint16_t SetupConversion(uint32_t n, char quality, char target) override {
    return Logged(std::string("SetupConversion ") + std::to_string(n) + " " + quality + target,
                  AviWaveMediaReader::SetupConversion(n, quality, target));
  }

 private:
  // Success logs the bare call; a result of 5 from Close would log "Close -> 5". The result goes
  // back unchanged, so logging does not alter the encode start.
  uint16_t Logged(const std::string& call, uint16_t rc) {
    m_log.push_back(call + (rc == 0 ? "" : " -> " + std::to_string(rc)));
    return rc;
  }
  std::vector<std::string>& m_log;
};

class LoggedReaders final : public MediaReaderFactory {
 public:
  std::unique_ptr<MediaReader> Create(const std::string& path) override {
    return std::make_unique<LoggedReader>(path, &log);
  }
  std::vector<std::string> log;
};

class EncodeFileRoadTest : public qv::test::RootedTest {
 protected:
  void SetUp() override { QV_REQUIRE_ORACLES("ffmpeg"); }

  /// A main window on a 760-series board with `sections` in its INI file, encoding `input` from a file.
  void Start(const std::string& input, const std::string& sections = "") {
    {
      // The inner block closes the stream, so the settings are on disk before the model is built.
      // Opening it truncates the file, so a second Start in one test replaces the sections of the
      // first.
      std::ofstream ini(ProgramFile(".ini"));
      ini << "[TEST]\nINI=o\nBORDID=42\nAUDIOD=0\nVIDEOD=0\nVIDEOM=1\nFUNCID=3\n" << sections;
    }
    m_model = std::make_unique<CQvMpgCtrlDlg>(m_window);
    m_window.model = m_model.get();
    (void)m_model->OnCreate();
    ASSERT_TRUE(m_model->OnInitDialog());
    // The fake manager and dialogs replace the real ones before RunEncode, while the readers stay
    // real apart from their logging.
    m_model->SetEncodeSeams({&m_manager, &m_readers, &m_dialogs, nullptr});
    m_model->CtrlParam().uwFrameType = 2;
    const std::string path = Inputs().Path(input);
    ASSERT_FALSE(path.empty());
    std::strcpy(m_model->CtrlParam().szInputFile, path.c_str());
    m_window.screen.videoPath = m_root.dir() + "/out.m2v";
    m_window.screen.audioPath = m_root.dir() + "/out.wav";
  }

  FakeMainWindow m_window;
  FakeEncoderManager m_manager;
  LoggedReaders m_readers;
  RecordingEncodeDialogs m_dialogs;
  std::unique_ptr<CQvMpgCtrlDlg> m_model;
};

// Video is released before audio is opened, so no two streams are open at once, and the reader is
// closed last.
TEST_F(EncodeFileRoadTest, AnNtscPictureOf486LinesIsDescribedAs480AndVideoComesBeforeAudio) {
  Start("ntsc486.avi");
  m_model->CtrlParam().uwOutputFormat = 0;
  m_model->RunEncode();
  ASSERT_EQ(1u, m_dialogs.offline.size());
  EXPECT_EQ((std::vector<std::string>{"Open", "OpenStream 0", "  vids", "ReleaseStream 0", "OpenStream 1",
                                      "  auds", "ReleaseStream 1", "Close"}),
            m_readers.log);
  const OfflineHandOver& h = *m_dialogs.offline.back();
  const SqvVideoInfo& v = h.condition.off.videoInfo;
  EXPECT_EQ(720, v.wNumPixelOfLine);
  EXPECT_EQ(480, v.wNumLine);
  // The picture has 486 - 480 = 6 lines too many. Starting at 4 still leaves a full 480, as 4 +
  // 480 = 484.
  EXPECT_EQ(4, h.startLine);
  // The line length must agree with the pixel type that was chosen: 720 * 3 = 2160 bytes for type
  // 2, otherwise 720 * 4 = 2880.
  EXPECT_EQ(v.fuwPixelType == 2 ? 720 * 3 : 720 * 4, v.wByteOfLineAlign);
  EXPECT_EQ(48000u, +h.condition.off.audioInfo.udwSamplePerSec);
  EXPECT_EQ(0, h.conversion);
  // The recording dialogs return at once, so no encoder object is made; the board is still closed
  // again.
  EXPECT_EQ((std::vector<std::string>{"OpenQV", "CloseQV"}), m_manager.calls);
}

TEST_F(EncodeFileRoadTest, AWaveAt44100IsConvertedForPcmAndLeftAsItIsForAutomaticDolbyDigital) {
  struct Case {
    int radio, sampling;
    int conversion;
    uint32_t rate;
    const char* setup;  // the conversion's set-up call, or empty
  };
  // The PCM case wants 44100 turned into 48000, with quality '2' and target '8' in the set-up
  // call. The Dolby Digital case wants the rate kept and no set-up call at all.
  for (const Case& c : {Case{kRadioPcm, 0, 1, 48000, "SetupConversion 0 28"}, Case{kRadioDolby, 3, 0, 44100, ""}}) {
    SCOPED_TRACE("radio " + std::to_string(c.radio));
    Start("tone441.wav", "[Audio]\nSRQ441=2\n");
    m_model->CtrlParam().uwOutputFormat = 3;
    m_window.screen.audioRadio = c.radio;
    m_window.screen.samplingIndex = c.sampling;
    m_model->RunEncode();
    ASSERT_EQ(1u, m_dialogs.offline.size());
    const OfflineHandOver& h = *m_dialogs.offline.back();
    std::vector<std::string> want{"Open", "OpenStream 0", "  auds"};
    if (*c.setup) want.push_back(c.setup);
    // The set-up call, where there is one, must come while the stream is still open, hence before
    // its release.
    want.insert(want.end(), {"ReleaseStream 0", "Close"});
    EXPECT_EQ(want, m_readers.log);
    // The input rate stays 44100 in both cases; only the rate in the encoder's condition follows
    // the conversion.
    EXPECT_EQ(44100u, h.inputRate);
    EXPECT_EQ(c.conversion, h.conversion);
    EXPECT_EQ(c.rate, +h.condition.off.audioInfo.udwSamplePerSec);
    EXPECT_EQ(2, h.condition.off.audioInfo.wNumChannel);
    EXPECT_EQ(16, h.condition.off.audioInfo.wBitPerSample);
    if (c.conversion) {
      // The quality comes from SRQ441=2 in the INI section that Start wrote.
      EXPECT_EQ(2, h.quality);
      EXPECT_EQ(0, h.condition.off.encParam.pcmParam.fuwSampleRate);
    } else {
      EXPECT_EQ(1, h.condition.off.encParam.ac3Param.fuwSampleRate);
    }
    // Both cases share the factory and the dialogs, so their records are emptied; otherwise the
    // next round would find two hand-overs and a doubled log.
    m_readers.log.clear();
    m_dialogs.offline.clear();
  }
}

}  // namespace
}  // namespace qv::controller
