// Real-time encodes of the board model's live test picture and tone through the exports, the driver and the board
// model, into each kind of output with each audio coder at both frame rates: what the outside tools find in the
// files is what the job was set up for, they decode without a word, a DVD author takes the VOBs, the pictures are
// those the job counted, and the sync marks of picture and sound line up. The board runs unpaced (its time moves
// as fast as it codes and the host reads), except in the paced encodes of ten seconds, which only the normal
// build runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "ManagerBoardTest.h"
#include "manager/jobs/VOBNavigation.h"
#include "platform/mci/Mci.h"
#include "platform/mci/TapeRecord.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/Gstreamer.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/StreamProbe.h"
#include "tests/support/Wait.h"

namespace {

using qv::test::BoardKind;
using qv::test::Capture;
using qv::test::Lines;
using qv::test::ProbeStream;
using qv::test::ShellOutput;
using Probe = qv::test::StreamFields;

enum class Form : uint8_t { kElementary, kProgram, kVOB, kSplitVOB };
enum class Audio : uint8_t { kAC3, kMPEG1, kLPCM };

struct Case {
  Form form;
  Audio audio;
  bool pal;                // 25 Hz, else 29.97
  uint32_t videoBitRate;
  uint16_t aspect = 2;     // 2 4:3, 3 16:9
  bool closedGop = false;
  int seconds = 2;         // of video before the end
  bool vbr = false;        // variable rate (the VBV delay 0xFFFF mode), peaking at 9.8 Mbit/s
};

std::vector<uint8_t> ReadAll(const std::string& command) {
  std::vector<uint8_t> bytes;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  pclose(pipe);
  return bytes;
}

// The mean luma of each decoded picture of the video, shrunk to 16x16.
std::vector<int> PictureLevels(const std::string& file) {
  const std::vector<uint8_t> gray =
      ReadAll("ffmpeg -nostdin -v error -i " + file + " -map 0:v:0 -vf scale=16:16,format=gray -f rawvideo -");
  std::vector<int> levels;
  for (size_t frame = 0; (frame + 1) * 256 <= gray.size(); ++frame) {
    int sum = 0;
    for (size_t i = 0; i < 256; ++i) sum += gray[frame * 256 + i];
    levels.push_back(sum / 256);
  }
  return levels;
}

// Times in seconds of the picture's white flashes (the mean of a picture shrunk to 16x16 well above the bars')
// and of the tone's bursts (the start of each run well above the tone's amplitude: the samples before its first
// loud one back to where the burst's sine rises above a tenth of that).
std::vector<double> FlashTimes(const std::string& file, double start, double rate) {
  const std::vector<int> levels = PictureLevels(file);
  std::vector<double> times;
  for (size_t frame = 0; frame < levels.size(); ++frame) {
    if (levels[frame] > 200) times.push_back(start + static_cast<double>(frame) / rate);
  }
  return times;
}

std::vector<double> BurstTimes(const std::string& file, double start) {
  const std::vector<uint8_t> pcm =
      ReadAll("ffmpeg -nostdin -v error -i " + file + " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
  std::vector<double> times;
  int64_t lastLoud = -48000;
  for (size_t i = 0; 2 * i + 1 < pcm.size(); ++i) {
    const auto sample = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
    if (std::abs(sample) < 10000) continue;
    if (static_cast<int64_t>(i) - lastLoud > 24000) {
      size_t onset = i;
      const auto at = [&](size_t k) { return static_cast<int16_t>(pcm[2 * k] | pcm[2 * k + 1] << 8); };
      while (onset > 0 && std::abs(at(onset - 1)) > 1000) --onset;
      times.push_back(start + static_cast<double>(onset) / 48000);
    }
    lastLoud = static_cast<int64_t>(i);
  }
  return times;
}

double StartTime(const std::string& file, const std::string& stream) {
  const std::string text = ProbeStream(file, stream, "start_time")["start_time"];
  return text.empty() || text == "N/A" ? 0.0 : std::atof(text.c_str());
}

class BoardModelEncodeTest : public qv::test::ManagerBoardTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.pacing = m_pacing;
    return setup;
  }

  void SetUp() override {
    qv::sys::Timeouts t = qv::test::BoardTimeouts();
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(t);
    ASSERT_NO_FATAL_FAILURE(ManagerBoardTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(8, 32, &m_hqv));
  }
  void TearDown() override {
    if (m_hqv) (void)qvCloseQV(m_hqv);
    ManagerBoardTest::TearDown();
  }

  std::string Path(const std::string& name) const { return qv::sys::Root() + "/" + name; }

  static const char* AudioExtension(Audio audio) {
    return audio == Audio::kAC3 ? "ac3" : audio == Audio::kMPEG1 ? "mpa" : "wav";
  }

