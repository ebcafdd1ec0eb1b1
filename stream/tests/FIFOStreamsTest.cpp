// The FIFO streams: reads gathered across encode blocks without copying, the retry point of an incomplete read,
// the end flags, the video start skip, the picture-header and rest-of-block reads, Unread, and the raw audio walk.
#include "stream/fifo/CAudioFIFOStream.h"
#include "stream/fifo/CAudioRawFIFOStream.h"
#include "stream/fifo/CVideoFIFOStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "stream/areas/CFIFOArea.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/LoggedTest.h"

namespace {

using qv::test::Bytes;
using qv::test::LoggedTest;

constexpr uint32_t kBlockSize = 16384;
constexpr uint32_t kPicture = SqvDMAInfo::kPictureHeaderSize;
constexpr uint32_t kEOA = SqvDMAInfo::kEndOfAudio;
constexpr uint32_t kEOV = SqvDMAInfo::kEndOfVideo;

/// Bytes that do not repeat with any short period, so a shifted or reordered read cannot match by accident.
uint8_t SourceByte(uint32_t medium, uint64_t k) {
  uint64_t x = (k + 1) * 0x9E3779B97F4A7C15ull + medium * 0xD1B54A32D192ED03ull;
  x ^= x >> 29;
  return static_cast<uint8_t>(x >> 7);
}

/// What the board puts into one encode block.
struct BlockSpec {
  std::vector<uint8_t> audio;  // the stream's audio bytes
  uint32_t stuffing = 0;       // stuffing behind them (flagged when not 0)
  std::vector<uint8_t> video;
  std::vector<uint8_t> pictures;  // whole 32-byte headers
  uint32_t flags = 0;             // kEOA, kEOV
};

/// The board and the receive thread's completion routine, run in the test's thread: reads are posted in FIFO order
/// and completed in the order they were posted.
class Board {
 public:
  Board() {
    EXPECT_EQ(0, fifo.Open(8, 64, kBlockSize, nullptr, nullptr));
    fifo.SetIoCancel([] { return 0; });  // the reads still posted are simply dropped
  }

  /// Fills the oldest posted read and completes it; returns the block.
  CEncodeBlock* Fill(const BlockSpec& s) {
    Post();
    if (m_posted.empty()) {
      ADD_FAILURE() << "no block for the board";
      return nullptr;
    }
    CEncodeBlock* block = m_posted.front();
    m_posted.pop_front();
    uint32_t size = 0;
    uint8_t* dma = nullptr;
    EXPECT_EQ(0, block->GetDMAArea(&size, &dma));
    SqvDMAInfo info{};
    info.udwFlags = s.flags | (s.stuffing ? SqvDMAInfo::kAudioStuffing : 0);
    const uint32_t field = static_cast<uint32_t>(s.audio.size()) + s.stuffing;
    info.udwAudioSize = (s.stuffing << 16) | field;
    info.udwVideoSize = static_cast<uint32_t>(s.video.size());
    info.udwPictureCount = static_cast<uint32_t>(s.pictures.size() / kPicture);
    std::memcpy(dma, &info, sizeof info);
    std::copy(s.audio.begin(), s.audio.end(), dma + SqvDMAInfo::kSize);
    std::fill_n(dma + SqvDMAInfo::kSize + s.audio.size(), s.stuffing, uint8_t{0xEE});
    std::copy(s.video.begin(), s.video.end(), dma + info.VideoOffset());
    std::copy(s.pictures.begin(), s.pictures.end(), dma + info.PictureOffset());

    uint32_t started = 0, empty = 0;
    fifo.GetStartFlag(&started);
    EXPECT_EQ(0, block->IsEmpty(&empty));
    if (!started && empty) {
      EXPECT_EQ(0, fifo.FreeBlock(block));  // standby: nothing yet
      return block;
    }
    if (!started) {
      fifo.SetStartDMA(block);
      fifo.SetStartFlag(1);
    }
    EXPECT_EQ(0, fifo.AddBlock(block));
    if (s.flags & kEOA) fifo.SetEndType(EFIFO_AUDIO);
    if (s.flags & kEOV) fifo.SetEndType(EFIFO_VIDEO);
    return block;
  }

  CEncodeFIFO fifo;

 private:
  // Keeps a few reads posted, as the receive thread does.
  void Post() {
    while (m_posted.size() < 4) {
      CEncodeBlock* block = nullptr;
      EncodeBlockControl* control = nullptr;
      ASSERT_EQ(0, fifo.GetBlock(&block, &control));
      if (!block) return;
      m_posted.push_back(block);
    }
  }

