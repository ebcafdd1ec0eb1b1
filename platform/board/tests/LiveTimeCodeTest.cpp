// A live job's time codes, start and stop by time code, input gain, clipping and the time-code warnings, as the
// host reads them in each block's header, the picture headers and the information block.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "EncodeBlocks.h"
#include "MappedBuffer.h"
#include "platform/board/TestPatternSource.h"
#include "platform/board/TimeCodeCount.h"
#include "platform/kernel/DmaSpace.h"

namespace qv::board::testing {
namespace {

constexpr uint32_t kBothEnds = Engine::kFlagEndOfAudio | Engine::kFlagEndOfVideo;
constexpr uint32_t kNonDropFrame = 1u << 7, kDropFrame = 1u << 6;  // control word 0

TimeCode PictureTimeCode(const std::array<uint32_t, 8>& h) {
  return {static_cast<uint8_t>(h[5]), static_cast<uint8_t>(h[5] >> 8), static_cast<uint8_t>(h[5] >> 16),
          static_cast<uint8_t>(h[5] >> 24)};
}

std::string Text(const TimeCode& tc) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", tc.hours, tc.minutes, tc.seconds, tc.frames);
  return text;
}

// The control block of a job that starts and stops at `start` and `end` (start method 2).
std::vector<uint32_t> ByTimeCode(std::vector<uint32_t> c, TimeCode start, TimeCode end) {
  c[0] = (c[0] & ~3u) | Engine::kStartByTimeCode;
  c[2] = start.hours, c[3] = start.minutes, c[4] = start.seconds, c[5] = start.frames;
  c[7] = end.hours, c[8] = end.minutes, c[9] = end.seconds, c[10] = end.frames;
  return c;
}

class LiveTimeCodeTest : public LoadedBoardTest {
 protected:
  LiveTimeCodeTest() { kernel::DmaSpace::Instance().TakeFaults(); }

  void Setup(const std::map<std::string, std::string>& keys, const std::vector<uint32_t>& parameters,
             const std::vector<uint32_t>& controls) {
    BoardConfig config;
    std::string error;
    std::map<std::string, std::string> all = keys;
    all["pacing"] = "manual";
    ASSERT_TRUE(ParseBoardConfig(all, &config, &error)) << error;
    Rebuild(config);
    BoardHost host = Host();
    ASSERT_EQ(kBoardOk, host.Command('P', parameters).status);
    ASSERT_EQ(kBoardOk, host.Command('C', controls).status);
  }
  // The block of the next frame period, as the host reads it.
  Block Next() {
    if (Board().HeldReads() == 0) {
      BoardHost host = Host();
      EXPECT_EQ(kBoardOk, host.Command('A', m_read.List()).status);
    }
    EncodeStep step = EncodeStep::kNoRead;
    for (int i = 0; i < 10 && step == EncodeStep::kNoRead; ++i) step = Board().AdvanceEncode();
    EXPECT_EQ(EncodeStep::kBlockWritten, step);
    EXPECT_TRUE(Host().Handshake());
    return ParseBlock(m_read.data());
  }
  // Blocks until one carries both end flags (at most `limit`); the host stops before block `stopAt`.
  std::vector<Block> ToTheEnd(int limit, std::optional<int> stopAt = std::nullopt) {
    std::vector<Block> blocks;
    while (static_cast<int>(blocks.size()) < limit && (blocks.empty() || blocks.back().flags != kBothEnds)) {
      if (stopAt && static_cast<int>(blocks.size()) == *stopAt) Host().HostCommand(kHostStop);
      blocks.push_back(Next());
    }
    return blocks;
  }
  std::vector<uint32_t> Information() {
    BoardHost host = Host();
    return host.Command('i').data;
  }