  /// The job of `c`: the board's settings as the settings library would give them.
  SqvEncCondition Condition(const Case& c) {
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodRealtime;
    SqvEncConditionRT& rt = cond.rt;
    std::strcpy(rt.szDownloadMode, qv::test::DownloadMode());
    const uint16_t audioBit = c.audio == Audio::kAC3 ? kQvOutAC3 : c.audio == Audio::kMPEG1 ? kQvOutMPEG1Audio : kQvOutLPCM;
    rt.fuwOutFormat = static_cast<uint16_t>(kQvOutVideoES | audioBit);
    if (c.form == Form::kProgram) rt.fuwOutFormat |= kQvOutProgram;
    if (c.form == Form::kVOB || c.form == Form::kSplitVOB) rt.fuwOutFormat |= kQvOutVOB;
    rt.fuwOutType = 2;
    if (c.form == Form::kElementary) {
      m_audio = Path(std::string("audio.") + AudioExtension(c.audio));
      m_video = Path("video.m2v");
      rt.pOut[0] = m_audio.data();
    } else {
      m_video = Path(c.form == Form::kProgram ? "out.mpg" : "out.vob");
      rt.pOut[0] = m_video.data();
    }
    rt.pOut[1] = m_video.data();
    SqvEncParam& enc = rt.encParam;
    SqvQVVideoParam& v = enc.videoParam;
    v.udwBitRate = c.videoBitRate;
    v.fuwType = c.pal ? 1 : 0;
    v.fuwVideoFlag = c.pal ? 1 : 0;
    v.wNumOfMBH = 45;
    v.wNumOfMBV = c.pal ? 36 : 30;
    v.wNumOfN = static_cast<int16_t>(c.pal ? 12 : 15);
    v.wNumOfM = 3;
    v.fuwAspectRatio = c.aspect;
    v.isClosedGOP = c.closedGop ? 1 : 0;
    v.udwVBVSize = 229376;
    v.isVBVDelayFFFFMode = c.vbr ? 1 : 0;
    v.fuwEncMode = 1;
    enc.ac3Param.fuwBitRate = 15;          // 448 kbit/s
    enc.ac3Param.fuwAudioCodingMode = 2;   // 2/0
    enc.ac3Param.wDialogNormalization = 27;
    enc.mp2Param.fuwBitRate = 11;          // 224 kbit/s
    enc.mp2Param.fuwCodingMode = 2;        // stereo
    enc.mp2Param.fuwJointStereoMode = 2;   // off
    enc.pcmParam.fuwQuantization = 1;
    enc.pcmParam.fuwChannelConfig = 2;
    enc.muxParam.udwSystemBitRate = 10'080'000;
    enc.muxParam.wPackSize = 2048;
    enc.muxParam.udwAudioID = c.audio == Audio::kMPEG1 ? 0xC0 : 0xBD;
    enc.muxParam.udwVideoID = 0xE0;
    enc.muxParam.isSystemRateControl = 1;
    return cond;
  }

  /// The off-line job's inputs: frames of `width` x `height` in the board's 4:2:2 layout at `framesPer10000s`,
  /// and 16-bit audio at 48 kHz.
  static void OfflineInputs(SqvEncConditionOFF* off, int16_t width, int16_t height, uint32_t framesPer10000s,
                            int16_t channels) {
    off->videoInfo.udwFramePer10000Second = framesPer10000s;
    off->videoInfo.wNumPixelOfLine = width;
    off->videoInfo.wNumLine = height;
    off->videoInfo.wByteOfLineAlign = static_cast<int16_t>(width * 2);
    off->videoInfo.fuwFieldType = 1;
    off->audioInfo.udwSamplePerSec = 48000;
    off->audioInfo.wNumChannel = channels;
    off->audioInfo.wBitPerSample = 16;
  }

  /// Encodes until the job reports `frames` pictures, ends it and returns its final status.
  /// `during`, when given, is called at each look at the report with the pictures reported so far.
  SqvStatus Encode(const Case& c, uint32_t frames, const std::function<void(uint32_t)>& during = {}) {
    SqvEncCondition cond = Condition(c);
    HEOBJ obj = nullptr;
    SqvStatus final{};
    EXPECT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    if (!obj) return final;
    EXPECT_EQ(0, qvStartRTEnc(obj));
    SqvReport report{};
    SqvStatus status{};
    int32_t rc = 0;
    EXPECT_TRUE(qv::test::WaitUntil(
        [&] {
          rc = qvReadReport(obj, &report);
          if (rc == 0) rc = qvReadEncStatus(obj, &status, nullptr);
          if (rc == 0 && during) during(report.udwVideoFramesLow);
          return rc != 0 || status.dwErrorCode < 0 || report.udwVideoFramesLow >= frames;
        },
        std::chrono::seconds(120)));
    EXPECT_EQ(0, rc);
    EXPECT_EQ(0, qvEndEnc(obj, &final));
    EXPECT_EQ(0, final.dwErrorCode) << "module " << final.fudwErrorModule << ", detail " << final.dwErrorCodeDetail;
    return final;
  }

  /// The output as one file: a split VOB's parts joined.
  std::string Joined(const Case& c) {
    if (c.form != Form::kSplitVOB) return m_video;
    const std::string joined = Path("joined.vob");
    std::ofstream out(joined, std::ios::binary);
    int parts = 0;
    for (int part = 1;; ++part) {
      const std::string name = Path(part == 1 ? "out.vob" : "out" + std::to_string(part) + ".vob");
      std::ifstream in(name, std::ios::binary);
      if (!in) break;
      ++parts;
      const uint64_t size = std::filesystem::file_size(name);
      out << in.rdbuf();
      const bool last = !std::filesystem::exists(Path("out" + std::to_string(part + 1) + ".vob"));
      if (!last) {
        EXPECT_EQ(kPartSize, size) << name;
      }
      EXPECT_EQ(0u, size % 2048) << name << ": whole packs in every part";
    }
    EXPECT_GE(parts, 2) << "the VOB is split";
    return joined;
  }

