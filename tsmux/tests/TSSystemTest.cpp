// The system multiplexer driven by synthetic PES sources: the clock read back from the PCR fields of the
// packets it wrote, the PCR-only and PAT/PMT cadences, the buffer sizes, free running and the refusals.

#include "tsmux/CTS_AVSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/AreaTestSupport.h"
#include "tests/support/LoggedTest.h"
#include "tsmux/CAudioPES.h"
#include "tsmux/CVideoPES.h"
#include "tsmux/TsPackets.h"
#include "tsmux/TsStatus.h"

namespace {

using qv::test::VectorArea;

constexpr uint32_t kVideoPID = 0x1E1;
constexpr uint32_t kAC3PID = 0x1E2;
constexpr uint32_t kMP2PID = 0x1E3;
constexpr uint32_t kPMTPID = 0x1E0;

STSParam Params(uint32_t systemRate) {
  STSParam p{};
  p.dbAC3SamplingRate = 48000;
  p.iAC3NumChannel = 2;
  p.iAC3SamplingBit = 16;
  p.dbMP2SamplingRate = 48000;
  p.iMP2NumChannel = 2;
  p.iMP2SamplingBit = 16;
  p.dbFrameRate = 299700;
  p.udwStartPTM = 20165;
  p.udwAC3AudioBitRate = 384000;
  p.udwMP2AudioBitRate = 192000;
  p.udwVideoBitRate = 2000000;
  p.uwAudioCodingMode = 2;
  p.udwTimingOfInsertPSI = 22500;
  p.udwSystemBitRate = systemRate;
  p.udwVideoPID = kVideoPID;
  p.udwAC3AudioPID = kAC3PID;
  p.udwMP2AudioPID = kMP2PID;
  p.udwPMTPID = kPMTPID;
  return p;
}

/// One parsed transport packet.
struct Pkt {
  uint32_t pid;
  bool unitStart;
  uint32_t afc;
  uint32_t cc;
  bool hasPCR;
  uint64_t pcr;  // base × 300 + extension
  uint64_t base;
};

Pkt Parse(const std::vector<uint8_t>& b) {
  Pkt p{};
  p.pid = ((b[1] & 0x1Fu) << 8) | b[2];
  p.unitStart = (b[1] & 0x40) != 0;
  p.afc = (b[3] >> 4) & 3;
  p.cc = b[3] & 0x0F;
  if ((p.afc & 2) && b[4] >= 7 && (b[5] & 0x10)) {
    p.hasPCR = true;
    p.base = (uint64_t{b[6]} << 25) | (uint64_t{b[7]} << 17) | (uint64_t{b[8]} << 9) | (uint64_t{b[9]} << 1) |
             (b[10] >> 7);
    p.pcr = p.base * 300 + (((b[10] & 1u) << 8) | b[11]);
  }
  return p;
}

/// Synthetic sources: video PES of one frame each (or several frames in one PES), AC-3 and MPEG-1 audio PES of
/// two frames each, the way the request loop hands them over.
struct Sources {
  uint32_t videoPES = 30;
  uint32_t framesPerVideoPES = 1;
  uint32_t ac3PES = 20;
  uint32_t mp2PES = 20;
  bool videoEndWithLast = true;  // else the end comes with an empty PES
  uint32_t ac3FrameBytes = 1536;
  uint32_t mp2FrameBytes = 576;

  uint32_t videoSent = 0, ac3Sent = 0, mp2Sent = 0;
  uint64_t videoBytes = 0;
  uint32_t samples = 0;
  CVideoPES video;
  CAudioPES ac3, mp2;

  static CPluralArea* PES(uint32_t payload, uint8_t streamId) {
    std::vector<uint8_t> header = {0, 0, 1, streamId, 0, 0, 0x80, 0x80, 5, 0x21, 0, 1, 0, 1};
    return new VectorArea({header, std::vector<uint8_t>(payload, streamId)});
  }