  std::deque<CEncodeBlock*> m_posted;
};

/// One read's outputs; the area's bytes are taken and the area deleted (which dismisses them).
struct ReadResult {
  int32_t status = 0;
  bool hasArea = false;
  std::vector<uint8_t> bytes;
  uint32_t read = 0;
  uint32_t end = 0;
};

ReadResult ReadAndRelease(CStream& stream, uint32_t size) {
  ReadResult r;
  CPluralArea* area = reinterpret_cast<CPluralArea*>(0x1);
  r.status = stream.Read(&area, size, &r.read, &r.end);
  if (area) {
    r.hasArea = true;
    r.bytes = Bytes(*area);
    delete area;
  }
  return r;
}

// ---- the end-flag, retry and special-size cases ------------------------------------------------------------------

/// A block layout by sizes; the bytes are numbered per medium across the blocks.
struct Shape {
  uint32_t audio = 0;
  uint32_t video = 0;
  uint32_t pictures = 0;
  uint32_t flags = 0;
  uint32_t stuffing = 0;
};

struct Step {
  enum Op { kFill, kRead, kEndAll, kDismissed } op;
  uint32_t arg = 0;    // kFill, kDismissed: block index; kRead: size
  int64_t from = -1;   // kRead: first source byte of the area, -1 for no area
  uint32_t len = 0;
  uint32_t end = 0;
};

struct FifoCase {
  const char* name;
  uint32_t medium;  // which stream reads: audio, video or picture headers
  std::vector<Shape> blocks;
  std::vector<Step> steps;
};

Step Fill(uint32_t i) { return {Step::kFill, i}; }
Step Read(uint32_t size, int64_t from, uint32_t len, uint32_t end = 0) { return {Step::kRead, size, from, len, end}; }
Step Nothing(uint32_t size, uint32_t end = 0) { return {Step::kRead, size, -1, 0, end}; }
Step EndAll() { return {Step::kEndAll}; }
Step Dismissed(uint32_t i) { return {Step::kDismissed, i}; }

constexpr uint32_t kPictureRead = kVideoReadPictureHeader;

const FifoCase kFifoCases[] = {
    {"audio short of the request retries from the same byte", EFIFO_AUDIO, {{1000}, {500}, {800}},
     {Fill(0), Fill(1), Nothing(2000), Fill(2), Read(2000, 0, 2000)}},
    {"audio within one block", EFIFO_AUDIO, {{1000}, {500}}, {Fill(0), Read(300, 0, 300), Read(300, 300, 300)}},
    {"audio stuffing is not delivered", EFIFO_AUDIO, {{100, 0, 0, 0, 4}, {100, 0, 0, 0, 2}},
     {Fill(0), Fill(1), Read(200, 0, 200)}},
    {"a block without audio is passed over and dismissed in the middle of a read", EFIFO_AUDIO,
     {{700}, {0, 100}, {700}}, {Fill(0), Nothing(1000), Fill(1), Fill(2), Read(1000, 0, 1000), Dismissed(1)}},
    {"the end flag gives a shorter read, then nothing", EFIFO_AUDIO, {{1000}, {300, 0, 0, kEOA}},
     {Fill(0), Fill(1), Read(1000, 0, 1000), Read(500, 1000, 300, 1), Nothing(500, 1)}},
    {"the end flag counts once its last byte is read", EFIFO_AUDIO, {{600, 0, 0, kEOA}},
     {Fill(0), Read(400, 0, 400), Read(400, 400, 200, 1), Nothing(1, 1)}},
    {"an end block without audio ends the stream", EFIFO_AUDIO, {{500}, {0, 10, 0, kEOA}},
     {Fill(0), Fill(1), Read(800, 0, 500, 1)}},
    {"the encode ends before the first block", EFIFO_AUDIO, {}, {Nothing(100), EndAll(), Nothing(100, 1)}},
    {"the encode ends while waiting for audio", EFIFO_AUDIO, {{0, 500}},
     {Fill(0), Nothing(100), EndAll(), Nothing(100, 1)}},
    {"a size of 0 reads nothing", EFIFO_AUDIO, {{500}}, {Fill(0), Nothing(0), Read(100, 0, 100)}},
    {"a negative size reads nothing", EFIFO_AUDIO, {{500}}, {Fill(0), Nothing(0x80000000u), Read(100, 0, 100)}},
    {"the first video block of 1000 starts at byte 256", EFIFO_VIDEO, {{0, 1000}},
     {Fill(0), Read(100, 256, 100), Nothing(1000), Read(644, 356, 644), Nothing(1)}},
    {"the start skip is counted across small blocks", EFIFO_VIDEO, {{0, 100}, {0, 100}, {0, 100}, {0, 1000}},
     {Fill(0), Fill(1), Nothing(10), Fill(2), Read(30, 256, 30), Fill(3), Read(200, 286, 200)}},
    {"blocks wholly skipped are dismissed", EFIFO_VIDEO, {{5, 100}, {5, 156}, {5, 500}},
     {Fill(0), Fill(1), Fill(2), Read(10, 256, 10), Dismissed(0), Dismissed(1)}},
    {"the rest of the block at offset 100 of 5000 bytes", EFIFO_VIDEO, {{0, 256}, {0, 5000}, {0, 300}},
     {Fill(0), Fill(1), Fill(2), Read(100, 256, 100), Read(kVideoReadRestOfBlock, 356, 4900),
      Read(kVideoReadRestOfBlock, 5256, 300)}},
    {"the rest of the block waits for a block", EFIFO_VIDEO, {{0, 300}, {0, 700}},
     {Fill(0), Read(44, 256, 44), Nothing(kVideoReadRestOfBlock), Fill(1), Read(kVideoReadRestOfBlock, 300, 700)}},
    {"video end flag", EFIFO_VIDEO, {{0, 400, 0, kEOV}},
     {Fill(0), Read(100, 256, 100), Read(100, 356, 44, 1), Nothing(100, 1)}},
    {"video shorter than the skip ends with nothing", EFIFO_VIDEO, {{0, 200, 0, kEOV}}, {Fill(0), Nothing(10, 1)}},
    {"video short of the request retries", EFIFO_VIDEO, {{0, 600}, {0, 600}},
     {Fill(0), Nothing(500), Fill(1), Read(500, 256, 500)}},
    {"picture headers one at a time after the video", EFIFO_PICTURE, {{0, 45, 2}, {0, 10, 1, kEOV}},
     {Fill(0), Fill(1), Read(kPictureRead, 0, 32), Read(kPictureRead, 32, 32), Read(kPictureRead, 64, 32, 1),
      Nothing(kPictureRead, 1)}},
    {"a picture read waits for the next block", EFIFO_PICTURE, {{0, 10, 1}, {0, 0, 0}, {0, 7, 1}},
     {Fill(0), Read(kPictureRead, 0, 32), Nothing(kPictureRead), Fill(1), Nothing(kPictureRead), Fill(2),
      Read(kPictureRead, 32, 32)}},
};

/// Sources and blocks of a case.
struct Built {
  std::vector<BlockSpec> specs;
  std::vector<uint8_t> audio, video, pictures;
};

Built Build(const std::vector<Shape>& shapes) {
  Built b;
  for (const Shape& sh : shapes) {
    BlockSpec s;
    for (uint32_t i = 0; i < sh.audio; ++i) s.audio.push_back(SourceByte(EFIFO_AUDIO, b.audio.size() + i));
    for (uint32_t i = 0; i < sh.video; ++i) s.video.push_back(SourceByte(EFIFO_VIDEO, b.video.size() + i));
    for (uint32_t i = 0; i < sh.pictures * kPicture; ++i)
      s.pictures.push_back(SourceByte(EFIFO_PICTURE, b.pictures.size() + i));
    s.stuffing = sh.stuffing;
    s.flags = sh.flags;
    b.audio.insert(b.audio.end(), s.audio.begin(), s.audio.end());
    b.video.insert(b.video.end(), s.video.begin(), s.video.end());
    b.pictures.insert(b.pictures.end(), s.pictures.begin(), s.pictures.end());
    b.specs.push_back(std::move(s));
  }
  return b;
}

class FIFOStreamsTest : public LoggedTest {};

TEST_F(FIFOStreamsTest, EndFlagRetryAndSpecialSizeCases) {
  for (const FifoCase& c : kFifoCases) {
    SCOPED_TRACE(c.name);
    Board board;
    Built built = Build(c.blocks);
    CAudioFIFOStream audio;
    CVideoFIFOStream video;
    ASSERT_EQ(0, audio.Open(&board.fifo));
    ASSERT_EQ(0, video.Open(&board.fifo));
    CStream& stream = c.medium == EFIFO_AUDIO ? static_cast<CStream&>(audio) : video;
    const std::vector<uint8_t>& source =
        c.medium == EFIFO_AUDIO ? built.audio : c.medium == EFIFO_VIDEO ? built.video : built.pictures;
    std::vector<CEncodeBlock*> filled;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (s.op) {
        case Step::kFill:
          filled.push_back(board.Fill(built.specs[s.arg]));
          break;
        case Step::kEndAll:
          board.fifo.SetEndType(EFIFO_AUDIO | EFIFO_VIDEO);
          break;
        case Step::kDismissed: {
          const EncodeBlockControl* control = filled[s.arg]->Control();
          const uint32_t dismissed = c.medium == EFIFO_AUDIO ? control->udwAudioDismissed : control->udwVideoDismissed;
          EXPECT_TRUE(dismissed == 1 || control->uwState == kEncodeBlockFree);
          break;
        }
        case Step::kRead: {
          ReadResult r = ReadAndRelease(stream, s.arg);
          EXPECT_EQ(0, r.status);
          EXPECT_EQ(s.end, r.end);
          if (s.from < 0) {
            EXPECT_FALSE(r.hasArea);
            EXPECT_EQ(0u, r.read);
            break;
          }
          ASSERT_TRUE(r.hasArea);
          EXPECT_EQ(s.len, r.read);
          ASSERT_LE(s.from + s.len, source.size());
          EXPECT_EQ(std::vector<uint8_t>(source.begin() + s.from, source.begin() + s.from + s.len), r.bytes);
          break;
        }
      }
    }
  }
}