  void Check(const Case& c, const SqvStatus& final) {
    const double rate = c.pal ? 25.0 : 30000.0 / 1001;
    const std::string video = Joined(c);
    const std::string audio = c.form == Form::kElementary ? m_audio : video;

    // The picture: size, rate, aspect, field order and bit rate, as the job set them up.
    const Probe v = ProbeStream(video, "v:0",
                                "codec_name,width,height,r_frame_rate,display_aspect_ratio,field_order,bit_rate,nb_read_frames "
                                "-count_frames");
    EXPECT_EQ("mpeg2video", v["codec_name"]);
    EXPECT_EQ(720, v.Number("width"));
    EXPECT_EQ(c.pal ? 576 : 480, v.Number("height"));
    EXPECT_EQ(c.pal ? "25/1" : "30000/1001", v["r_frame_rate"]);
    EXPECT_EQ(c.aspect == 3 ? "16:9" : "4:3", v["display_aspect_ratio"]);
    EXPECT_EQ("tt", v["field_order"]);
    // ffprobe gives no rate for a variable one.
    if (!c.vbr) {
      const long headerRate = v.Number("bit_rate");
      EXPECT_NEAR(static_cast<double>(c.videoBitRate), static_cast<double>(headerRate), 0.05 * c.videoBitRate);
    }

    // Every picture the job counted is there, and no more: a multiplexer counts the pictures it wrote; the
    // elementary output the pictures its receive side took, the last blocks' too (the encoder's held-back pictures
    // come together at the end), and not the header of the sequence end.
    const long frames = v.Number("nb_read_frames");
    EXPECT_EQ(static_cast<long>(final.udwNumVideoFrame), frames);
    // The decoded pictures follow one another a frame period apart, so the video lasts as long as they count.
    const std::vector<std::string> stamps = Lines(ShellOutput(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time -of csv=p=0 " + video));
    ASSERT_EQ(static_cast<size_t>(frames), stamps.size());
    const double first = std::atof(stamps.front().c_str());
    for (size_t i = 0; i < stamps.size(); ++i) {
      if (stamps[i].rfind("N/A", 0) == 0) continue;
      EXPECT_NEAR(first + static_cast<double>(i) / rate, std::atof(stamps[i].c_str()), 0.5 / rate) << "picture " << i;
    }
    const std::vector<std::string> sizes =
        Lines(ShellOutput("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 " + video));
    double bits = 0;
    for (const std::string& size : sizes) bits += 8.0 * std::atof(size.c_str());
    const double seconds = static_cast<double>(frames) / rate;
    if (c.vbr) {
      EXPECT_LE(bits / seconds, 1.05 * c.videoBitRate + 229376 * 8 / seconds) << "a variable rate stays below its mean";
    } else {
      EXPECT_NEAR(c.videoBitRate, bits / seconds, 0.05 * c.videoBitRate + 229376 * 8 / seconds);
    }

    // GOPs of N pictures with a P every M, in display order; a closed GOP's last picture refers forward to none.
    const int n = c.pal ? 12 : 15, m = 3;
    const std::string types = qv::test::PictureTypes(video);
    ASSERT_EQ(static_cast<size_t>(frames), types.size());
    EXPECT_EQ("", qv::test::GopStructureDiffers(types, n, m, c.closedGop));

    // The sound: coder, rate, channels and bit rate.
    const Probe a = ProbeStream(audio, "a:0", "codec_name,sample_rate,channels,bit_rate");
    const char* codec = c.audio == Audio::kAC3 ? "ac3" : c.audio == Audio::kMPEG1 ? "mp2" : c.form == Form::kElementary ? "pcm_s16le" : "pcm_dvd";
    EXPECT_EQ(codec, a["codec_name"]);
    EXPECT_EQ(48000, a.Number("sample_rate"));
    EXPECT_EQ(2, a.Number("channels"));
    const long audioRate = c.audio == Audio::kAC3 ? 448000 : c.audio == Audio::kMPEG1 ? 224000 : 1536000;
    EXPECT_EQ(audioRate, a.Number("bit_rate"));

    // Decoded without a word. Raw elementary streams carry no time stamps, and a plain WAV header names no
    // channel layout: ffmpeg says so for any such file.
    for (const std::string& file : {video, audio}) {
      std::string warnings;
      for (const std::string& line : Lines(ShellOutput("ffmpeg -nostdin -v warning -i " + file + " -f null - 2>&1"))) {
        if (c.form == Form::kElementary &&
            (line.find("Estimating duration from bitrate, this may be inaccurate") != std::string::npos ||
             line == "Guessed Channel Layout for Input Stream #0.0 : stereo")) {
          continue;
        }
        warnings += line + "\n";
      }
      EXPECT_EQ("", warnings) << file;
    }

    // A second demuxer and decoders of their own read the multiplexed stream without a word.
    if (c.form != Form::kElementary) {
      EXPECT_EQ("", qv::test::GstDecodeProblems(video)) << video;
    }

    // A DVD author takes the VOB without an error or a warning.
    if (c.form == Form::kVOB || c.form == Form::kSplitVOB) {
      const std::string dvd = Path("dvd");
      const std::string format = c.pal ? "PAL" : "NTSC";
      const std::string log = Capture("VIDEO_FORMAT=" + format + " dvdauthor -o " + dvd + " -t " + video +
                                      " 2>&1 && VIDEO_FORMAT=" + format + " dvdauthor -o " + dvd + " -T 2>&1");
      EXPECT_EQ(std::string::npos, log.find("ERR:")) << log;
      EXPECT_EQ(std::string::npos, log.find("WARN:")) << log;
      EXPECT_EQ(std::string::npos, log.find("<failed")) << log;
    }

    // No alignment of a clean VOB is refused.
    if (c.form == Form::kVOB || c.form == Form::kSplitVOB) {
      EXPECT_EQ(0, final.fuwMultiplexWarning);
    }

    // Picture and sound keep together: a flash and its burst, made at one instant, decode within one sample
    // period of each other whatever the coder (elementary streams carry no time stamps: within a frame period).
    const std::vector<double> flashes = FlashTimes(video, StartTime(video, "v:0"), rate);
    const std::vector<double> bursts = BurstTimes(audio, StartTime(audio, "a:0"));
    ASSERT_GE(flashes.size(), static_cast<size_t>(c.seconds)) << "a flash a second";
    ASSERT_GE(bursts.size(), flashes.size() - 1) << "a burst a second";
    // The board leaves out the first samples of its input, as many as its coder delays (10 ms at most), so a burst
    // at the very start has lost its beginning: marks from 15 ms on are measured.
    const double tolerance = c.form == Form::kElementary ? 1 / rate : 1.0 / 48000 + 1e-6;
    const double from = flashes.front() + (c.form == Form::kElementary ? 0.0 : 0.015);
    size_t measured = 0;
    for (size_t i = 0; i < flashes.size(); ++i) {
      if (flashes[i] < from) continue;
      const double burst = *std::min_element(bursts.begin(), bursts.end(), [&](double a, double b) {
        return std::abs(a - flashes[i]) < std::abs(b - flashes[i]);
      });
      ++measured;
      EXPECT_NEAR(flashes[i], burst, tolerance) << "mark " << i;
    }
    EXPECT_GE(measured, static_cast<size_t>(c.seconds) - 1);
  }

  void Run(const Case& c) {
    QV_REQUIRE_ORACLES("ffprobe", "ffmpeg", "dvdauthor", "gst-launch-1.0");
    std::unique_ptr<qv::stream::ScopedVOBSplitPartSize> split;
    if (c.form == Form::kSplitVOB) split = std::make_unique<qv::stream::ScopedVOBSplitPartSize>(kPartSize);
    const double rate = c.pal ? 25.0 : 30000.0 / 1001;
    const SqvStatus final = Encode(c, static_cast<uint32_t>(std::lround(c.seconds * rate)) + 1);
    ASSERT_EQ(0, final.dwErrorCode);
    Check(c, final);
  }

  static constexpr uint64_t kPartSize = 2048 * 200;
  std::string m_pacing = "unpaced";
  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  HQV m_hqv = nullptr;
  std::string m_video, m_audio;
};

TEST_P(BoardModelEncodeTest, ElementaryStreamsWithAC3At2997) {
  Run({Form::kElementary, Audio::kAC3, false, 6'000'000});
}
TEST_P(BoardModelEncodeTest, ElementaryStreamsWithMPEG1AudioAt25) {
  Run({Form::kElementary, Audio::kMPEG1, true, 5'000'000, 3});
}
TEST_P(BoardModelEncodeTest, ElementaryStreamsWithLPCMAt2997) {
  Run({Form::kElementary, Audio::kLPCM, false, 4'000'000, 2, true});
}
TEST_P(BoardModelEncodeTest, ProgramStreamWithMPEG1AudioAt2997) {
  Run({Form::kProgram, Audio::kMPEG1, false, 6'000'000});
}
// The program stream carries MPEG-1 audio only as the outside tools read it: its AC-3 packets begin with the
// syncframe where a DVD's begin with the sub-stream number.
TEST_P(BoardModelEncodeTest, ProgramStreamWithMPEG1AudioAt25) {
  Run({Form::kProgram, Audio::kMPEG1, true, 6'000'000, 3, true});
}
TEST_P(BoardModelEncodeTest, VOBWithAC3At2997) {
  Run({Form::kVOB, Audio::kAC3, false, 6'000'000, 3});
}
TEST_P(BoardModelEncodeTest, VOBWithLPCMAt25) {
  Run({Form::kVOB, Audio::kLPCM, true, 5'000'000});
}
TEST_P(BoardModelEncodeTest, VOBWithMPEG1AudioAt25) {
  Run({Form::kVOB, Audio::kMPEG1, true, 6'000'000, 2, true});
}
// Variable rates into a VOB, unpaced: the board codes as fast as the host reads, and small pictures come many to
// a block.
TEST_P(BoardModelEncodeTest, VariableRateVOBWithLPCMAt2997) {
  Case c{Form::kVOB, Audio::kLPCM, false, 6'000'000, 2, false, 10};
  c.vbr = true;
  Run(c);
}
TEST_P(BoardModelEncodeTest, VariableRateVOBWithAC3At25) {
  Case c{Form::kVOB, Audio::kAC3, true, 6'000'000};
  c.vbr = true;
  Run(c);
}
TEST_P(BoardModelEncodeTest, SplitVOBWithAC3At25) {
  Run({Form::kSplitVOB, Audio::kAC3, true, 6'000'000});
}
TEST_P(BoardModelEncodeTest, SplitVOBWithLPCMAt2997) {
  Run({Form::kSplitVOB, Audio::kLPCM, false, 6'000'000});
}

// Ten seconds at the frame rate, as a camera delivers them: too slow for a sanitizer's build on a small machine.
class PacedBoardModelEncodeTest : public BoardModelEncodeTest {
 protected:
  PacedBoardModelEncodeTest() { m_pacing = "realtime"; }
  void RunPaced(const Case& c) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "paced encodes run in the normal build only";
#endif
    const auto start = std::chrono::steady_clock::now();
    Run(c);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.seconds)) << "paced, not unpaced";
  }
};