  MappedBuffer m_read{0x40000};
};

std::vector<std::array<uint32_t, 8>> Pictures(const std::vector<Block>& blocks) {
  std::vector<std::array<uint32_t, 8>> pictures;
  for (const Block& b : blocks) pictures.insert(pictures.end(), b.pictures.begin(), b.pictures.end());
  return pictures;
}

TEST_F(LiveTimeCodeTest, AJobStartingByTimeCodeWaitsWithHeadersAloneAndBeginsAtTheStart) {
  ASSERT_NO_FATAL_FAILURE(Setup({{"livetimecode", "00:59:59:20"}}, Parameters(2'000'000, 15, 1),
                                ByTimeCode(Controls(), {1, 0, 0, 0}, {1, 0, 30, 0})));
  Host().HostCommand(kHostStart);
  EXPECT_EQ(Engine::State::kWaiting, Board().EncodeState());
  std::vector<Block> blocks;
  for (int i = 0; i < 14; ++i) blocks.push_back(Next());
  for (const Block& b : blocks) EXPECT_EQ(0u, b.globalWarning);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const Block& b = blocks[i];
    EXPECT_EQ(Engine::kHeaderBytes, b.bytes) << "the header alone";
    EXPECT_EQ(0u, b.audioStatus);
    EXPECT_EQ(0u, b.flags);
    EXPECT_EQ(Text({0, 59, 59, static_cast<uint8_t>(20 + i)}), Text(b.timeCode)) << "the source's time code";
    EXPECT_GT(b.leftPeak, 0u) << "its sound is measured";
  }
  EXPECT_EQ(1u, blocks[10].audioStatus) << "the encode begins with the tenth period";
  const auto pictures = Pictures(blocks);
  ASSERT_FALSE(pictures.empty());
  EXPECT_EQ(Engine::kPictureI, PictureType(pictures[0]));
  EXPECT_EQ("01:00:00:00", Text(PictureTimeCode(pictures[0])));
  const std::vector<uint32_t> info = Information();
  ASSERT_EQ(48u, info.size());
  EXPECT_EQ((std::vector<uint32_t>{1, 0, 0, 0}), std::vector<uint32_t>(info.begin(), info.begin() + 4));
  EXPECT_EQ(1u, info[22] & 1) << "the source has a time code";
}

TEST_F(LiveTimeCodeTest, TheStandbyOfAJobStartingByTimeCodeIsItsWaitAndItBeginsByItself) {
  // The host puts such a job in standby and never starts it.
  ASSERT_NO_FATAL_FAILURE(Setup({{"livetimecode", "00:00:10:27"}}, Parameters(2'000'000, 15, 1),
                                ByTimeCode(Controls(), {0, 0, 11, 0}, {0, 0, 11, 10})));
  {
    BoardHost host = Host();
    ASSERT_EQ(kBoardOk, host.Command('b').status);
  }
  EXPECT_EQ(Engine::State::kWaiting, Board().EncodeState());
  const std::vector<Block> blocks = ToTheEnd(40);
  ASSERT_EQ(kBothEnds, blocks.back().flags);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(0u, blocks[i].audioStatus) << i;
  EXPECT_EQ(1u, blocks[3].audioStatus);
  const auto pictures = Pictures(blocks);
  ASSERT_EQ(11u, pictures.size()) << "10 pictures and the end header";
  EXPECT_EQ("00:00:11:00", Text(PictureTimeCode(pictures[0])));
  EXPECT_EQ("00:00:11:09", Text(PictureTimeCode(pictures[9])));
}

TEST_F(LiveTimeCodeTest, ASourcePastTheStartNeverBeginsAndTheHostsStopEndsTheWait) {
  ASSERT_NO_FATAL_FAILURE(Setup({{"livetimecode", "01:00:05:00"}}, Parameters(2'000'000, 15, 1),
                                ByTimeCode(Controls(), {1, 0, 0, 0}, {1, 0, 10, 0})));
  Host().HostCommand(kHostStart);
  const std::vector<Block> blocks = ToTheEnd(60, 40);
  ASSERT_EQ(41u, blocks.size());
  for (const Block& b : blocks) EXPECT_EQ(Engine::kHeaderBytes, b.bytes);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(0u, blocks[i].audioStatus) << i;
  EXPECT_EQ(kBothEnds, blocks.back().flags);
  EXPECT_EQ(Engine::State::kIdle, Board().EncodeState());
}