TEST_F(FIFOStreamsTest, ReadsPointIntoTheBlocksAndDeletingReleasesThem) {
  Board board;
  Built built = Build({{300, 300}, {300, 300}, {300, 300}});
  std::vector<CEncodeBlock*> blocks;
  for (const BlockSpec& s : built.specs) blocks.push_back(board.Fill(s));
  CAudioFIFOStream audio;
  ASSERT_EQ(0, audio.Open(&board.fifo));
  CPluralArea* area = nullptr;
  uint32_t read = 0, end = 0;
  ASSERT_EQ(0, audio.Read(&area, 700, &read, &end));
  ASSERT_NE(nullptr, area);
  auto* fa = dynamic_cast<CFIFOArea*>(area);
  ASSERT_NE(nullptr, fa);
  uint32_t count = 0;
  ASSERT_EQ(0, fa->Register(&count));
  ASSERT_EQ(3u, count);
  const uint32_t expected[] = {300, 300, 100};
  for (uint32_t i = 0; i < count; ++i) {
    CEncodeBlock* block = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0, blockSize = 0, blockEnd = 0;
    uint8_t* blockData = nullptr;
    ASSERT_EQ(0, fa->Index(i, &block, &data, &size));
    ASSERT_EQ(0, blocks[i]->GetAudioArea(&blockSize, &blockData, &blockEnd));
    EXPECT_EQ(blocks[i], block);
    EXPECT_EQ(blockData, data);  // no copy: the piece is the block's own audio
    EXPECT_EQ(expected[i], size);
  }
  delete area;
  // The two blocks read to their end are dismissed for audio; the third is not.
  EXPECT_EQ(1u, blocks[0]->Control()->udwAudioDismissed);
  EXPECT_EQ(1u, blocks[1]->Control()->udwAudioDismissed);
  EXPECT_EQ(0u, blocks[2]->Control()->udwAudioDismissed);
}