  int32_t Answer(CTS_AVSystem& sys, uint16_t* request) {
    switch (*request) {
      case kTsRequestVideo: {
        if (videoSent == videoPES) return sys.PutVideoPES(&video, 1, request);
        const uint32_t payload = 9000 + 37 * videoSent;
        EXPECT_EQ(0, video.Open(PES(payload, 0xE0), framesPerVideoPES, 0));
        videoBytes += payload + 14;
        ++videoSent;
        return sys.PutVideoPES(&video, videoEndWithLast && videoSent == videoPES, request);
      }
      case kTsRequestAC3: {
        if (ac3Sent == ac3PES) return sys.PutAudioPES(&ac3, 1, request);
        EXPECT_EQ(0, ac3.Open(PES(2 * ac3FrameBytes, 0xBD), 3072, 0, ac3FrameBytes, 2));
        samples += 3072;
        ++ac3Sent;
        return sys.PutAudioPES(&ac3, ac3Sent == ac3PES, request);
      }
      case kTsRequestMPEG1: {
        if (mp2Sent == mp2PES) return sys.PutAudioPES(&mp2, 1, request);
        EXPECT_EQ(0, mp2.Open(PES(2 * mp2FrameBytes, 0xC0), 2304, 0, mp2FrameBytes, 2));
        samples += 2304;
        ++mp2Sent;
        return sys.PutAudioPES(&mp2, 0, request);  // the end comes with an empty PES
      }
      default:
        ADD_FAILURE() << "request " << *request;
        return -1;
    }
  }
};

class TSSystemTest : public qv::test::LoggedTest {
 protected:
  /// Runs a whole multiplex; fails the test on any error.
  void Run(const STSParam& params, Sources& src) {
    ASSERT_EQ(0, m_sys.SetParams(&params));
    uint16_t request = 0;
    ASSERT_EQ(0, m_sys.Open(&m_stream, &request, nullptr));
    EXPECT_EQ(kTsRequestVideo, request) << "the first request is for video";
    for (int guard = 0; request != kTsRequestEnd; ++guard) {
      ASSERT_LT(guard, 10000);
      ASSERT_EQ(0, src.Answer(m_sys, &request));
      uint32_t frames = 0, samples = 0, bytes[2] = {};
      ASSERT_EQ(0, m_sys.GetStatus(&frames, &samples, bytes));
    }
    for (const auto& w : m_stream.writes) {
      ASSERT_EQ(kTsPacketSize, w.size());
      ASSERT_EQ(0x47, w[0]);
      m_packets.push_back(Parse(w));
    }
  }

  /// The PCR base of packet k's slot at 6 Mbit/s: the 20 start packets take no slot, every later one takes one.
  static uint64_t BaseOfSlot(size_t k) { return k < 20 ? 0 : (k - 20) * 6768 / 300; }

