// The simulated board: its information from the registry key, the blocks its board thread delivers, and reads
// completed on the issuing thread.
#include "manager/SimulatedBoardDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/sys/Completion.h"
#include "platform/sys/Event.h"
#include "platform/sys/Registry.h"
#include "stream/fifo/CEncodeBlock.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Wait.h"

namespace {

namespace sys = qv::sys;
using qv::manager::JobDescriptor;
using qv::manager::SimulatedBoardConfig;
using qv::manager::SimulatedBoardDevice;

constexpr const char kDummyKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";

// Completions seen by the test thread, which issues every read.
std::vector<EncodeBlockControl*> g_completed;
std::vector<uint32_t> g_completionThreads;

void OnRead(uint32_t error, uint32_t bytes, sys::OVERLAPPED* ov) {
  EXPECT_EQ(0u, error);
  EXPECT_EQ(1u, bytes);
  g_completed.push_back(EncodeBlockControl::FromOverlapped(ov));
  g_completionThreads.push_back(sys::CurrentThreadId());
}

struct TestBlock {
  explicit TestBlock(uint32_t size = 64 * 1024) {
    EXPECT_EQ(0, block.Alloc(size));
    block.Control()->pBlock = &block;
    block.Control()->pCompletion = OnRead;
  }
  SqvDMAInfo Header() const {
    uint8_t* p = nullptr;
    EXPECT_EQ(0, block.GetHeader(&p));
    return SqvDMAInfo::Read(p);
  }
  uint8_t* Data() const {
    uint8_t* p = nullptr;
    EXPECT_EQ(0, block.GetHeader(&p));
    return p;
  }
  CEncodeBlock block;
};

class DummyBoardTest : public qv::test::LoggedTest {
 protected:
  /// `logMode`: what the process logger prints (and the test catches) while the case runs.
  explicit DummyBoardTest(const char* logMode = "print error") : LoggedTest(logMode) {}

  void SetUp() override {
    LoggedTest::SetUp();
    g_completed.clear();
    g_completionThreads.clear();
    ASSERT_EQ(0, m_key.Create(sys::HKEY_LOCAL_MACHINE, kDummyKey));
  }

  std::unique_ptr<SimulatedBoardDevice> FastBoard() {
    SimulatedBoardConfig config;
    config.encodeTimeMs = 1;
    return std::make_unique<SimulatedBoardDevice>(config);
  }

  // Runs completions in alertable waits until `count` have run (at most a few seconds).
  bool WaitCompletions(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_completed.size() < count && std::chrono::steady_clock::now() < deadline) (void)sys::SleepEx(100, true);
    return g_completed.size() >= count;
  }

  // Waits, without running them, until `count` completions are queued to this thread.
  bool WaitQueued(size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sys::PendingCompletions() < count && std::chrono::steady_clock::now() < deadline) {
      (void)sys::SleepEx(1, false);
    }
    return sys::PendingCompletions() >= count;
  }

  sys::RegKey m_key;
};

TEST_F(DummyBoardTest, EmptyKeyOpensASimulatedBoardWithDefaults) {
  SqvmanHandle* handle = nullptr;
  ASSERT_EQ(0, qvmanOpen(&handle, 3));
  ASSERT_NE(nullptr, handle);
  EXPECT_EQ(SqvmanHandle::kSimulated, handle->kind);
  uint32_t boardId = 0, funcId = 0;
  ASSERT_EQ(0, qvmanGetID(handle, &boardId, &funcId));
  EXPECT_EQ(1234567u, boardId);
  EXPECT_EQ(1u, funcId);
  SqvQVInfo info;
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(0, qvmanGetInfo(handle, &info));
  EXPECT_EQ(64u, info.udwKByteOfMaxReceiveBuffer);
  EXPECT_EQ(0u, info.udwBoardType);
  EXPECT_EQ(1u, info.udwAIFBoardRevision);
  EXPECT_EQ(1u, info.udwType);
  EXPECT_EQ(0u, info.udwAudioDevConnect + info.udwVideoDevConnect + info.udwVideoComponentMode);
  uint32_t error = 9;
  ASSERT_EQ(0, qvmanGetError(handle, &error));
  EXPECT_EQ(0u, error);
  EXPECT_EQ(0, qvmanClose(handle));
}