// A reader that used up the last block rests on it; once its piece is dismissed the block is recycled and may be
// handed to the board again, and the reader must still go on with the block filled right after it.
TEST_F(FIFOStreamsTest, AReaderRestingOnARecycledBlockGoesOnWithTheNextFilled) {
  CEncodeFIFO fifo;
  ASSERT_EQ(0, fifo.Open(2, 2, kBlockSize, nullptr, nullptr));  // no growth: recycled blocks come back at once
  fifo.SetIoCancel([] { return 0; });
  fifo.SetReadStatus(EFIFO_AUDIO);
  uint64_t k = 0;
  std::vector<uint8_t> source;
  auto fill = [&](uint32_t bytes) {
    CEncodeBlock* block = nullptr;
    EncodeBlockControl* control = nullptr;
    EXPECT_EQ(0, fifo.GetBlock(&block, &control));
    if (!block) return static_cast<CEncodeBlock*>(nullptr);
    uint32_t size = 0;
    uint8_t* dma = nullptr;
    EXPECT_EQ(0, block->GetDMAArea(&size, &dma));
    SqvDMAInfo info{};
    info.udwAudioSize = bytes;
    std::memcpy(dma, &info, sizeof info);
    for (uint32_t i = 0; i < bytes; ++i, ++k) source.push_back(dma[SqvDMAInfo::kSize + i] = SourceByte(1, k));
    uint32_t started = 0;
    fifo.GetStartFlag(&started);
    if (!started) {
      fifo.SetStartDMA(block);
      fifo.SetStartFlag(1);
    }
    EXPECT_EQ(0, fifo.AddBlock(block));
    return block;
  };
  CAudioFIFOStream audio;
  ASSERT_EQ(0, audio.Open(&fifo));
  CEncodeBlock* first = fill(300);
  ReadResult r = ReadAndRelease(audio, 300);  // used up and dismissed: the first block is free again
  ASSERT_EQ(300u, r.read);
  std::vector<uint8_t> got = r.bytes;
  (void)fill(200);
  EXPECT_EQ(first, fill(100)) << "the recycled block is the board's again";
  r = ReadAndRelease(audio, 300);
  EXPECT_EQ(300u, r.read);
  got.insert(got.end(), r.bytes.begin(), r.bytes.end());
  EXPECT_EQ(source, got);
}