TEST_P(PacedBoardModelEncodeTest, TenSecondsIntoAVOBAt2997) { RunPaced({Form::kVOB, Audio::kAC3, false, 6'000'000, 2, false, 10}); }
TEST_P(PacedBoardModelEncodeTest, TenSecondsIntoAVOBAt25) { RunPaced({Form::kVOB, Audio::kMPEG1, true, 6'000'000, 2, false, 10}); }

// An off-line encode: a clip that ffmpeg made, fed frame by frame and audio frame by audio frame through
// qvAddPacketOFFEnc in the board's layout, comes back as pictures close to the clip's.
TEST_P(BoardModelEncodeTest, AnOfflineClipComesBackCloseToItsSource) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  constexpr int kWidth = 720, kHeight = 480, kFrames = 45;
  const std::string clip = Path("clip.yuv"), tone = Path("tone.raw");
  // ffmpeg's older test pattern: its newer one has a patch of noise that no coder keeps at this rate.
  ASSERT_TRUE(qv::test::Ffmpeg("-f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v " +
                               std::to_string(kFrames) + " -pix_fmt yuyv422 -f rawvideo " + clip));
  ASSERT_TRUE(qv::test::Ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t 1.5 -f s16le " + tone));
  std::ifstream clipFile(clip, std::ios::binary), toneFile(tone, std::ios::binary);

  SqvEncCondition cond{};
  cond.fuwMethod = kQvMethodOffline;
  SqvEncConditionOFF& off = cond.off;
  std::strcpy(off.szDownloadMode, qv::test::DownloadMode());
  off.fuwOutFormat = kQvOutVideoES | kQvOutAC3;
  off.fuwOutType = 2;
  m_video = Path("offline.m2v");
  m_audio = Path("offline.ac3");
  off.pOut[0] = m_audio.data();
  off.pOut[1] = m_video.data();
  OfflineInputs(&off, kWidth, kHeight, 299700, 2);
  SqvQVVideoParam& v = off.encParam.videoParam;
  v.udwBitRate = 8'000'000;
  v.wNumOfMBH = kWidth / 16;
  v.wNumOfMBV = kHeight / 16;
  v.wNumOfN = 15;
  v.wNumOfM = 3;
  v.fuwAspectRatio = 2;
  off.encParam.ac3Param.fuwBitRate = 10;
  off.encParam.ac3Param.fuwAudioCodingMode = 2;
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));

  // A frame of the clip in the board's layout: the top field's lines, then the bottom field's.
  const size_t line = kWidth * 2;
  std::vector<uint8_t> frame(line * kHeight), fields(frame.size());
  std::vector<uint8_t> pcm(1536 * 4);
  int videoLeft = kFrames, audioLeft = static_cast<int>(48000 * 1.5 / 1536);
  bool videoEnded = false, audioEnded = false;
  uint16_t request = 0;
  SqvStatus status{};
  for (int i = 0; i < 4 * kFrames && !(videoEnded && audioEnded); ++i) {
    const bool video = request != 2 ? !videoEnded : audioEnded;
    SqvPacket packet{};
    packet.fudwType = video ? kQvPacketVideoYUV : kQvPacketAudio;
    if (video && videoLeft > 0) {
      --videoLeft;
      ASSERT_TRUE(clipFile.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size())));
      for (int row = 0; row < kHeight; ++row) {
        std::memcpy(fields.data() + ((row % 2) * (kHeight / 2) + row / 2) * line, frame.data() + row * line, line);
      }
      packet.udwByteOfData = static_cast<uint32_t>(fields.size());
      packet.pData = fields.data();
    } else if (!video && audioLeft > 0) {
      --audioLeft;
      ASSERT_TRUE(toneFile.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size())));
      packet.udwByteOfData = static_cast<uint32_t>(pcm.size());
      packet.pData = pcm.data();
    } else {
      (video ? videoEnded : audioEnded) = true;
    }
    ASSERT_EQ(0, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr)) << i;
  }
  ASSERT_TRUE(videoEnded && audioEnded);
  SqvStatus final{};
  ASSERT_EQ(0, qvEndEnc(obj, &final));
  ASSERT_EQ(0, final.dwErrorCode);

  const Probe probe = ProbeStream(m_video, "v:0", "width,height,bit_rate,nb_read_frames -count_frames");
  EXPECT_EQ(kFrames, probe.Number("nb_read_frames")) << "every frame sent, coded";
  EXPECT_EQ(static_cast<uint32_t>(kFrames), final.udwNumVideoFrame) << "the pictures, not the end's header";
  EXPECT_EQ(8'000'000, probe.Number("bit_rate"));
  EXPECT_EQ("ac3", ProbeStream(m_audio, "a:0", "codec_name")["codec_name"]);
  // ffmpeg's psnr filter as the judge: the decoded pictures against the clip.
  const std::string report =
      ShellOutput("ffmpeg -nostdin -v info -i " + m_video + " -f rawvideo -pix_fmt yuyv422 -s 720x480 -r 30000/1001 -i " +
                  clip + " -lavfi '[0:v][1:v]psnr' -f null - 2>&1");
  const size_t at = report.find("average:");
  ASSERT_NE(std::string::npos, at) << report;
  EXPECT_GE(std::atof(report.c_str() + at + 8), 35.0) << report.substr(at, 60);
}