TEST_F(DummyBoardTest, KeyValuesShapeTheBoardInformation) {
  ASSERT_EQ(0, sys::RegSetDword(m_key.Get(), "FuncID", 3));
  ASSERT_EQ(0, sys::RegSetDword(m_key.Get(), "SRAM", 2));
  ASSERT_EQ(0, sys::RegSetDword(m_key.Get(), "AIFVER", 5));
  ASSERT_EQ(0, sys::RegSetDword(m_key.Get(), "EncodeTime", 7));
  ASSERT_EQ(0, sys::RegSetString(m_key.Get(), "BoardType", "CA"));
  SimulatedBoardConfig config;
  ASSERT_TRUE(config.Read());
  EXPECT_EQ(7u, config.encodeTimeMs);

  struct Case {
    const char* type;
    uint32_t audioDev, videoDev, component;
  };
  const Case kCases[] = {{"SA", 0, 0, 0}, {"CA", 0, 0, 1}, {"CD", 1, 0, 1},
                         {"DD", 1, 1, 0}, {"NN", 1, 1, 1}, {"XY", 0, 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    config.boardType = c.type;
    SimulatedBoardDevice board(config);
    SqvQVInfo info{};
    ASSERT_EQ(0, board.GetInfo(&info));
    EXPECT_EQ(c.audioDev, info.udwAudioDevConnect);
    EXPECT_EQ(c.videoDev, info.udwVideoDevConnect);
    EXPECT_EQ(c.component, info.udwVideoComponentMode);
    EXPECT_EQ(1u, info.udwBoardType);
    EXPECT_EQ(5u, info.udwAIFBoardRevision);
    EXPECT_EQ(3u, info.udwType);
    uint32_t boardId = 0, funcId = 0;
    ASSERT_EQ(0, board.GetID(&boardId, &funcId));
    EXPECT_EQ(3u, funcId);
  }
}

TEST_F(DummyBoardTest, ParametersComeBackAsGiven) {
  auto board = FastBoard();
  SqvEncParam param{};
  param.videoParam.udwBitRate = 4'000'000;
  JobDescriptor job{};
  job.fuwMethod = 1;
  job.fuwOutFormat = kQvOutVideoES;
  SqvSystemParam system{};
  system.wNumOfTransBufMax = 77;
  ASSERT_EQ(0, board->PutParam(&param, -5, &job));
  ASSERT_EQ(0, board->PutControl(&system, &param, &job));
  SqvEncParam back{};
  int16_t gain = 0;
  JobDescriptor jobBack{};
  SqvSystemParam systemBack{};
  ASSERT_EQ(0, board->GetParam(&back, &gain, &jobBack));
  EXPECT_EQ(4'000'000u, uint32_t{back.videoParam.udwBitRate});
  EXPECT_EQ(-5, gain);
  EXPECT_EQ(kQvOutVideoES, jobBack.fuwOutFormat);
  ASSERT_EQ(0, board->GetControl(&systemBack, &back, &jobBack));
  EXPECT_EQ(77, systemBack.wNumOfTransBufMax);
  ASSERT_EQ(0, board->PutRealParam(12));
  ASSERT_EQ(0, board->GetParam(&back, &gain, &jobBack));
  EXPECT_EQ(12, gain);
}

TEST_F(DummyBoardTest, BlockSizesFollowTheParameters) {
  struct Case {
    const char* name;
    uint16_t format;
    uint16_t pcmRate, pcmQuant, pcmChannels, ac3Rate;
    uint32_t videoBitRate;
    uint32_t audio, video;
  };
  const Case kCases[] = {
      {"LPCM 48 kHz 16-bit stereo", kQvOutLPCM, 0, 1, 2, 0, 0, 6400, 0},
      {"LPCM 32 kHz 8-bit mono", kQvOutLPCM, 2, 0, 1, 0, 0, 1066, 0},
      {"LPCM 44.1 kHz 16-bit config 0", kQvOutLPCM, 1, 1, 0, 0, 0, 2940, 0},
      {"AC-3 code 1", kQvOutAC3, 0, 0, 0, 1, 0, 166, 0},
      {"AC-3 code 5", kQvOutAC3, 0, 0, 0, 5, 0, 333, 0},
      {"AC-3 code 18", kQvOutAC3, 0, 0, 0, 18, 0, 2666, 0},
      {"AC-3 code 0", kQvOutAC3, 0, 0, 0, 0, 0, 133, 0},
      {"AC-3 code 19", kQvOutAC3, 0, 0, 0, 19, 0, 133, 0},
      {"MPEG-1 audio keeps the audio size", kQvOutMPEG1Audio, 0, 0, 0, 0, 0, 0, 0},
      {"video 6 Mbit/s with AC-3", kQvOutVideoES | kQvOutAC3, 0, 0, 0, 5, 6'000'000, 333, 37'500},
      {"LPCM and AC-3: the AC-3 rule comes last", kQvOutLPCM | kQvOutAC3, 0, 1, 2, 5, 0, 333, 0},
      {"LPCM and MPEG-1 audio: LPCM stays", kQvOutLPCM | kQvOutMPEG1Audio, 0, 1, 2, 5, 0, 6400, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    g_completed.clear();
    auto board = FastBoard();
    SqvEncParam param{};
    param.pcmParam.fuwSampleRate = c.pcmRate;
    param.pcmParam.fuwQuantization = c.pcmQuant;
    param.pcmParam.fuwChannelConfig = c.pcmChannels;
    param.ac3Param.fuwBitRate = c.ac3Rate;
    param.videoParam.udwBitRate = c.videoBitRate;
    JobDescriptor job{};
    job.fuwOutFormat = c.format;
    ASSERT_EQ(0, board->PutParam(&param, 0, &job));
    TestBlock block;
    ASSERT_EQ(0, board->Receive(&block.block, block.block.Control()));
    ASSERT_EQ(0, board->Action(qvmanSTART));
    ASSERT_TRUE(WaitCompletions(1));
    SqvDMAInfo h = block.Header();
    EXPECT_EQ(c.audio, h.udwAudioSize);
    EXPECT_EQ(c.video, h.udwVideoSize);
    EXPECT_EQ(1u, h.udwPictureCount);
    EXPECT_EQ(0, block.block.CheckSizes());
  }
}

TEST_F(DummyBoardTest, ReadsCompleteOnTheIssuingThreadInItsAlertableWaits) {
  auto board = FastBoard();
  TestBlock block;
  ASSERT_EQ(0, board->Receive(&block.block, block.block.Control()));
  ASSERT_EQ(0, board->Action(qvmanSTART));
  ASSERT_TRUE(WaitQueued(1));
  (void)sys::SleepEx(5, false);
  EXPECT_TRUE(g_completed.empty());  // not outside an alertable wait
  ASSERT_TRUE(WaitCompletions(1));
  EXPECT_EQ(block.block.Control(), g_completed[0]);
  EXPECT_EQ(sys::CurrentThreadId(), g_completionThreads[0]);
}

TEST_F(DummyBoardTest, StandbyStartAndOneStopBlock) {
  auto board = FastBoard();
  SqvEncParam param{};
  param.ac3Param.fuwBitRate = 5;
  param.videoParam.udwBitRate = 2'000'000;
  JobDescriptor job{};
  job.fuwOutFormat = kQvOutVideoES | kQvOutAC3;
  ASSERT_EQ(0, board->PutParam(&param, 0, &job));

  std::vector<std::unique_ptr<TestBlock>> blocks;
  auto receive = [&] {
    blocks.push_back(std::make_unique<TestBlock>());
    ASSERT_EQ(0, board->Receive(&blocks.back()->block, blocks.back()->block.Control()));
  };
  receive();
  ASSERT_EQ(0, board->Action(qvmanSTANDBY));
  ASSERT_TRUE(WaitCompletions(1));
  SqvDMAInfo standby = blocks[0]->Header();
  EXPECT_TRUE(standby.IsEmpty());
  EXPECT_EQ(10'000u, standby.udwLeftPeak);
  EXPECT_EQ(10'000u, standby.udwRightPeak);

  ASSERT_EQ(0, board->Action(qvmanSTART));
  receive();
  receive();
  ASSERT_TRUE(WaitCompletions(3));
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    SqvDMAInfo h = blocks[i]->Header();
    EXPECT_EQ(333u, h.udwAudioSize);
    EXPECT_EQ(12'500u, h.udwVideoSize);
    EXPECT_EQ(10'000u * (i + 1), h.udwLeftPeak);
    const uint8_t* d = blocks[i]->Data();
    EXPECT_EQ(0x0B, d[192]);
    EXPECT_EQ(0x77, d[193]);
    EXPECT_EQ(0x40, d[198]);
    const uint8_t* picture = d + h.PictureOffset();
    uint32_t words[5];
    std::memcpy(words, picture, sizeof words);
    EXPECT_EQ(i - 1, picture[0]);                        // the picture counter
    EXPECT_EQ(i == 1 ? 2u : 0u, words[1]);               // bit 1 at counter 0
    EXPECT_EQ(1u << 18, words[2]);
    EXPECT_EQ(12'500u, words[4]);
  }

  ASSERT_EQ(0, board->Action(qvmanSTOP));
  receive();
  receive();
  ASSERT_TRUE(WaitCompletions(4));
  EXPECT_EQ(0x21, blocks[3]->Data()[4]);
  (void)sys::SleepEx(50, true);  // many periods: the board is idle after its stop block
  EXPECT_EQ(4u, g_completed.size());
}

TEST_F(DummyBoardTest, CancelDropsQueuedReadsAndTheirCompletions) {
  auto board = FastBoard();
  TestBlock a, b, c;
  ASSERT_EQ(0, board->Receive(&a.block, a.block.Control()));
  ASSERT_EQ(0, board->Receive(&b.block, b.block.Control()));
  ASSERT_EQ(0, board->IOCancel());
  ASSERT_EQ(0, board->Action(qvmanSTART));
  (void)sys::SleepEx(30, true);
  EXPECT_TRUE(g_completed.empty());

  // A completion already queued to this thread but not run is dropped too.
  ASSERT_EQ(0, board->Receive(&c.block, c.block.Control()));
  ASSERT_TRUE(WaitQueued(1));
  ASSERT_EQ(0, board->IOCancel());
  EXPECT_EQ(0u, sys::PendingCompletions());
  (void)sys::SleepEx(30, true);
  EXPECT_TRUE(g_completed.empty());

  // Reads issued after the cancel complete as usual.
  ASSERT_EQ(0, board->Receive(&a.block, a.block.Control()));
  ASSERT_EQ(0, board->Action(qvmanSTART));
  ASSERT_TRUE(WaitCompletions(1));
  EXPECT_EQ(a.block.Control(), g_completed[0]);
}

TEST_F(DummyBoardTest, OversizedBlocksAreCutAndBodiesZeroed) {
  struct Case {
    const char* name;
    uint32_t blockSize, bitRate;
    bool cut;
  };
  const Case kCases[] = {
      {"video larger than the block", 4096, 6'000'000, true},
      {"picture byte count above 16 bits", 128 * 1024, 15'000'000, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    g_completed.clear();
    auto board = FastBoard();
    SqvEncParam param{};
    param.pcmParam.fuwQuantization = 1;
    param.pcmParam.fuwChannelConfig = 2;
    param.videoParam.udwBitRate = c.bitRate;
    JobDescriptor job{};
    job.fuwOutFormat = kQvOutVideoES | kQvOutLPCM;
    ASSERT_EQ(0, board->PutParam(&param, 0, &job));
    TestBlock block(c.blockSize);
    std::memset(block.Data(), 0xAA, c.blockSize);
    ASSERT_EQ(0, board->Receive(&block.block, block.block.Control()));
    ASSERT_EQ(0, board->Action(qvmanSTART));
    ASSERT_TRUE(WaitCompletions(1));
    SqvDMAInfo h = block.Header();
    EXPECT_EQ(0, block.block.CheckSizes());
    EXPECT_EQ(c.cut, h.udwVideoSize < c.bitRate / 8 / 20);
    const uint8_t* d = block.Data();
    uint32_t words[5];
    std::memcpy(words, d + h.PictureOffset(), sizeof words);
    EXPECT_EQ(h.udwVideoSize, words[4]);
    // Everything the sizes claim is zero but the marks in the audio data and the picture header.
    size_t dirty = 0;
    for (uint64_t i = 199; i < h.PictureOffset(); ++i) dirty += d[i] != 0;
    EXPECT_EQ(0u, dirty);
  }
}

// The AC-3 sync word and mode byte are written into the audio data only: a block without audio keeps the start of
// its video data as the parameters made it (zero here).
TEST_F(DummyBoardTest, AudioMarksOnlyInsideTheAudioData) {
  struct Case {
    const char* name;
    uint16_t format;
    uint32_t audio;
    std::vector<uint8_t> start;  // bytes 192 to 198 of the block
  } const kCases[] = {
      {"AC-3 and video", kQvOutVideoES | kQvOutAC3, 333, {0x0B, 0x77, 0, 0, 0, 0, 0x40}},
      {"video only", kQvOutVideoES, 0, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    g_completed.clear();
    auto board = FastBoard();
    SqvEncParam param{};
    param.ac3Param.fuwBitRate = 5;
    param.videoParam.udwBitRate = 2'000'000;
    JobDescriptor job{};
    job.fuwOutFormat = c.format;
    ASSERT_EQ(0, board->PutParam(&param, 0, &job));
    TestBlock block;
    std::memset(block.Data(), 0xAA, 64 * 1024);
    ASSERT_EQ(0, board->Receive(&block.block, block.block.Control()));
    ASSERT_EQ(0, board->Action(qvmanSTART));
    ASSERT_TRUE(WaitCompletions(1));
    EXPECT_EQ(c.audio, block.Header().udwAudioSize);
    EXPECT_EQ(12'500u, block.Header().udwVideoSize);
    EXPECT_EQ(c.start, std::vector<uint8_t>(block.Data() + 192, block.Data() + 199));
  }
}

/// The simulated board with every trace of the process logger caught.
class TracedDummyBoardTest : public DummyBoardTest {
 protected:
  TracedDummyBoardTest() : DummyBoardTest("print all") {}
};

// A stop while no read waits is not lost: the board stays on stop through the periods without a read and gives its
// stop block to the first read that comes, then goes idle.
TEST_F(TracedDummyBoardTest, StopWaitsForARead) {
  auto board = FastBoard();
  ASSERT_EQ(0, board->Action(qvmanSTOP));
  ClearLog();
  auto wakeups = [this] {
    const std::string log = Log();
    size_t n = 0;
    for (size_t p = log.find("Board Th Wakeup\n"); p != std::string::npos; p = log.find("Board Th Wakeup\n", p + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(qv::test::WaitUntil([&] { return wakeups() >= 3; })) << "periods pass with no read waiting";
  TestBlock stop, after;
  ASSERT_EQ(0, board->Receive(&stop.block, stop.block.Control()));
  ASSERT_TRUE(WaitCompletions(1));
  EXPECT_EQ(0x21, stop.Data()[4]);
  ASSERT_EQ(0, board->Receive(&after.block, after.block.Control()));
  ClearLog();
  ASSERT_TRUE(qv::test::WaitUntil([&] { return wakeups() >= 3; }));
  EXPECT_EQ(0u, sys::PendingCompletions()) << "one stop block only";
  EXPECT_EQ(1u, g_completed.size());
}

}  // namespace