TEST_F(FIFOStreamsTest, UnreadKeepsThePrefixAndRewindsThePosition) {
  // Blocks of 300: after a first read of 100 bytes, a read of 500 takes the 200 left in the first block and all of
  // the second, so the kept sizes fall before, on and after the border between its pieces.
  const uint32_t kKeeps[] = {0, 1, 150, 200, 250, 499, 500};
  for (uint32_t keep : kKeeps) {
    SCOPED_TRACE("keep " + std::to_string(keep));
    Board board;
    Built built = Build({{300}, {300}, {300}});
    for (const BlockSpec& s : built.specs) (void)board.Fill(s);
    CAudioFIFOStream audio;
    ASSERT_EQ(0, audio.Open(&board.fifo));
    ASSERT_EQ(100u, ReadAndRelease(audio, 100).read);
    CPluralArea* area = nullptr;
    uint32_t read = 0, end = 0;
    ASSERT_EQ(0, audio.Read(&area, 500, &read, &end));
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(0, audio.Unread(area, keep));
    EXPECT_EQ(std::vector<uint8_t>(built.audio.begin() + 100, built.audio.begin() + 100 + keep), Bytes(*area));
    delete area;
    ReadResult next = ReadAndRelease(audio, 50);
    EXPECT_EQ(std::vector<uint8_t>(built.audio.begin() + 100 + keep, built.audio.begin() + 150 + keep), next.bytes);
  }
}

TEST_F(FIFOStreamsTest, UnreadRefusals) {
  Board board;
  Built built = Build({{300}});
  (void)board.Fill(built.specs[0]);
  CAudioFIFOStream audio;
  EXPECT_EQ(kErrAudioFIFOUnreadNotInit, audio.Unread(nullptr, 0));
  EXPECT_TRUE(Logged("# Error: -32421 : Not Initialized m_pFIFO! (CAudioFIFOStream::Unread)\n"));
  ASSERT_EQ(0, audio.Open(&board.fifo));
  CPluralArea* area = nullptr;
  uint32_t read = 0, end = 0;
  ASSERT_EQ(0, audio.Read(&area, 100, &read, &end));
  qv::test::VectorArea other(std::vector<std::vector<uint8_t>>{{1, 2}});
  EXPECT_EQ(kErrAudioFIFOUnreadArea, audio.Unread(&other, 0));
  EXPECT_TRUE(Logged("# Error: -32422 : Illegal unread area (CAudioFIFOStream::Unread)\n"));
  EXPECT_EQ(kErrAudioFIFOUnreadSize, audio.Unread(area, 101));
  EXPECT_TRUE(Logged("# Error: -32423 : Size Error! (CAudioFIFOStream::Unread)\n"));
  EXPECT_EQ(0, audio.Unread(area, 100));  // the whole area: nothing changes
  delete area;
  EXPECT_EQ(std::vector<uint8_t>(built.audio.begin() + 100, built.audio.begin() + 150),
            ReadAndRelease(audio, 50).bytes);

  CVideoFIFOStream video;
  EXPECT_EQ(kErrVideoFIFOUnreadNotInit, video.Unread(nullptr, 0));
  ASSERT_EQ(0, video.Open(&board.fifo));
  ClearLog();
  EXPECT_EQ(kErrVideoFIFOUnread, video.Unread(nullptr, 0));
  EXPECT_EQ("! Warning : Cannot use this Method! (CVideoFIFOStream::Unread)\n", Log());
}