// What the manager can tell from a job's settings is refused when the job is created, before the board codes a
// picture: no file of the job exists afterwards.
TEST_P(BoardModelEncodeTest, OutputsTheMultiplexersCannotCarryAreRefusedBeforeAnyFile) {
  struct Refusal {
    const char* name;
    Case c;
    void (*adjust)(SqvEncParam*);
    int32_t status;
  };
  const Refusal refusals[] = {
      {"LPCM in a program stream (it has no form for it)", {Form::kProgram, Audio::kLPCM, false, 6'000'000},
       [](SqvEncParam*) {}, -31610},
      {"a program stream's system rate below video and audio", {Form::kProgram, Audio::kAC3, false, 6'000'000},
       [](SqvEncParam* e) { e->muxParam.udwSystemBitRate = 6'000'000; }, -31144},
      {"LPCM at 44.1 kHz in a VOB", {Form::kVOB, Audio::kLPCM, true, 5'000'000},
       [](SqvEncParam* e) { e->pcmParam.fuwSampleRate = 1; }, -31552},
      {"a VOB whose video (VBR, 9.8 Mbit/s) and AC-3 (448 kbit/s) need more than its mux rate",
       {Form::kVOB, Audio::kAC3, false, 9'800'000},
       [](SqvEncParam* e) { e->videoParam.isVBVDelayFFFFMode = 1; }, -31868},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    for (const uint16_t method : {uint16_t{kQvMethodRealtime}, uint16_t{kQvMethodOffline}}) {
      SCOPED_TRACE(method == kQvMethodRealtime ? "real-time" : "off-line");
      SqvEncCondition cond = Condition(r.c);
      if (method == kQvMethodOffline) {
        const SqvEncConditionRT rt = cond.rt;
        cond.fuwMethod = kQvMethodOffline;
        cond.off = SqvEncConditionOFF{};
        std::memcpy(cond.off.szDownloadMode, rt.szDownloadMode, sizeof rt.szDownloadMode);
        cond.off.fuwOutFormat = rt.fuwOutFormat;
        cond.off.fuwOutType = rt.fuwOutType;
        cond.off.pOut[0] = rt.pOut[0];
        cond.off.pOut[1] = rt.pOut[1];
        cond.off.encParam = rt.encParam;
        OfflineInputs(&cond.off, 720, r.c.pal ? 576 : 480, r.c.pal ? 250000 : 299700, 2);
      }
      r.adjust(method == kQvMethodRealtime ? &cond.rt.encParam : &cond.off.encParam);
      HEOBJ obj = nullptr;
      EXPECT_EQ(r.status, qvCreateEncObject(m_hqv, &cond, &obj));
      EXPECT_EQ(nullptr, obj);
      if (obj) (void)qvEndEnc(obj, nullptr);
      EXPECT_FALSE(std::filesystem::exists(m_video)) << m_video;
    }
  }
  // The board stays ready for the next job.
  Run({Form::kVOB, Audio::kAC3, false, 6'000'000});
}

