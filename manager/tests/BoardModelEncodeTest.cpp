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
#include <memory>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "ManagerBoardTest.h"
#include "manager/jobs/VOBNavigation.h"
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

// Times in seconds of the picture's white flashes (the mean of a picture shrunk to 16x16 well above the bars')
// and of the tone's bursts (the first sample of each run well above the tone's amplitude).
std::vector<double> FlashTimes(const std::string& file, double start, double rate) {
  const std::vector<uint8_t> gray =
      ReadAll("ffmpeg -nostdin -v error -i " + file + " -map 0:v:0 -vf scale=16:16,format=gray -f rawvideo -");
  std::vector<double> times;
  for (size_t frame = 0; (frame + 1) * 256 <= gray.size(); ++frame) {
    uint32_t sum = 0;
    for (size_t i = 0; i < 256; ++i) sum += gray[frame * 256 + i];
    if (sum / 256 > 200) times.push_back(start + static_cast<double>(frame) / rate);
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
    if (static_cast<int64_t>(i) - lastLoud > 24000) times.push_back(start + static_cast<double>(i) / 48000);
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
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    SqvInitQV open{};
    std::strcpy(open.szDownloadMode, qv::test::DownloadMode());
    open.param.system.wNumOfTransBufInit = 8;
    open.param.system.wNumOfTransBufMax = 32;
    ASSERT_EQ(0, qvOpenQV(&open, nullptr, &m_hqv));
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

  /// Encodes until the job reports `frames` pictures, ends it and returns its final status.
  SqvStatus Encode(const Case& c, uint32_t frames) {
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
    const long headerRate = v.Number("bit_rate");
    EXPECT_NEAR(static_cast<double>(c.videoBitRate), static_cast<double>(headerRate), 0.05 * c.videoBitRate);

    // Every picture the job counted is there. A multiplexer counts the pictures it wrote; the elementary output
    // reports the picture headers its receive side counted, the end header among them, the last blocks' too (the
    // encoder's held-back pictures come together at the end).
    const long frames = v.Number("nb_read_frames");
    if (c.form == Form::kElementary) {
      EXPECT_EQ(frames + 1, static_cast<long>(final.udwNumVideoFrame));
    } else {
      EXPECT_EQ(static_cast<long>(final.udwNumVideoFrame), frames);
    }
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
    EXPECT_NEAR(c.videoBitRate, bits / seconds, 0.05 * c.videoBitRate + 229376 * 8 / seconds);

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

    // Picture and sound keep together: each flash has its burst within a frame period.
    const std::vector<double> flashes = FlashTimes(video, StartTime(video, "v:0"), rate);
    const std::vector<double> bursts = BurstTimes(audio, StartTime(audio, "a:0"));
    ASSERT_GE(flashes.size(), static_cast<size_t>(c.seconds)) << "a flash a second";
    ASSERT_GE(bursts.size(), flashes.size() - 1) << "a burst a second";
    for (size_t i = 0; i < std::min(flashes.size(), bursts.size()); ++i) {
      EXPECT_NEAR(flashes[i], bursts[i], 1 / rate) << "mark " << i;
    }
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
  off.videoInfo.udwFramePer10000Second = 299700;
  off.videoInfo.wNumPixelOfLine = kWidth;
  off.videoInfo.wNumLine = kHeight;
  off.videoInfo.wByteOfLineAlign = kWidth * 2;
  off.videoInfo.fuwFieldType = 1;
  off.audioInfo.udwSamplePerSec = 48000;
  off.audioInfo.wNumChannel = 2;
  off.audioInfo.wBitPerSample = 16;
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

INSTANTIATE_TEST_SUITE_P(Driver, MediaLiveSourceTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, BoardModelEncodeTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, PacedBoardModelEncodeTest, ::testing::Values(BoardKind::kDriver),
                         qv::test::BoardKindName);

}  // namespace