TEST_F(FIFOStreamsTest, RefusedOperations) {
  struct Op {
    const char* name;
    std::function<int32_t(CStream&, uint32_t*)> call;
    bool zeroesOutput;
    int32_t audioOpen, audioClosed, videoOpen, videoClosed;
  };
  const Op kOps[] = {
      {"Write", [](CStream& s, uint32_t*) { return s.Write(nullptr, 0); }, false, -31427, -32424, -31421, -32435},
      {"Seek", [](CStream& s, uint32_t* w) { return s.Seek(kStreamSeekBegin, w); }, false, -31428, -32425, -31422,
       -32436},
      {"Tell", [](CStream& s, uint32_t* w) { return s.Tell(w); }, true, -31429, -32426, -31423, -32437},
      {"SetEndOfFile", [](CStream& s, uint32_t*) { return s.SetEndOfFile(); }, false, -31430, -32427, -31424, -32438},
      {"Flush", [](CStream& s, uint32_t*) { return s.Flush(); }, false, -31431, -32428, -31425, -32439},
      {"GetStreamSize", [](CStream& s, uint32_t* w) { return s.GetStreamSize(w); }, true, -31432, -32429, -31426,
       -32440},
      {"Read",
       [](CStream& s, uint32_t*) {
         CPluralArea* area = nullptr;
         uint32_t read = 7, end = 7;
         return s.Read(&area, 10, &read, &end);
       },
       false, 0, -32420, 0, -32430},
  };
  Board board;
  CEncodeFIFO& fifo = board.fifo;
  CRawFIFO raw;
  ASSERT_EQ(0, raw.Open(4, 64, 48000, 1152, 0, 0, 299700));
  CAudioFIFOStream audio;
  CVideoFIFOStream video;
  CAudioRawFIFOStream rawAudio;
  struct Subject {
    const char* cls;
    CStream* stream;
    std::function<void()> open;
    bool isVideo;
  };
  const Subject kSubjects[] = {
      {"CAudioFIFOStream", &audio, [&] { (void)audio.Open(&fifo); }, false},
      {"CVideoFIFOStream", &video, [&] { (void)video.Open(&fifo); }, true},
      {"CAudioRawFIFOStream", &rawAudio, [&] { (void)rawAudio.Open(&raw); }, false},
  };
  for (const Subject& subject : kSubjects) {
    for (const Op& op : kOps) {
      SCOPED_TRACE(std::string(subject.cls) + "::" + op.name);
      uint32_t words[2] = {5, 6};
      ClearLog();
      (void)subject.stream->Close();
      const int32_t closed = subject.isVideo ? op.videoClosed : op.audioClosed;
      EXPECT_EQ(closed, op.call(*subject.stream, words));
      EXPECT_EQ("# Error: " + std::to_string(closed) + " : Not Initialized m_pFIFO! (" + subject.cls + "::" +
                    op.name + ")\n",
                Log());
      if (op.zeroesOutput) {
        EXPECT_EQ(0u, words[0] | words[1]);
      }
      if (std::string(op.name) == "Read") continue;  // an open read is not refused
      subject.open();
      words[0] = 5;
      words[1] = 6;
      ClearLog();
      EXPECT_EQ(subject.isVideo ? op.videoOpen : op.audioOpen, op.call(*subject.stream, words));
      EXPECT_EQ("", Log());
      if (op.zeroesOutput) {
        EXPECT_EQ(0u, words[0] | words[1]);
      }
    }
  }
}

TEST_F(FIFOStreamsTest, CloseStartsTheVideoSkipAgain) {
  Board board;
  Built built = Build({{0, 300}, {0, 600}});
  (void)board.Fill(built.specs[0]);
  CVideoFIFOStream video;
  ASSERT_EQ(0, video.Open(&board.fifo));
  EXPECT_EQ(kVideoStartSkip, video.SkipPending());
  EXPECT_EQ(std::vector<uint8_t>(built.video.begin() + 256, built.video.begin() + 266),
            ReadAndRelease(video, 10).bytes);
  EXPECT_EQ(0u, video.SkipPending());
  ASSERT_EQ(0, video.Open(&board.fifo));  // reopening keeps what was skipped
  EXPECT_EQ(0u, video.SkipPending());
  EXPECT_EQ(0, video.Close());
  EXPECT_EQ(kVideoStartSkip, video.SkipPending());
}

// ---- the property: any read sizes over any block layout give back the source -------------------------------------

struct Consumer {
  CStream* stream;
  std::function<uint32_t()> size;
  std::vector<uint8_t> got;
  bool ended = false;
};

/// Random layouts: standby blocks, blocks with and without each medium, small video blocks at the start, stuffing,
/// and the end flags of audio and video in the last blocks (nothing of a medium after its end).
std::vector<BlockSpec> RandomLayout(std::mt19937& rng, Built& sources) {
  auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
  std::vector<Shape> shapes;
  const uint32_t blocks = pick(1, 24);
  const uint32_t audioEnd = blocks - 1 - pick(0, std::min<uint32_t>(2, blocks - 1));
  const uint32_t videoEnd = blocks - 1 - pick(0, std::min<uint32_t>(2, blocks - 1));
  for (uint32_t i = 0; i < blocks; ++i) {
    Shape s;
    const uint32_t kind = pick(0, 9);
    s.audio = kind == 0 ? 0 : kind == 1 ? pick(1, 4) : pick(1, 900);
    s.stuffing = pick(0, 3) == 0 ? pick(1, 6) : 0;
    s.video = kind == 2 ? 0 : (i < 3 && pick(0, 1)) ? pick(1, 200) : pick(0, 1500);
    s.pictures = pick(0, 3);
    if (i > audioEnd) s.audio = s.stuffing = 0;
    if (i > videoEnd) s.video = s.pictures = 0;
    if (i == audioEnd) s.flags |= kEOA;
    if (i == videoEnd) s.flags |= kEOV;
    shapes.push_back(s);
  }
  sources = Build(shapes);
  std::vector<BlockSpec> specs(pick(0, 2));  // standby blocks before the data
  for (auto& s : sources.specs) specs.push_back(s);
  return specs;
}