TEST_F(LiveTimeCodeTest, TheStopTimeCodeEndsTheEncodeAsTheHostsStopDoes) {
  ASSERT_NO_FATAL_FAILURE(
      Setup({}, Parameters(2'000'000, 15, 1), ByTimeCode(Controls(), {1, 0, 0, 0}, {1, 0, 2, 0})));
  Host().HostCommand(kHostStart);
  const std::vector<Block> blocks = ToTheEnd(120);
  ASSERT_EQ(kBothEnds, blocks.back().flags) << "ended by itself";
  const auto pictures = Pictures(blocks);
  ASSERT_EQ(61u, pictures.size()) << "60 pictures and the end header";
  EXPECT_EQ("01:00:00:00", Text(PictureTimeCode(pictures[0])));
  EXPECT_EQ("01:00:01:29", Text(PictureTimeCode(pictures[59])));
  EXPECT_TRUE(pictures[59][1] & Engine::kPhdLastPicture);
  EXPECT_EQ(Engine::kPhdEndOfData, pictures[60][1] & 0xFF);
  const std::vector<uint32_t> info = Information();
  ASSERT_EQ(48u, info.size());
  EXPECT_EQ((std::vector<uint32_t>{1, 0, 0, 0}), std::vector<uint32_t>(info.begin(), info.begin() + 4));
  EXPECT_EQ((std::vector<uint32_t>{1, 0, 2, 0}), std::vector<uint32_t>(info.begin() + 5, info.begin() + 9));
}

TEST_F(LiveTimeCodeTest, DropFrameNumberingSkipsTheFirstTwoFramesOfAMinute) {
  std::vector<uint32_t> controls = ByTimeCode(Controls(), {0, 0, 59, 25}, {0, 1, 0, 5});
  controls[0] |= kDropFrame;
  ASSERT_NO_FATAL_FAILURE(Setup({}, Parameters(2'000'000, 15, 1), controls));
  Host().HostCommand(kHostStart);
  const std::vector<Block> blocks = ToTheEnd(60);
  ASSERT_EQ(kBothEnds, blocks.back().flags);
  const auto pictures = Pictures(blocks);
  ASSERT_EQ(9u, pictures.size()) << "8 pictures and the end header";
  const char* expected[] = {"00:00:59:25", "00:00:59:26", "00:00:59:27", "00:00:59:28",
                            "00:00:59:29", "00:01:00:02", "00:01:00:03", "00:01:00:04"};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(expected[i], Text(PictureTimeCode(pictures[i]))) << i;
  for (const Block& b : blocks) EXPECT_EQ(0u, b.globalWarning) << "source and job count alike";
}

TEST_F(LiveTimeCodeTest, ASourceWithoutTimeCodeIsWarnedOfAndNeverStartsAJob) {
  // In standby, in a manual job and in a job waiting for its start.
  ASSERT_NO_FATAL_FAILURE(Setup({{"livetimecode", "none"}}, Parameters(2'000'000, 15, 1), Controls()));
  {
    BoardHost host = Host();
    ASSERT_EQ(kBoardOk, host.Command('b').status);
  }
  EXPECT_EQ(Engine::kWarnNoTimeCode, Next().globalWarning) << "standby";
  EXPECT_EQ(0u, Information()[22] & 1);
  Host().HostCommand(kHostStart);
  for (const Block& b : ToTheEnd(80, 10)) EXPECT_EQ(Engine::kWarnNoTimeCode, b.globalWarning);

  ASSERT_EQ(kBoardOk, Host().Command('C', ByTimeCode(Controls(), {0, 0, 0, 0}, {0, 0, 1, 0})).status);
  Host().HostCommand(kHostStart);
  for (int i = 0; i < 40; ++i) {
    const Block b = Next();
    ASSERT_EQ(0u, b.audioStatus) << i;
    ASSERT_EQ(Engine::kWarnNoTimeCode, b.globalWarning) << i;
  }
  EXPECT_EQ(Engine::State::kWaiting, Board().EncodeState());
  EXPECT_EQ(0u, Information()[22] & 1);
}