// Mono LPCM of an off-line job is written as one channel, whether the application sends one channel or two (the
// left one is kept, as the board codes a mono plan): ten seconds of a 1 kHz tone come back as ten seconds at 1 kHz
// in a WAV file of one channel, read by Python's wave module.
TEST_P(BoardModelEncodeTest, OfflineMonoLPCMIsWrittenAsOneChannel) {
  QV_REQUIRE_ORACLES("ffmpeg", "python3");
  constexpr int kFrames = 313;  // 1536 samples each: just over ten seconds
  for (const int16_t inputChannels : {int16_t{1}, int16_t{2}}) {
    SCOPED_TRACE(inputChannels == 1 ? "mono input" : "stereo input");
    const std::string tone = Path("tone" + std::to_string(inputChannels) + ".raw");
    // Stereo input: the tone on the left, 440 Hz on the right.
    ASSERT_TRUE(qv::test::Ffmpeg(inputChannels == 1
                                     ? "-f lavfi -i sine=frequency=1000:sample_rate=48000 -ac 1 -t 10.1 -f s16le " + tone
                                     : "-f lavfi -i sine=frequency=1000:sample_rate=48000 -f lavfi -i "
                                       "sine=frequency=440:sample_rate=48000 -filter_complex amerge=inputs=2 -t 10.1 "
                                       "-f s16le " + tone));
    std::ifstream toneFile(tone, std::ios::binary);

    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodOffline;
    SqvEncConditionOFF& off = cond.off;
    std::strcpy(off.szDownloadMode, qv::test::DownloadMode());
    off.fuwOutFormat = kQvOutLPCM;
    off.fuwOutType = 2;
    m_audio = Path("mono" + std::to_string(inputChannels) + ".wav");
    off.pOut[0] = m_audio.data();
    OfflineInputs(&off, 720, 480, 299700, inputChannels);
    off.encParam.pcmParam.fuwQuantization = 1;
    off.encParam.pcmParam.fuwChannelConfig = 1;  // mono
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    std::vector<uint8_t> pcm(1536 * 2 * static_cast<size_t>(inputChannels));
    uint16_t request = 0;
    SqvStatus status{};
    for (int i = 0; i <= kFrames; ++i) {
      SqvPacket packet{};
      packet.fudwType = kQvPacketAudio;
      if (i < kFrames) {
        ASSERT_TRUE(toneFile.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size())));
        packet.udwByteOfData = static_cast<uint32_t>(pcm.size());
        packet.pData = pcm.data();
      }
      ASSERT_EQ(0, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr)) << i;
    }
    SqvStatus final{};
    ASSERT_EQ(0, qvEndEnc(obj, &final));
    ASSERT_EQ(0, final.dwErrorCode);

    // Channels, rate, frames, and the tone's frequency by its rising zero crossings.
    const std::string report = ShellOutput(
        "/usr/bin/python3 -c \"import wave,array,sys\n"
        "w=wave.open(sys.argv[1])\n"
        "s=array.array('h',w.readframes(w.getnframes()))\n"
        "up=[i for i in range(1,len(s)) if s[i-1]<0<=s[i]]\n"
        "print(w.getnchannels(),w.getframerate(),w.getnframes(),"
        "'%.3f'%((len(up)-1)*w.getframerate()/(up[-1]-up[0])))\" " + m_audio);
    EXPECT_EQ("1 48000 " + std::to_string(kFrames * 1536) + " 1000.000\n", report);
  }
}

// A board whose machine description names a media file as its live input encodes the file, looped, in place of
// its test picture.
class MediaLiveSourceTest : public BoardModelEncodeTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup = BoardModelEncodeTest::Setup();
    setup.boardKeys = "LiveSource=input.mkv\n";
    return setup;
  }
};

TEST_P(MediaLiveSourceTest, TheFileIsEncodedLoopedInPlaceOfTheTestPicture) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  // A second of a smaller picture at another rate, and a quiet tone: no flashes, no bursts.
  ASSERT_TRUE(qv::test::Ffmpeg("-f lavfi -i testsrc=size=320x240:rate=24:duration=1 "
                               "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=1 -c:v ffv1 -c:a flac " +
                               Path("input.mkv")));
  const Case c{Form::kVOB, Audio::kAC3, true, 6'000'000};
  const SqvStatus final = Encode(c, 63);
  ASSERT_EQ(0, final.dwErrorCode);
  const Probe v = ProbeStream(m_video, "v:0", "width,height,nb_read_frames -count_frames");
  EXPECT_EQ(720, v.Number("width"));
  EXPECT_EQ(576, v.Number("height"));
  EXPECT_EQ(static_cast<long>(final.udwNumVideoFrame), v.Number("nb_read_frames"));
  EXPECT_GE(v.Number("nb_read_frames"), 63) << "more than two loops of the file";
  EXPECT_TRUE(FlashTimes(m_video, 0, 25).empty()) << "not the test picture";
  EXPECT_TRUE(BurstTimes(m_video, 0).empty()) << "not the test tone";
  const std::string warnings = ShellOutput("ffmpeg -nostdin -v warning -i " + m_video + " -f null - 2>&1");
  EXPECT_EQ("", warnings);
}