TEST(FIFOStreamsPropertyTest, AnyReadSizesOverAnyLayoutReproduceTheSource) {
  qv::test::TempRoot root;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    Built sources;
    std::vector<BlockSpec> specs = RandomLayout(rng, sources);
    Board board;
    CAudioFIFOStream audio;
    CVideoFIFOStream video;
    CVideoFIFOStream pictures;  // the picture position of a second video stream
    ASSERT_EQ(0, audio.Open(&board.fifo));
    ASSERT_EQ(0, video.Open(&board.fifo));
    ASSERT_EQ(0, pictures.Open(&board.fifo));
    Consumer consumers[] = {
        {&audio, [&] { return pick(1, 1200); }, {}},
        {&video, [&] { return pick(0, 4) == 0 ? kVideoReadRestOfBlock : pick(1, 1600); }, {}},
        {&pictures, [] { return kVideoReadPictureHeader; }, {}},
    };
    size_t nextBlock = 0;
    for (int round = 0; round < 1000; ++round) {
      bool progress = false;
      for (size_t k = 0; k < 3; ++k) {
        Consumer& c = consumers[k];
        while (!c.ended) {
          CPluralArea* area = nullptr;
          uint32_t read = 0, end = 0;
          ASSERT_EQ(0, c.stream->Read(&area, c.size(), &read, &end));
          if (area && k == 0 && pick(0, 3) == 0) {
            // Give some of it back: the next read must return it again.
            uint32_t keep = pick(0, read);
            ASSERT_EQ(0, c.stream->Unread(area, keep));
            read = keep;
            end = 0;
          }
          if (area) {
            std::vector<uint8_t> bytes = Bytes(*area);
            ASSERT_EQ(read, bytes.size());
            c.got.insert(c.got.end(), bytes.begin(), bytes.end());
            delete area;
            progress = true;
          }
          if (end) c.ended = true;
          if (!area) break;
        }
      }
      if (consumers[0].ended && consumers[1].ended && consumers[2].ended) break;
      if (nextBlock < specs.size()) {
        (void)board.Fill(specs[nextBlock++]);
      } else {
        ASSERT_TRUE(progress) << "the readers wait although every block has arrived";
      }
    }
    ASSERT_TRUE(consumers[0].ended && consumers[1].ended && consumers[2].ended);
    EXPECT_EQ(sources.audio, consumers[0].got);
    std::vector<uint8_t> video256(sources.video.begin() + std::min<size_t>(256, sources.video.size()),
                                  sources.video.end());
    EXPECT_EQ(video256, consumers[1].got);
    EXPECT_EQ(sources.pictures, consumers[2].got);
    // Every block read to its end was dismissed by all three readers: only the end blocks stay filled.
    EXPECT_LE(board.fifo.FilledCount(), 2);
  }
}

// ---- the raw audio stream ------------------------------------------------------------------------------------------

class RawAudioStreamTest : public LoggedTest {
 protected:
  static constexpr uint32_t kRawBlock = 100;
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_EQ(0, m_fifo.Open(4, kRawBlock, 48000, 1152, 0, 0, 299700));  // audio only
    ASSERT_EQ(0, m_stream.Open(&m_fifo));
  }
  /// Queues the next raw block of the source; false when none is free.
  bool Add() {
    CRawBlock* block = nullptr;
    EXPECT_EQ(0, m_fifo.NewAudioBlock(&block));
    if (!block) return false;
    uint32_t size = 0;
    uint8_t* buffer = nullptr;
    EXPECT_EQ(0, block->GetArea(&size, &buffer));
    for (uint32_t i = 0; i < size; ++i) buffer[i] = SourceByte(1, m_source.size() + i);
    m_source.insert(m_source.end(), buffer, buffer + size);
    uint16_t request = 0;
    EXPECT_EQ(0, m_fifo.AddAudioBlock(block, &request));
    return true;
  }
  void End() {
    uint16_t request = 0;
    ASSERT_EQ(0, m_fifo.AddAudioBlock(nullptr, &request));
  }
  std::vector<uint8_t> Source(size_t from, size_t len) const {
    return std::vector<uint8_t>(m_source.begin() + from, m_source.begin() + from + len);
  }

  CRawFIFO m_fifo;
  CAudioRawFIFOStream m_stream;
  std::vector<uint8_t> m_source;
};