TEST_F(LiveTimeCodeTest, ASourceCountingOtherwiseThanTheJobIsWarnedOfAt2997Only) {
  struct Case {
    const char* source;
    uint32_t job;
    bool pal;
    uint32_t warning;
  };
  const Case cases[] = {
      {"yes", kNonDropFrame, false, Engine::kWarnDropFrameMismatch},
      {"no", kDropFrame, false, Engine::kWarnDropFrameMismatch},
      {"yes", kDropFrame, false, 0},
      {"no", kNonDropFrame, false, 0},
      {"yes", kNonDropFrame, true, 0},
      {"no", kDropFrame, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.job == kDropFrame ? " drop job" : " non-drop job") +
                 (c.pal ? " 25 Hz" : " 29.97 Hz"));
    std::vector<uint32_t> controls = Controls();
    controls[0] = c.job;
    ASSERT_NO_FATAL_FAILURE(Setup({{"livedropframe", c.source}}, Parameters(2'000'000, 15, 1, c.pal), controls));
    {
      BoardHost host = Host();
      ASSERT_EQ(kBoardOk, host.Command('b').status);
    }
    EXPECT_EQ(c.warning, Next().globalWarning) << "standby";
    Host().HostCommand(kHostStart);
    for (const Block& b : ToTheEnd(80, 5)) EXPECT_EQ(c.warning, b.globalWarning);
  }
}

TEST_F(LiveTimeCodeTest, TheGainScalesTheSoundAndASaturatedSampleIsAClip) {
  // The test tone's peak in a period without the burst (period 5), and the burst's (period 30).
  struct Peaks {
    uint32_t tone = 0, burst = 0;
  };
  const auto peaksAt = [&](uint32_t typeCode, uint32_t position) {
    std::vector<uint32_t> parameters = Parameters(2'000'000, 15, 1);
    parameters[17] = position;
    Setup({{"typecode", std::to_string(typeCode)}}, parameters, Controls());
    Host().HostCommand(kHostStart);
    Peaks peaks;
    for (int i = 0; i <= 30; ++i) {
      const Block b = Next();
      EXPECT_EQ(b.leftPeak, b.rightPeak);
      if (i == 5) peaks.tone = b.leftPeak;
      if (i == 30) peaks.burst = b.leftPeak;
    }
    Host().HostCommand(kHostAbort);
    return peaks;
  };
  const Peaks asItComes = peaksAt(1, 0);
  EXPECT_NEAR(TestPatternSource::kToneAmplitude, asItComes.tone >> 8, 2);
  EXPECT_NEAR(TestPatternSource::kBurstAmplitude, asItComes.burst >> 8, 2);
  const Peaks zeroDb = peaksAt(1, 174);
  EXPECT_EQ(asItComes.tone, zeroDb.tone);
  EXPECT_EQ(asItComes.burst, zeroDb.burst);
  const Peaks lower = peaksAt(1, 154);
  EXPECT_NEAR(std::pow(10.0, -0.5), double(lower.tone) / asItComes.tone, 0.005) << "10 dB lower";
  const Peaks higher = peaksAt(1, 198);
  EXPECT_NEAR(std::pow(10.0, 0.6), double(higher.tone) / asItComes.tone, 0.005) << "12 dB higher";
  EXPECT_EQ(0x7FFFFFu, higher.burst) << "the burst clips";
  const Peaks other = peaksAt(5, 171);
  EXPECT_EQ(asItComes.tone, other.tone) << "171 is 0 dB on a board whose type code has bit value 4";
  EXPECT_EQ(asItComes.burst, other.burst);
  const Peaks otherLower = peaksAt(5, 151);
  EXPECT_EQ(lower.tone, otherLower.tone);
}

TEST_F(LiveTimeCodeTest, AGainSentDuringTheEncodeTakesEffectFromTheNextPeriod) {
  ASSERT_NO_FATAL_FAILURE(Setup({}, Parameters(2'000'000, 15, 1), Controls()));
  Host().HostCommand(kHostStart);
  uint32_t before = 0;
  for (int i = 0; i < 5; ++i) before = Next().leftPeak;
  {
    BoardHost host = Host();
    ASSERT_EQ(kBoardOk, host.Command('X', {154}).status);
  }
  const Block after = Next();
  EXPECT_NEAR(std::pow(10.0, -0.5), double(after.leftPeak) / before, 0.005);
  ASSERT_EQ(kBoardOk, Host().Command('X', {198}).status);
  uint32_t clipped = 0;
  for (int i = 6; i <= 30; ++i) clipped = Next().leftPeak;
  EXPECT_EQ(0x7FFFFFu, clipped) << "the burst of period 30";
}

