// Program streams built end to end from the elementary streams' program-stream packets, checked by outside
// readers: psreport walks every pack, ffprobe names the streams, and ffmpeg's stream copy (or, for AC-3, which
// ffmpeg does not read in this form, our own PES walker) gives the inputs back byte for byte.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "QvOutput.h"
#include "stream/areas/CPESArea.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/mux/CPS_AVSystem.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/BoardStream.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct MuxCase {
  const char* id;
  bool ac3;
  uint32_t rateControl;
};

const MuxCase kCases[] = {
    {"MPEG1AudioConstantRate", false, 1},  // idle pack slots padded
    {"MPEG1AudioIdleSkipped", false, 0},   // idle time skipped by the SCR
    {"AC3ConstantRate", true, 1},
};

constexpr uint32_t kPack = 2048;
constexpr uint32_t kSystemBitRate = 10080000;  // 1,260,000 bytes/s
constexpr uint32_t kStartPTM = 20165;          // the first picture of an NTSC job

class PSMuxOracleTest : public qv::test::RootedTest, public testing::WithParamInterface<MuxCase> {
 protected:
  std::string Path(const std::string& name) const { return m_root.root() + "/" + name; }

  /// Multiplexes the board's form of `video` with `audio` as the program-stream format thread does.
  Bytes Multiplex(const MuxCase& c, const Bytes& video, const Bytes& audio) {
    const qv::test::BoardStream board = qv::test::MakeBoardStream(video, 4);
    qv::test::BoardVideoInput videoInput(board, {4096, 777, 20000});
    qv::test::AudioFileInput audioInput(audio);

    CMPEG2VideoES videoES;
    SVideoVOBParam vp{};
    EXPECT_EQ(0, videoES.GetVOBParam(&vp));
    vp.udwInitialPTS = kStartPTM;
    EXPECT_EQ(0, videoES.SetVOBParam(&vp));
    EXPECT_EQ(0, videoES.SetFrameRate(299700));
    EXPECT_EQ(0, videoES.Open(&videoInput, nullptr));
    CAC3AudioES ac3;
    CMPEG1AudioES mpa;
    ac3.m_VOBParam.udwInitialPTS = kStartPTM;
    mpa.m_VOBParam.udwInitialPTS = kStartPTM;
    CAudioES& audioES = c.ac3 ? static_cast<CAudioES&>(ac3) : static_cast<CAudioES&>(mpa);
    EXPECT_EQ(0, c.ac3 ? ac3.Open(&audioInput, nullptr) : mpa.Open(&audioInput, nullptr));

    SPSParams p{};
    p.dbSamplingRate = 48000;
    p.iNumChannel = 2;
    p.iSamplingBit = 16;
    p.dbFrameRate = 299700;
    p.udwVOBID = p.udwCELLID = 0xFFFFFFFF;
    p.udwStartPTM = kStartPTM;
    p.udwAudioBitRate = c.ac3 ? 448000 : 384000;
    p.udwVideoBitRate = 6000000;
    p.udwPlayTimeOf1AudioFrame = c.ac3 ? 2880 : 2160;
    p.udwAudioBound = c.ac3 ? 0 : 1;
    p.udwSystemBitRate = kSystemBitRate;
    p.udwAudioID = 0xC0;
    p.udwVideoID = 0xE0;
    p.isSystemRateControl = c.rateControl;
    p.uwPackSize = kPack;
    p.fuwBitRate = 15;
    p.fuwAudioCodingMode = 2;
    p.fuwOutFormat = static_cast<uint16_t>(kQvOutProgram | kQvOutVideoES | (c.ac3 ? kQvOutAC3 : kQvOutMPEG1Audio));
    p.uwSystemHeaderSize = 18;
    p.uwProgramStreamMapSize = c.ac3 ? 43 : 32;

    qv::test::MemorySink sink;
    CPS_AVSystem mux;
    EXPECT_EQ(0, mux.SetPSParams(&p));
    uint16_t request = 0;
    EXPECT_EQ(0, mux.Open(&sink, &request, nullptr));
    EXPECT_EQ(0, videoES.CopyPSParams(&mux));
    videoInput.Feed();
    for (int guard = 0; request != kPSRequestEnd && guard < 1000000; ++guard) {
      uint32_t isEnd = 0;
      if (request == kPSRequestAudio) {
        CAudioVOB_PES pes;
        const int32_t rc = audioES.ReadForPS(&pes, &isEnd, &mux);
        EXPECT_EQ(0, rc);
        if (rc < 0) break;
        if (!pes.IsEmpty() || isEnd) {
          EXPECT_EQ(0, mux.Write(&pes, static_cast<int32_t>(isEnd), &request));
        }
      } else {
        EXPECT_EQ(kPSRequestVideo, request);
        CVideoVOB_PES pes;
        const int32_t rc = videoES.ReadForPS(&pes, &isEnd, &mux);
        EXPECT_EQ(0, rc);
        if (rc < 0 || request != kPSRequestVideo) break;
        if (!pes.IsEmpty() || isEnd) {
          const int32_t wrc = mux.Write(&pes, static_cast<int32_t>(isEnd), &request);
          EXPECT_EQ(0, wrc);
          if (wrc < 0) break;
        } else {
          videoInput.Feed();
        }
      }
      if (testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(kPSRequestEnd, request);
    uint32_t frames = 0, samples = 0, bytes[2] = {};
    uint16_t status = 1;
    EXPECT_EQ(0, mux.GetStatus(&frames, &samples, bytes, &status));
    EXPECT_EQ(board.pictures.size(), frames);
    EXPECT_EQ(sink.bytes.size(), bytes[1]);
    EXPECT_EQ(0u, status);
    return sink.bytes;
  }
};

/// Payloads of each stream id (private stream 1 as it stands), found by walking the packs: pack header, system
/// header, stream map, then one PES packet whose payload starts after 9 + PES_header_data_length bytes.
struct Demuxed {
  Bytes video, audio;
  uint8_t audioId = 0;
  std::vector<uint32_t> scr27;  // each pack's SCR in 27 MHz ticks
  size_t paddingPacks = 0;
};

Demuxed Walk(const Bytes& ps) {
  Demuxed d;
  for (size_t at = 0; at + kPack <= ps.size(); at += kPack) {
    const uint8_t* p = ps.data() + at;
    EXPECT_EQ(0xBA, p[3]) << "pack at " << at;
    const uint64_t base = (uint64_t{(p[4] >> 3) & 7u} << 30) | (uint64_t{p[4] & 3u} << 28) | (uint64_t{p[5]} << 20) |
                          (uint64_t{p[6]} >> 3 << 15) | (uint64_t{p[6] & 3u} << 13) | (uint64_t{p[7]} << 5) |
                          (p[8] >> 3);
    const uint32_t ext = (uint32_t{p[8] & 3u} << 7) | (p[9] >> 1);
    d.scr27.push_back(static_cast<uint32_t>(base * 300 + ext));
    size_t i = 14;
    if (p[i + 3] == 0xBE) {  // a padding pack has neither system header nor map
      EXPECT_EQ(kPack, i + 6 + ((p[i + 4] << 8) | p[i + 5])) << "pack at " << at;
      ++d.paddingPacks;
      continue;
    }
    for (uint8_t id : {uint8_t{0xBB}, uint8_t{0xBC}}) {
      EXPECT_EQ(id, p[i + 3]) << "pack at " << at;
      i += 6 + ((p[i + 4] << 8) | p[i + 5]);
    }
    const uint8_t id = p[i + 3];
    const size_t end = i + 6 + ((p[i + 4] << 8) | p[i + 5]);
    if (end < kPack) {  // a packet that ends a picture early is followed by a padding packet
      EXPECT_EQ(0xBE, p[end + 3]) << "pack at " << at;
      EXPECT_EQ(kPack, end + 6 + ((p[end + 4] << 8) | p[end + 5])) << "pack at " << at;
    }
    if (end > kPack) {
      ADD_FAILURE() << "packet overruns the pack at " << at;
      break;
    }
    const size_t payload = i + 9 + p[i + 8];
    Bytes& out = id == 0xE0 ? d.video : d.audio;
    if (id != 0xE0) d.audioId = id;
    out.insert(out.end(), p + payload, p + end);
  }
  return d;
}

TEST_P(PSMuxOracleTest, OutsideReadersAcceptTheMultiplex) {
  QV_REQUIRE_ORACLES("ffmpeg", "psreport");
  const std::string m2v = Path("v.m2v"), mp2 = Path("a.mp2"), ac3 = Path("a.ac3");
  const std::string tone = qv::test::Tone(48000, 2) + " -t 2 ";
  ASSERT_TRUE(qv::test::Ffmpeg(qv::test::TestPattern("720x480", "30000/1001") + " -t 2 " +
                               qv::test::BoardVideo("6M", 15, 2) + " " + m2v));
  ASSERT_TRUE(qv::test::Ffmpeg(tone + "-c:a mp2 -b:a 384k -f mp2 " + mp2));
  ASSERT_TRUE(qv::test::Ffmpeg(tone + "-c:a ac3 -b:a 448k -f ac3 " + ac3));
  // The board ends its video with the sequence end code, which a raw ffmpeg stream may lack.
  const Bytes video = qv::test::WithSequenceEnd(qv::test::ReadFileBytes(m2v));

  {
    const MuxCase& c = GetParam();
    const Bytes audio = qv::test::ReadFileBytes(c.ac3 ? ac3 : mp2);
    ASSERT_GT(audio.size(), 10000u);
    const Bytes ps = Multiplex(c, video, audio);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(0u, ps.size() % kPack);
    const std::string out = Path("out.mpg");
    ASSERT_TRUE(qv::test::WriteFileBytes(out, ps));

    // Our walker: every pack is whole, and the payloads join to the inputs (private bytes of AC-3 included in the
    // header, so its payload is the raw AC-3).
    const Demuxed d = Walk(ps);
    EXPECT_TRUE(d.video == video) << "video " << d.video.size() << " of " << video.size();
    EXPECT_TRUE(d.audio == audio) << "audio " << d.audio.size() << " of " << audio.size();
    EXPECT_EQ(c.ac3 ? 0xBD : 0xC0, d.audioId);
    EXPECT_EQ(c.rateControl != 0, d.paddingPacks > 0);
    // The SCR steps 2048 bytes at 1,260,000 B/s: 146 x 300 + 85 ticks and 900,000/1,260,000 of one. Every pack
    // sits at a whole number n of steps, floor(n x 2048 x 27 MHz / 1,260,000); under rate control every step
    // writes a pack (n = k), without it idle steps write nothing.
    const uint64_t stepNum = uint64_t{kPack} * 27000000, stepDen = kSystemBitRate / 8;
    ASSERT_GT(d.scr27.size(), 2u);
    if (c.rateControl) {
      EXPECT_EQ(146u * 300 + 85, d.scr27[1] - d.scr27[0]);
    }
    uint64_t previous = 0;
    for (size_t k = 0; k < d.scr27.size(); ++k) {
      const uint64_t n = (uint64_t{d.scr27[k]} * stepDen + stepNum - 1) / stepNum;
      ASSERT_EQ(n * stepNum / stepDen, d.scr27[k]) << "pack " << k;
      if (c.rateControl) {
        ASSERT_EQ(k, n) << "pack " << k;
      }
      if (k > 0) {
        ASSERT_GT(n, previous) << "pack " << k;
      }
      previous = n;
    }
    if (!c.rateControl) {
      EXPECT_GT(previous, d.scr27.size() - 1);  // idle time was skipped
    }

    // psreport reads every pack, each of 2048 bytes.
    const std::string report = qv::test::Capture("psreport -v " + out);
    // psreport reads private stream 1 as a DVD's, with the sub-stream id first; AC-3 in this form carries its
    // private bytes inside the PES header, so that complaint is expected and nothing else.
    std::string checked;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
      if (!(c.ac3 && line.find("Error recognising substream") != std::string::npos)) checked += line + "\n";
    const size_t error = checked.find("rror");
    EXPECT_EQ(std::string::npos, error) << checked.substr(error < 1500 ? 0 : error - 1500, 2000);
    size_t packs = 0;
    for (size_t at = report.find("Pack header"); at != std::string::npos; at = report.find("Pack header", at + 1))
      ++packs;
    EXPECT_EQ(ps.size() / kPack, packs) << report.substr(0, 2000);

    // ffprobe names the streams; ffmpeg's copy gives the inputs back.
    const std::string probe =
        qv::test::Capture("ffprobe -v error -show_entries stream=id,codec_name -of compact " + out);
    EXPECT_NE(std::string::npos, probe.find("codec_name=mpeg2video|id=0x1e0")) << probe;
    const std::string v = Path("v.out"), a = Path("a.out");
    ASSERT_TRUE(qv::test::Ffmpeg("-i " + out + " -map 0:v -c copy -f mpeg2video " + v));
    EXPECT_TRUE(qv::test::ReadFileBytes(v) == video);
    if (!c.ac3) {
      EXPECT_NE(std::string::npos, probe.find("codec_name=mp2|id=0x1c0")) << probe;
      ASSERT_TRUE(qv::test::Ffmpeg("-i " + out + " -map 0:a -c copy -f mp2 " + a));
      EXPECT_TRUE(qv::test::ReadFileBytes(a) == audio);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, PSMuxOracleTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MuxCase>& info) { return std::string(info.param.id); });

}  // namespace