  qv::test::CaptureStream m_stream;
  CTS_AVSystem m_sys;
  std::vector<Pkt> m_packets;
};

TEST_F(TSSystemTest, ClockIncrementsFollowTheSystemRate) {
  const struct {
    uint32_t rate;
    uint32_t base, ext, frac, leak;
  } cases[] = {
      {6000000, 22, 168, 0, 62},            // 6768 ticks of 27 MHz a packet
      {kTsFreeRunning, 11, 84, 0, 31},      // free running: 1,500,000 bytes/s
      {7000000, 19, 101, 125000, 53},       // an extension fraction left over
      {120000000, 1, 38, 6000000, 3},       // above ~115 Mbit/s a 32-bit 300 × r would wrap
      {kMaxSystemBitRate, 0, 108, 0, 1},    // the last rate with a non-zero leak
  };
  for (const auto& c : cases) {
    CTS_AVSystem sys;
    STSParam p = Params(c.rate);
    ASSERT_EQ(0, sys.SetParams(&p));
    qv::test::CaptureStream out;
    uint16_t request = 0;
    ASSERT_EQ(0, sys.Open(&out, &request, nullptr)) << c.rate;
    EXPECT_EQ(c.base, sys.BaseIncrement()) << c.rate;
    EXPECT_EQ(c.ext, sys.ExtensionIncrement()) << c.rate;
    EXPECT_EQ(c.frac, sys.FractionIncrement()) << c.rate;
    EXPECT_EQ(c.leak, sys.Leak()) << c.rate;
    EXPECT_EQ(c.rate == kTsFreeRunning, sys.IsFreeRunning());
    // 20 null packets without clock, then PAT and PMT with one slot each.
    ASSERT_EQ(22u, out.writes.size());
    const uint64_t byteRate = c.rate == kTsFreeRunning ? 1500000 : c.rate / 8;
    EXPECT_EQ(2 * 188 * 27000000ull / byteRate, sys.PCRBase() * 300 + sys.PCRExtension()) << c.rate;
  }
}

TEST_F(TSSystemTest, EveryPCRIsItsSlotTimesTheStepAt6Mbps) {
  Sources src;
  Run(Params(6000000), src);
  ASSERT_GT(m_packets.size(), 1000u);
  size_t pcrs = 0;
  for (size_t k = 0; k < m_packets.size(); ++k) {
    if (k < 20) {
      EXPECT_EQ(qv::tsmux::kNullPID, m_packets[k].pid) << "the start is 20 null packets";
      continue;
    }
    if (!m_packets[k].hasPCR) continue;
    ++pcrs;
    // Each packet after the start owns one slot of 188 bytes: 6768 ticks of 27 MHz at 750,000 bytes/s.
    ASSERT_EQ((k - 20) * 6768, m_packets[k].pcr) << "packet " << k;
  }
  EXPECT_GT(pcrs, 60u);
  uint32_t frames = 0, samples = 0, bytes[2] = {};
  ASSERT_EQ(0, m_sys.GetStatus(&frames, &samples, bytes));
  EXPECT_EQ(30u, frames);
  EXPECT_EQ(src.samples, samples);
  EXPECT_EQ(src.videoBytes, qv::stream::JoinWords(bytes));
  EXPECT_TRUE(Logged("Audio/Video stream end\n"));
  EXPECT_FALSE(Logged("Broken")) << "no buffer of the model runs dry on sources that keep up";
  EXPECT_TRUE(Logged("AC3-Audio Stream is End. (TS_AVSysytem) \n"));
}

TEST_F(TSSystemTest, StreamsCarryTheirPacketsWithUnbrokenCounters) {
  Sources src;
  src.framesPerVideoPES = 3;
  src.videoPES = 10;
  src.videoEndWithLast = false;
  Run(Params(6000000), src);
  // PES sizes give the packet counts: a first packet of 176 payload bytes, then 184 a packet.
  auto packetsOf = [](uint64_t pes) { return pes <= 176 ? 1 : 1 + (pes - 176 + 183) / 184; };
  uint64_t videoExpected = 0;
  for (uint32_t i = 0; i < 10; ++i) videoExpected += packetsOf(9000 + 37 * i + 14);
  const uint64_t ac3Expected = 20 * packetsOf(2 * 1536 + 14);
  const uint64_t mp2Expected = 20 * packetsOf(2 * 576 + 14);

  uint64_t video = 0, ac3 = 0, mp2 = 0, nulls = 0;
  std::vector<int> lastCC(0x2000, -1);
  for (const Pkt& p : m_packets) {
    if (p.pid == qv::tsmux::kNullPID) {
      ++nulls;
      continue;
    }
    const bool pcrOnly = p.afc == 2;
    if (p.pid == kVideoPID && !pcrOnly) ++video;
    if (p.pid == kAC3PID) ++ac3;
    if (p.pid == kMP2PID) ++mp2;
    if (lastCC[p.pid] >= 0) {
      // A PCR-only packet repeats the counter of the last video packet.
      const uint32_t expected = pcrOnly ? static_cast<uint32_t>(lastCC[p.pid]) : (lastCC[p.pid] + 1) & 15;
      ASSERT_EQ(expected, p.cc) << "PID " << p.pid;
    }
    lastCC[p.pid] = static_cast<int>(p.cc);
  }
  EXPECT_EQ(videoExpected, video);
  EXPECT_EQ(ac3Expected, ac3);
  EXPECT_EQ(mp2Expected, mp2);
  EXPECT_GT(nulls, 20u);
  uint32_t frames = 0, samples = 0, bytes[2] = {};
  ASSERT_EQ(0, m_sys.GetStatus(&frames, &samples, bytes));
  EXPECT_EQ(30u, frames) << "a PES of three frames counts three";
  EXPECT_EQ(src.videoBytes, qv::stream::JoinWords(bytes));
  EXPECT_EQ(src.samples, samples);
  EXPECT_TRUE(Logged("MPEG1-Audio PES Request. (TS_AVSysytem) \n"));
  // The first frame of a three-frame PES books its whole size, the others 0.
  EXPECT_TRUE(Logged("[C]Used Video Frame(in Buffer) ++ , Size :9014 \n"));
  EXPECT_TRUE(Logged("[C]Used Video Frame(in Buffer) ++ , Size :0 \n"));
}

TEST_F(TSSystemTest, PacketsGatheredIntoRequestsAreTheSamePackets) {
  Sources one;
  Run(Params(6000000), one);
  std::vector<uint8_t> single;
  for (const auto& w : m_stream.writes) single.insert(single.end(), w.begin(), w.end());

  // The same multiplex with seven packets a request: the bytes as they were, the requests full but the last,
  // which the end request hands over by itself.
  Sources src;
  qv::test::CaptureStream out;
  CTS_AVSystem sys;
  sys.SetPacketsPerRequest(7);
  const STSParam params = Params(6000000);
  ASSERT_EQ(0, sys.SetParams(&params));
  uint16_t request = 0;
  ASSERT_EQ(0, sys.Open(&out, &request, nullptr));
  for (int guard = 0; request != kTsRequestEnd; ++guard) {
    ASSERT_LT(guard, 10000);
    ASSERT_EQ(0, src.Answer(sys, &request));
  }
  std::vector<uint8_t> gathered;
  for (size_t i = 0; i < out.writes.size(); ++i) {
    if (i + 1 < out.writes.size()) {
      EXPECT_EQ(7 * kTsPacketSize, out.writes[i].size()) << i;
    } else {
      EXPECT_LE(out.writes[i].size(), 7 * kTsPacketSize);
    }
    gathered.insert(gathered.end(), out.writes[i].begin(), out.writes[i].end());
  }
  EXPECT_TRUE(single == gathered);
  EXPECT_EQ(0, sys.FlushPackets());
  EXPECT_EQ(gathered.size(), single.size()) << "nothing was left gathered";
}

TEST_F(TSSystemTest, PCROnlyPacketsFillGapsOfTheVideoClock) {
  Sources src;
  src.videoPES = 6;  // the video ends early; audio runs on with PCR-only packets
  Run(Params(6000000), src);
  const uint64_t threshold = 9000 - 22;
  int64_t lastPCR = 0;
  size_t pcrOnly = 0;
  for (size_t k = 20; k < m_packets.size(); ++k) {
    const Pkt& p = m_packets[k];
    if (p.pid != kVideoPID || !p.hasPCR) continue;
    const uint64_t base = BaseOfSlot(k);
    ASSERT_EQ(base, p.base);
    if (p.afc == 2) {
      ++pcrOnly;
      // Due in this slot and not a slot before.
      EXPECT_GE(base - lastPCR, threshold) << "packet " << k;
      EXPECT_LT(base - 22 - lastPCR, threshold) << "packet " << k;
      EXPECT_EQ(183, m_stream.writes[k][4]);
    }
    EXPECT_LE(base - lastPCR, 9000u) << "no gap reaches 0.1 s";
    lastPCR = static_cast<int64_t>(base);
  }
  EXPECT_GT(pcrOnly, 5u);
}

TEST_F(TSSystemTest, PATAndPMTPrecedeTheFirstVideoPESDueAfterTheInterval) {
  Sources src;
  STSParam params = Params(6000000);
  Run(params, src);
  const uint64_t threshold = params.udwTimingOfInsertPSI - 2 * 22;
  ASSERT_EQ(0u, m_packets[20].pid);
  ASSERT_EQ(kPMTPID, m_packets[21].pid);
  uint64_t lastPSI = BaseOfSlot(22);
  size_t pairs = 1;
  size_t startsWithoutPSI = 0;
  for (size_t k = 22; k < m_packets.size(); ++k) {
    const Pkt& p = m_packets[k];
    if (p.pid == 0) {
      ASSERT_LT(k + 2, m_packets.size());
      EXPECT_EQ(kPMTPID, m_packets[k + 1].pid);
      const Pkt& v = m_packets[k + 2];
      EXPECT_TRUE(v.pid == kVideoPID && v.unitStart && v.hasPCR) << "a pair goes out ahead of a video PES start";
      EXPECT_GT(BaseOfSlot(k) - lastPSI, threshold);
      lastPSI = BaseOfSlot(k + 2);
      ++pairs;
      EXPECT_EQ(pairs - 1, m_stream.writes[k][3] & 0x0F) << "PAT counter";
      EXPECT_EQ(pairs - 1, m_stream.writes[k + 1][3] & 0x0F) << "PMT counter";
    } else if (p.pid == kVideoPID && p.unitStart && m_packets[k - 1].pid != kPMTPID) {
      EXPECT_LE(BaseOfSlot(k) - lastPSI, threshold) << "a video PES start past the interval without PSI";
      ++startsWithoutPSI;
    }
  }
  // The video data goes out within about 0.7 s: a pair at the start and every quarter second while it flows,
  // and most PES starts carry none.
  EXPECT_GE(pairs, 3u);
  EXPECT_GT(startsWithoutPSI, pairs);
}

TEST_F(TSSystemTest, FreeRunningWritesNoNullsButTheClockRunsOn) {
  Sources src;
  Run(Params(kTsFreeRunning), src);
  size_t nulls = 0;
  uint64_t lastPCR = 0;
  bool gaps = false;
  for (size_t k = 0; k < m_packets.size(); ++k) {
    const Pkt& p = m_packets[k];
    if (p.pid == qv::tsmux::kNullPID) ++nulls;
    if (!p.hasPCR) continue;
    EXPECT_EQ(0u, p.pcr % 3384) << "whole slots at 1,500,000 bytes/s";
    EXPECT_GT(p.pcr, lastPCR);
    if (p.pcr > (k - 20) * 3384) gaps = true;
    lastPCR = p.pcr;
  }
  EXPECT_EQ(20u, nulls) << "only the start";
  EXPECT_TRUE(gaps) << "empty slots advanced the clock";
}

TEST_F(TSSystemTest, VideoBufferSizeFollowsTheVideoRate) {
  const struct {
    uint32_t videoRate, size;
  } cases[] = {{2000000, 180224}, {2499999, 227328}, {2500000, 210000}, {15000000, 210000}, {1000000, 90112}};
  for (const auto& c : cases) {
    CTS_AVSystem sys;
    STSParam p = Params(6000000);
    p.udwVideoBitRate = c.videoRate;
    ASSERT_EQ(0, sys.SetParams(&p));
    qv::test::CaptureStream out;
    uint16_t request = 0;
    ASSERT_EQ(0, sys.Open(&out, &request, nullptr));
    EXPECT_EQ(c.size, sys.VideoBufferSize()) << c.videoRate;
  }
  EXPECT_TRUE(Logged("m_dwMaxSizeOfVideoBuff : 227328 \n"));
}

TEST_F(TSSystemTest, AudioStartsItsLeadTimeBeforeTheStartTime) {
  // Video ends at once; the first AC-3 packet goes in the first slot past start − lead (1536 bytes: 1105 ticks).
  const struct {
    uint32_t startPTM;
    uint64_t effective;
  } cases[] = {{0xFFFFFFFF, 17162}, {20000, 20000}};
  for (const auto& c : cases) {
    CTS_AVSystem sys;
    STSParam p = Params(6000000);
    p.udwStartPTM = c.startPTM;
    ASSERT_EQ(0, sys.SetParams(&p));
    qv::test::CaptureStream out;
    Sources src;
    uint16_t request = 0;
    ASSERT_EQ(0, sys.Open(&out, &request, nullptr));
    ASSERT_EQ(0, sys.PutVideoPES(&src.video, 1, &request));
    ASSERT_EQ(kTsRequestAC3, request);
    ASSERT_EQ(0, src.Answer(sys, &request));
    ASSERT_EQ(kTsRequestMPEG1, request);
    ASSERT_EQ(0, src.Answer(sys, &request));
    size_t k = 0;
    while (k < out.writes.size() && Parse(out.writes[k]).pid != kAC3PID) ++k;
    ASSERT_LT(k, out.writes.size());
    const Pkt first = Parse(out.writes[k]);
    ASSERT_TRUE(first.hasPCR);
    EXPECT_GT(first.base, c.effective - 1105) << c.startPTM;
    EXPECT_LE(first.base, c.effective - 1105 + 22) << c.startPTM;
  }
}

TEST_F(TSSystemTest, PutsThatAnswerNoRequestAreRefused) {
  STSParam p = Params(6000000);
  ASSERT_EQ(0, m_sys.SetParams(&p));
  Sources src;
  uint16_t request = 0;
  ASSERT_EQ(0, m_sys.Open(&m_stream, &request, nullptr));
  ASSERT_EQ(kTsRequestVideo, request);
  qv::test::CaptureStream other;
  EXPECT_EQ(kErrAVStreamAlreadyOpen, m_sys.Open(&other, &request, nullptr));
  EXPECT_EQ(&m_stream, m_sys.Stream()) << "the first stream stays";
  EXPECT_TRUE(other.writes.empty());
  uint16_t wrong = kTsRequestAC3;
  EXPECT_EQ(kErrTsSystemAudioRequest, m_sys.PutAudioPES(&src.ac3, 1, &wrong));
  EXPECT_TRUE(Logged("# Error: -31876 : Don't match audio Request.\n"));
  // An empty PES without the end mark leaves the request standing.
  ASSERT_EQ(0, m_sys.PutVideoPES(&src.video, 0, &request));
  EXPECT_EQ(kTsRequestVideo, request);
  ASSERT_EQ(0, m_sys.PutVideoPES(&src.video, 1, &request));
  ASSERT_EQ(kTsRequestAC3, request);
  EXPECT_EQ(kErrTsSystemVideoRequest, m_sys.PutVideoPES(&src.video, 1, &request));
  EXPECT_TRUE(Logged("# Error: -31877 : Don't match video Request.\n"));
  wrong = kTsRequestMPEG1;
  EXPECT_EQ(kErrTsSystemAudioRequest, m_sys.PutAudioPES(&src.mp2, 1, &wrong));
  // The right answers still work after the refusals.
  ASSERT_EQ(0, m_sys.PutAudioPES(&src.ac3, 1, &request));
  ASSERT_EQ(kTsRequestMPEG1, request);
  ASSERT_EQ(0, m_sys.PutAudioPES(&src.mp2, 1, &request));
  EXPECT_EQ(kTsRequestEnd, request);
}

TEST_F(TSSystemTest, SystemRatesOutsideTheSaneRangeAreRefused) {
  const struct {
    uint32_t rate;
    int32_t status;
  } cases[] = {
      {0, kErrTsSystemBitRate},         {7, kErrTsSystemBitRate},
      {kMinSystemBitRate - 1, kErrTsSystemBitRate}, {kMaxSystemBitRate + 1, kErrTsSystemBitRate},
      {0xFFFFFFFE, kErrTsSystemBitRate}, {kMinSystemBitRate, 0},
      {kMaxSystemBitRate, 0},
  };
  for (const auto& c : cases) {
    CTS_AVSystem sys;
    STSParam p = Params(c.rate);
    ASSERT_EQ(0, sys.SetParams(&p));
    qv::test::CaptureStream out;
    uint16_t request = 0;
    EXPECT_EQ(c.status, sys.Open(&out, &request, nullptr)) << c.rate;
    if (c.status != 0) {
      EXPECT_TRUE(out.writes.empty());
      EXPECT_EQ(nullptr, sys.Stream()) << "left closed";
    }
  }
  EXPECT_TRUE(Logged("# Error: -31878 : "));
}

TEST_F(TSSystemTest, VideoOfAnUnknownFrameRateIsRefused) {
  STSParam p = Params(6000000);
  p.dbFrameRate = 0;
  ASSERT_EQ(0, m_sys.SetParams(&p));
  Sources src;
  uint16_t request = 0;
  ASSERT_EQ(0, m_sys.Open(&m_stream, &request, nullptr));
  ASSERT_EQ(0, src.video.Open(Sources::PES(1000, 0xE0), 1, 0));
  EXPECT_EQ(kErrTsSystemFrameRate, m_sys.PutVideoPES(&src.video, 0, &request));
  src.video.Close();
  // Without video the rate does not matter.
  ASSERT_EQ(0, m_sys.PutVideoPES(&src.video, 1, &request));
  EXPECT_EQ(kTsRequestAC3, request);
}

TEST_F(TSSystemTest, SetParamsTracesEveryField) {
  STSParam p = Params(6000000);
  ASSERT_EQ(0, m_sys.SetParams(&p));
  for (const char* line : {"dbAC3SamplingRate : 48000\n", "udwStartPTM : 20165\n", "udwAudioBound(No Use) : 0\n",
                           "uwAudioCodingMode(for AC-3) : 2\n", "udwSystemBitRate : 6000000\n",
                           "udwPMTPID : 480\n"})
    EXPECT_TRUE(Logged(line)) << line;
}

}  // namespace