TEST_F(LiveTimeCodeTest, ALiveTimeCodeTheJobsRateCannotShowRefusesTheStart) {
  struct Case {
    const char* timeCode;
    bool pal;
    uint32_t job;
  };
  const Case cases[] = {{"01:00:00:27", true, 0}, {"00:01:00:00", false, kDropFrame},
                        {"00:02:00:01", false, kDropFrame}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeCode);
    std::vector<uint32_t> controls = Controls();
    controls[0] = c.job;
    ASSERT_NO_FATAL_FAILURE(Setup({{"livetimecode", c.timeCode}}, Parameters(2'000'000, 15, 1, c.pal), controls));
    BoardHost host = Host();
    host.HostCommand(kHostStart);
    uint32_t cause = 0;
    ASSERT_TRUE(host.Handshake(&cause));
    EXPECT_EQ(kHstrHf5, cause & kHstrHostFlags);
    EXPECT_EQ((std::vector<uint32_t>{kBoardErrLiveSource}), host.Command('E').data);
    EXPECT_EQ(Engine::State::kIdle, Board().EncodeState());
  }
  // The same time codes exist where the numbering has them.
  std::vector<uint32_t> controls = Controls();
  controls[0] = kNonDropFrame;
  ASSERT_NO_FATAL_FAILURE(Setup({{"livetimecode", "00:01:00:00"}}, Parameters(2'000'000, 15, 1), controls));
  Host().HostCommand(kHostStart);
  EXPECT_EQ(Engine::State::kEncoding, Board().EncodeState());
}

TEST(TimeCodeNumberingTest, FramesAndTimeCodesBothWays) {
  struct Case {
    uint32_t framesPerSecond;
    bool drop;
    uint64_t frame;
    TimeCode tc;
  };
  const Case cases[] = {
      {30, false, 0, {0, 0, 0, 0}},         {30, false, 1800, {0, 1, 0, 0}},
      {25, false, 90000, {1, 0, 0, 0}},     {30, true, 1799, {0, 0, 59, 29}},
      {30, true, 1800, {0, 1, 0, 2}},       {30, true, 17982, {0, 10, 0, 0}},
      {30, true, 17981, {0, 9, 59, 29}},    {30, true, 107892, {1, 0, 0, 0}},
      {30, true, 3598, {0, 2, 0, 2}},       {30, true, 2589407, {23, 59, 59, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.tc));
    const TimeCodeNumbering numbering{c.framesPerSecond, c.drop};
    EXPECT_TRUE(numbering.Exists(c.tc));
    EXPECT_EQ(c.frame, numbering.FrameOf(c.tc));
    EXPECT_EQ(Text(c.tc), Text(numbering.TimeCodeOf(c.frame)));
  }
  // Every frame of a day round-trips in drop-frame numbering, and the count wraps after it.
  const TimeCodeNumbering drop{30, true};
  for (uint64_t frame = 0; frame < 2589408; frame += 7) {
    ASSERT_EQ(frame, drop.FrameOf(drop.TimeCodeOf(frame))) << frame;
  }
  EXPECT_EQ("00:00:00:00", Text(drop.TimeCodeOf(2589408)));
  EXPECT_FALSE(drop.Exists({0, 1, 0, 0}));
  EXPECT_FALSE(drop.Exists({0, 1, 0, 1}));
  EXPECT_TRUE(drop.Exists({0, 10, 0, 0}));
  EXPECT_FALSE((TimeCodeNumbering{25, false}.Exists({0, 0, 0, 25})));
  EXPECT_FALSE(TimeCodeNumbering::For(25, 1, true).dropFrame) << "never at 25 Hz";
  EXPECT_TRUE(TimeCodeNumbering::For(30000, 1001, true).dropFrame);
}

}  // namespace
}  // namespace qv::board::testing