// A 29.97 Hz Matroska file keeps its time stamps in milliseconds, rounded: every encoded picture is still the
// source's picture of its own period, none repeated and none skipped. Each source picture shows its number as its
// level (40 + 6 n, n modulo 28), which the decoded pictures give back.
TEST_P(MediaLiveSourceTest, EveryPictureOfANTSCMatroskaFileIsTheRightOne) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  ASSERT_TRUE(qv::test::Ffmpeg("-f lavfi -i nullsrc=s=720x480:r=30000/1001:d=12,geq=lum='40+6*mod(N\\,28)':cb=128:cr=128 "
                               "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=12 -c:v ffv1 -c:a flac " +
                               Path("input.mkv")));
  const Case c{Form::kVOB, Audio::kAC3, false, 6'000'000};
  const SqvStatus final = Encode(c, 300);
  ASSERT_EQ(0, final.dwErrorCode);
  // The source's own 28 levels, read the same way, name the picture each encoded one shows.
  const std::vector<int> source = PictureLevels(Path("input.mkv"));
  ASSERT_GE(source.size(), 28u);
  const auto number = [&](int level) {
    int best = 0;
    for (int n = 1; n < 28; ++n) {
      if (std::abs(source[n] - level) < std::abs(source[best] - level)) best = n;
    }
    return best;
  };
  const std::vector<int> levels = PictureLevels(m_video);
  ASSERT_GE(levels.size(), 300u);
  int wrong = 0;
  std::string where;
  for (size_t i = 1; i < levels.size(); ++i) {
    const int before = number(levels[i - 1]), now = number(levels[i]);
    if (now == (before + 1) % 28) continue;
    if (++wrong <= 8) where += " " + std::to_string(i) + ":" + std::to_string(before) + "->" + std::to_string(now);
  }
  EXPECT_EQ(0, wrong) << "of " << levels.size() << " pictures, repeated or skipped:" << where;
}

// A one-second file (30 pictures at 29.97 Hz and 48048 samples) with a flash and a beep at its middle, looped
// more than three times: the flashes come a loop's length apart, and each beep stays where its flash is.
TEST_P(MediaLiveSourceTest, ALoopedFileKeepsItsSync) {
  QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
  ASSERT_TRUE(qv::test::Ffmpeg(
      "-f lavfi -i nullsrc=s=720x480:r=30000/1001:d=1.001,geq=lum='if(eq(N\\,15)\\,235\\,16)':cb=128:cr=128 "
      "-f lavfi -i aevalsrc='if(between(t\\,0.5005\\,0.5505)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000:d=1.001 "
      "-c:v ffv1 -c:a pcm_s16le " + Path("input.mkv")));
  const Case c{Form::kVOB, Audio::kLPCM, false, 6'000'000};
  const SqvStatus final = Encode(c, 130);
  ASSERT_EQ(0, final.dwErrorCode);
  const double rate = 30000.0 / 1001;
  const std::vector<double> flashes = FlashTimes(m_video, StartTime(m_video, "v:0"), rate);
  const std::vector<double> bursts = BurstTimes(m_video, StartTime(m_video, "a:0"));
  ASSERT_GE(flashes.size(), 4u);
  ASSERT_GE(bursts.size(), 4u);
  const double offset = bursts[0] - flashes[0];
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_NEAR(1.001, flashes[i] - flashes[i - 1], 1e-3) << "loop " << i;
    EXPECT_NEAR(offset, bursts[i] - flashes[i], 1.0 / 48000 + 1e-6) << "loop " << i;
  }
}

// A board whose live input follows the simulated tape deck: the deck plays from 00:59:58:00 for 3 s, pauses for
// 1 s, then ejects, while the board encodes in real time.
class DeckLiveSourceTest : public BoardModelEncodeTest {
 protected:
  DeckLiveSourceTest() { m_pacing = "realtime"; }
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup = BoardModelEncodeTest::Setup();
    setup.boardKeys = "LiveSource=deck\n";
    return setup;
  }
  uint32_t DeckCommand(uint32_t message, uint32_t flags, void* param = nullptr) {
    return qv::mci::mciSendCommand(m_deck, message, flags, param);
  }
  uint32_t Position() {
    qv::mci::MCI_STATUS_PARMS status;
    status.dwItem = qv::mci::MCI_STATUS_POSITION;
    EXPECT_EQ(0u, DeckCommand(qv::mci::MCI_STATUS, qv::mci::MCI_STATUS_ITEM, &status));
    return static_cast<uint32_t>(status.dwReturn);
  }
  void TearDown() override {
    if (m_deck != 0) (void)DeckCommand(qv::mci::MCI_CLOSE, qv::mci::MCI_WAIT);
    BoardModelEncodeTest::TearDown();
  }

  void Run(bool pal) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "paced encodes run in the normal build only";