TEST_F(RawAudioStreamTest, RetryEndAndUnreadCases) {
  EXPECT_FALSE(ReadAndRelease(m_stream, 10).hasArea);  // nothing queued yet
  ASSERT_TRUE(Add());
  ReadResult r = ReadAndRelease(m_stream, 150);  // one block of 100: retry
  EXPECT_FALSE(r.hasArea);
  EXPECT_EQ(0u, r.end);
  ASSERT_TRUE(Add());
  r = ReadAndRelease(m_stream, 150);
  EXPECT_EQ(Source(0, 150), r.bytes);
  r = ReadAndRelease(m_stream, 50);  // exactly the rest of the second block
  EXPECT_EQ(Source(150, 50), r.bytes);
  EXPECT_FALSE(ReadAndRelease(m_stream, 1).hasArea);  // ran dry
  ASSERT_TRUE(Add());

  CPluralArea* area = nullptr;
  uint32_t read = 0, end = 0;
  ASSERT_EQ(0, m_stream.Read(&area, 60, &read, &end));
  ASSERT_NE(nullptr, area);
  EXPECT_EQ(0, m_stream.Unread(area, 20));
  EXPECT_EQ(kErrAudioFIFOUnreadSize, m_stream.Unread(area, 21));
  EXPECT_TRUE(Logged("# Error: -32423 : Size Error! (CAudioRawFIFOStream::Unread)\n"));
  qv::test::VectorArea other(std::vector<std::vector<uint8_t>>{{1}});
  EXPECT_EQ(kErrAudioRawFIFOUnreadArea, m_stream.Unread(&other, 0));
  EXPECT_TRUE(Logged("# Error: -31647 : Illegal unread area (CAudioRawFIFOStream::Unread)\n"));
  EXPECT_EQ(Source(200, 20), Bytes(*area));
  delete area;
  EXPECT_EQ(Source(220, 30), ReadAndRelease(m_stream, 30).bytes);

  End();  // audio ended and no video: the stream ends after the last byte
  r = ReadAndRelease(m_stream, 100);
  EXPECT_EQ(Source(250, 50), r.bytes);
  EXPECT_EQ(1u, r.end);
  r = ReadAndRelease(m_stream, 100);
  EXPECT_FALSE(r.hasArea);
  EXPECT_EQ(1u, r.end);
  EXPECT_TRUE(Logged("Audio-Stream End \n"));
}

TEST_F(RawAudioStreamTest, AnyReadSizesReproduceTheSource) {
  for (uint32_t seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    CRawFIFO fifo;
    ASSERT_EQ(0, fifo.Open(4, kRawBlock, 48000, 1152, 0, 0, 299700));
    CAudioRawFIFOStream stream;
    ASSERT_EQ(0, stream.Open(&fifo));
    std::vector<uint8_t> source, got;
    const uint32_t blocks = pick(1, 30);
    uint32_t added = 0;
    bool ended = false;
    for (int round = 0; round < 1000 && !ended; ++round) {
      for (;;) {
        CPluralArea* area = nullptr;
        uint32_t read = 0, end = 0;
        ASSERT_EQ(0, stream.Read(&area, pick(1, 350), &read, &end));
        if (area && pick(0, 3) == 0) {
          const uint32_t keep = pick(0, read);
          ASSERT_EQ(0, stream.Unread(area, keep));
          end = 0;
        }
        if (area) {
          std::vector<uint8_t> bytes = Bytes(*area);
          got.insert(got.end(), bytes.begin(), bytes.end());
          delete area;
        }
        if (end) ended = true;
        if (!area || end) break;
      }
      // The producer adds what it can, one block per round, then the end.
      CRawBlock* block = nullptr;
      uint16_t request = 0;
      if (added < blocks) {
        ASSERT_EQ(0, fifo.NewAudioBlock(&block));
        if (!block) continue;
        uint32_t size = 0;
        uint8_t* buffer = nullptr;
        ASSERT_EQ(0, block->GetArea(&size, &buffer));
        for (uint32_t i = 0; i < size; ++i) buffer[i] = SourceByte(1, source.size() + i);
        source.insert(source.end(), buffer, buffer + size);
        ASSERT_EQ(0, fifo.AddAudioBlock(block, &request));
        ++added;
      } else if (!fifo.AudioEnded()) {
        ASSERT_EQ(0, fifo.AddAudioBlock(nullptr, &request));
      }
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(source, got);
  }
}

}  // namespace