namespace {

TEST_F(TSSystemTest, VideoFramesArrivingTooLateBreakTheVideoBuffer) {
  // 100,000-byte frames at 125,000 bytes/s miss their decoding times; the second removal from an empty buffer
  // ends the run.
  STSParam p = Params(1000000);
  ASSERT_EQ(0, m_sys.SetParams(&p));
  CVideoPES video;
  CAudioPES none;
  uint16_t request = 0;
  ASSERT_EQ(0, m_sys.Open(&m_stream, &request, nullptr));
  ASSERT_EQ(0, video.Open(Sources::PES(100000, 0xE0), 1, 0));
  int32_t st = m_sys.PutVideoPES(&video, 0, &request);
  // Both audio sources are empty.
  for (int i = 0; i < 10 && st == 0 && request != kTsRequestEnd; ++i) {
    if (request == kTsRequestVideo) {
      ASSERT_EQ(0, video.Open(Sources::PES(100000, 0xE0), 1, 0));
      st = m_sys.PutVideoPES(&video, 0, &request);
    } else {
      st = m_sys.PutAudioPES(&none, 1, &request);
    }
  }
  EXPECT_EQ(kErrTsSystemVideoUnderflow, st);
  EXPECT_TRUE(Logged("# Error: -31874 : Broken Video-Buffer!(Buffer Underflow) \n"));
  EXPECT_EQ(-1, m_sys.VideoFramesInBuffer()) << "the first removal from an empty buffer only counts";
}

}  // namespace