#endif
    QV_REQUIRE_ORACLES("ffprobe", "ffmpeg");
    namespace mci = qv::mci;
    const uint32_t fps = pal ? 25 : 30;
    const double rate = pal ? 25.0 : 30000.0 / 1001;
    std::ofstream(qv::sys::Root() + "/machine.ini", std::ios::app) << "[Deck]\nTapeStart=00:59:58:00\n";
    qv::sys::MakeDirs(qv::sys::WindowsDir());
    std::ofstream(qv::sys::WindowsDir() + "/vtr.ini") << "[VideoTape]\nPal=" << (pal ? 1 : 0) << "\n";
    mci::MCI_OPEN_PARMS open;
    open.lpstrDeviceType = "vcr";
    ASSERT_EQ(0u, mci::mciSendCommand(0, mci::MCI_OPEN, mci::MCI_OPEN_TYPE | mci::MCI_WAIT, &open));
    m_deck = open.wDeviceID;
    mci::MCI_SET_PARMS format;
    format.dwTimeFormat = pal ? mci::MCI_FORMAT_SMPTE_25 : mci::MCI_FORMAT_SMPTE_30;
    ASSERT_EQ(0u, DeckCommand(mci::MCI_SET, mci::MCI_SET_TIME_FORMAT | mci::MCI_WAIT, &format));
    mci::MCI_PLAY_PARMS play;
    ASSERT_EQ(0u, DeckCommand(mci::MCI_PLAY, 0, &play));

    // The deck's steps, at the pictures the job has reported.
    const auto frames = [&](double seconds) { return static_cast<uint32_t>(std::lround(seconds * rate)); };
    const int64_t before = mci::TimeCodeToFrames(Position(), fps, false);
    int64_t after = -1;
    int step = 0;
    const Case c{Form::kVOB, Audio::kMPEG1, pal, 6'000'000};
    const SqvStatus final = Encode(c, frames(5.5), [&](uint32_t pictures) {
      if (after < 0) after = mci::TimeCodeToFrames(Position(), fps, false);
      if (step == 0 && pictures >= frames(3)) {
        EXPECT_EQ(0u, DeckCommand(mci::MCI_PAUSE, mci::MCI_WAIT));
        ++step;
      } else if (step == 1 && pictures >= frames(4)) {
        mci::MCI_SET_PARMS eject;
        EXPECT_EQ(0u, DeckCommand(mci::MCI_SET, mci::kVcrSetEject, &eject));
        ++step;
      }
    });
    ASSERT_EQ(0, final.dwErrorCode);
    ASSERT_EQ(2, step);

    // The GOP time codes: the first is the tape's frame when the encode started, and they count on from it one a
    // picture (within a frame), across 01:00:00:00.
    const std::vector<std::string> lines = Lines(ShellOutput(
        "ffprobe -v error -select_streams v:0 -show_frames -show_entries frame=pict_type:frame_tags=timecode "
        "-of csv=p=0 " + m_video));
    int64_t first = -1;
    size_t gops = 0;
    bool crossed = false;
    int64_t picture = -1;
    for (const std::string& line : lines) {
      // A picture's line is its type, then its GOP's time code when it starts one; side data have lines of their own.
      if (line.empty() || (line[0] != 'I' && line[0] != 'P' && line[0] != 'B') || (line.size() > 1 && line[1] != ',')) {
        continue;
      }
      ++picture;
      unsigned h, m, sec, f;
      if (line.size() < 2 || std::sscanf(line.c_str() + 2, "%u:%u:%u:%u", &h, &m, &sec, &f) != 4) continue;
      const int64_t at = mci::TimeCodeToFrames(mci::PackTimeCode(h, m, sec, f), fps, false);
      if (first < 0) {
        first = at - picture;
        EXPECT_GE(first, before) << line;
        EXPECT_LE(first, after) << line;
      }
      // Within a frame: a GOP's time code is that of its first picture in display order.
      EXPECT_NEAR(static_cast<double>(first + picture), static_cast<double>(at), 1.0) << "picture " << picture << ": " << line;
      crossed = crossed || h == 1;
      ++gops;
    }
    EXPECT_GE(gops, 4u);
    EXPECT_TRUE(crossed) << "the time codes count on across 01:00:00:00";

    // The flashes fall on the tape's seconds while it plays: picture i shows the tape's frame first + i, where
    // first is the tape's frame when the encode started.
    ASSERT_GE(after, before);
    const std::vector<int> levels = PictureLevels(m_video);
    int flashes = 0;
    for (size_t i = 0; i + 1 < static_cast<size_t>(frames(2.8)) && i < levels.size(); ++i) {
      if (levels[i] <= 200) continue;
      ++flashes;
      // An NTSC tape and the board's periods may differ by a frame at a period's edge.
      const int64_t slack = pal ? 0 : 1;
      bool onASecond = false;
      for (int64_t first = before - slack; first <= after + slack; ++first) {
        onASecond = onASecond || (first + static_cast<int64_t>(i)) % fps == 0;
      }
      EXPECT_TRUE(onASecond) << "picture " << i;
    }
    EXPECT_GE(flashes, 2);

    // The pause is a frozen picture, and the time after the eject is black and silent.
    const std::string freeze = ShellOutput("ffmpeg -nostdin -v info -i " + m_video +
                                           " -map 0:v -vf freezedetect=n=0.003:d=0.5 -f null - 2>&1");
    const size_t freezeAt = freeze.find("freeze_start: ");
    ASSERT_NE(std::string::npos, freezeAt) << freeze;
    EXPECT_NEAR(3.0, std::atof(freeze.c_str() + freezeAt + 14), 0.5) << freeze;
    const std::string black = ShellOutput("ffmpeg -nostdin -v info -i " + m_video +
                                          " -map 0:v -vf blackdetect=d=0.5:pix_th=0.1 -f null - 2>&1");
    const size_t blackAt = black.find("black_start:");
    ASSERT_NE(std::string::npos, blackAt) << black;
    EXPECT_NEAR(4.0, std::atof(black.c_str() + blackAt + 12), 0.5) << black;
    const std::string silence = ShellOutput("ffmpeg -nostdin -v info -i " + m_video +
                                            " -map 0:a -af silencedetect=n=-50dB:d=0.5 -f null - 2>&1");
    const size_t silenceAt = silence.find("silence_start: ");
    ASSERT_NE(std::string::npos, silenceAt) << silence;
    EXPECT_LT(std::atof(silence.c_str() + silenceAt + 15), 4.0) << "silent in the pause, and on after the eject";
    // The silence ends only with the file (ffmpeg reports an end there).
    const size_t silenceEnd = silence.find("silence_end: ");
    ASSERT_NE(std::string::npos, silenceEnd) << silence;
    EXPECT_GE(std::atof(silence.c_str() + silenceEnd + 13), 5.0) << silence;
    EXPECT_EQ(silence.find("silence_start: ", silenceAt + 1), std::string::npos) << "one silence: " << silence;
    EXPECT_EQ("", ShellOutput("ffmpeg -nostdin -v warning -i " + m_video + " -f null - 2>&1"));
  }

  qv::mci::MCIDEVICEID m_deck = 0;
};

TEST_P(DeckLiveSourceTest, ThePalBoardFollowsTheTape) { Run(true); }
TEST_P(DeckLiveSourceTest, TheNtscBoardFollowsTheNonDropTape) { Run(false); }


INSTANTIATE_TEST_SUITE_P(Driver, DeckLiveSourceTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, MediaLiveSourceTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, BoardModelEncodeTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, PacedBoardModelEncodeTest, ::testing::Values(BoardKind::kDriver),
                         qv::test::BoardKindName);

}  // namespace
