// Single-thread state-machine tests of the encode blocks and the encode FIFO.
#include "stream/fifo/CEncodeFIFO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/Timeouts.h"
#include "tests/support/LoggedTest.h"

namespace {

constexpr uint32_t kBlockSize = 4096;
constexpr uint16_t kAllMedia = EFIFO_AUDIO | EFIFO_VIDEO | EFIFO_PICTURE;

// The field order matters, as the tables below fill it by position: audio word, video, pictures,
// flags.
struct Sizes {
  uint32_t audioWord = 0;  // low half field length, high half stuffing
  uint32_t video = 0;
  uint32_t pictures = 0;
  uint32_t flags = 0;
};

// Plays the board's part, writing just the header at the start of the DMA area. The bytes behind
// it are left as they are, since these tests look at sizes, addresses and states and not at the
// payload.
void WriteHeader(CEncodeBlock* block, const Sizes& s) {
  uint32_t size = 0;
  uint8_t* dma = nullptr;
  ASSERT_EQ(0, block->GetDMAArea(&size, &dma));
  SqvDMAInfo info{};
  info.udwFlags = s.flags;
  info.udwAudioSize = s.audioWord;
  info.udwVideoSize = s.video;
  info.udwPictureCount = s.pictures;
  std::memcpy(dma, &info, sizeof info);
}

// ---- CEncodeBlock and the header rules -------------------------------------------------------------------------

TEST(EncodeBlockTest, AreasFollowTheHeader) {
  struct Case {
    const char* name;
    Sizes sizes;
    uint32_t audio, videoOffset, video, pictureOffset, pictureBytes;
  };
  // Audio starts right behind the 192-byte header and video starts behind the full audio field.
  // Stuffing shortens the audio that is handed out but does not move the video: a field of 1000
  // with 6 stuffed bytes gives 994 bytes, with video still at 192 + 1000 = 1192. For pictures, 5
  // bytes of video at 448 take up 8, so the pictures start at 456, and two of them at 32 bytes
  // each make 64.
  const Case kCases[] = {
      {"plain", {1000, 500, 0, 0}, 1000, 1192, 500, 0, 0},
      {"stuffing of 2 by default", {1000, 0, 0, 0x10}, 998, 1192, 0, 0, 0},
      {"stuffing from the high half", {(6u << 16) | 1000, 0, 0, 0x10}, 994, 1192, 0, 0, 0},
      {"stuffing longer than the field", {1, 0, 0, 0x10}, 1, 193, 0, 0, 0},
      {"high half without the flag", {(6u << 16) | 256, 0, 0, 0}, 256, 448, 0, 0, 0},
      {"pictures after video rounded to 4", {256, 5, 2, 0}, 256, 448, 5, 456, 64},
      {"pictures after aligned video", {0, 8, 1, 0}, 0, 192, 8, 200, 32},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CEncodeBlock block;
    ASSERT_EQ(0, block.Alloc(kBlockSize));
    WriteHeader(&block, c.sizes);
    uint8_t* dma = nullptr;
    ASSERT_EQ(0, block.GetHeader(&dma));
    uint32_t size = 0, end = 9;
    uint8_t* p = nullptr;
    ASSERT_EQ(0, block.GetAudioArea(&size, &p, &end));
    EXPECT_EQ(c.audio, size);
    EXPECT_EQ(dma + 192, p);
    ASSERT_EQ(0, block.GetVideoArea(&size, &p, &end));
    EXPECT_EQ(c.video, size);
    EXPECT_EQ(dma + c.videoOffset, p);
    ASSERT_EQ(0, block.GetPictureArea(&size, &p, &end));
    EXPECT_EQ(c.pictureBytes, size);
    // A block without pictures must give a null pointer, not the address where pictures would have
    // started.
    EXPECT_EQ(c.pictureBytes ? dma + c.pictureOffset : nullptr, p);
  }
}

TEST(EncodeBlockTest, EndFlagsAndEmptiness) {
  struct Case {
    uint32_t flags, audio, video, pictures;
    uint32_t audioEnd, videoEnd, empty;
  };
  // Flag 0x01 ends the audio and 0x20 ends the video, while 0x02 ends neither. An end flag makes a
  // block count as not empty even when its sizes are all zero, so that the end still reaches the
  // readers.
  const Case kCases[] = {
      {0x00, 0, 0, 0, 0, 0, 1}, {0x02, 0, 0, 0, 0, 0, 1}, {0x01, 0, 0, 0, 1, 0, 0}, {0x20, 0, 0, 0, 0, 1, 0},
      {0x21, 0, 0, 0, 1, 1, 0}, {0x00, 4, 0, 0, 0, 0, 0}, {0x00, 0, 4, 0, 0, 0, 0}, {0x00, 0, 0, 1, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " sizes " << c.audio << "/" << c.video << "/"
                                    << c.pictures);
    CEncodeBlock block;
    ASSERT_EQ(0, block.Alloc(kBlockSize));
    WriteHeader(&block, {c.audio, c.video, c.pictures, c.flags});
    uint32_t size = 0, end = 0, empty = 9;
    uint8_t* p = nullptr;
    ASSERT_EQ(0, block.GetAudioArea(&size, &p, &end));
    EXPECT_EQ(c.audioEnd, end);
    ASSERT_EQ(0, block.GetVideoArea(&size, &p, &end));
    EXPECT_EQ(c.videoEnd, end);
    ASSERT_EQ(0, block.GetPictureArea(&size, &p, &end));
    // Pictures have no end flag of their own; they end with the video.
    EXPECT_EQ(c.videoEnd, end);
    ASSERT_EQ(0, block.IsEmpty(&empty));
    EXPECT_EQ(c.empty, empty);
  }
}

TEST(EncodeBlockTest, SizesThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    Sizes sizes;
    int32_t status;
  };
  // A block of 4096 has 3904 bytes behind its header, so 3905 bytes of video are one too many. The
  // wrapping cases would pass in 32-bit sums: 16 + 0xFFFFFFF0 and 0x08000000 * 32 both come to 0.
  // In the last case the sizes add up to exactly 4096, but the 3871 bytes of video are rounded up
  // to 3872, which pushes the picture to 4097.
  const Case kCases[] = {
      {"exact fit without pictures", {1000, kBlockSize - 192 - 1000, 0, 0}, 0},
      {"exact fit with pictures", {0, 100, 2, 0}, 0},
      {"audio past the end", {0xFFFF, 0, 0, 0}, kErrEncodeBlockOverrun},
      {"video past the end", {0, kBlockSize - 191, 0, 0}, kErrEncodeBlockOverrun},
      {"video wrapping 32 bits", {16, 0xFFFFFFF0, 0, 0}, kErrEncodeBlockOverrun},
      {"picture count wrapping 32 bits", {0, 0, 0x08000000, 0}, kErrEncodeBlockOverrun},
      {"pictures after rounded video", {1, kBlockSize - 192 - 1 - 32, 1, 0}, kErrEncodeBlockOverrun},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CEncodeBlock block;
    ASSERT_EQ(0, block.Alloc(kBlockSize));
    WriteHeader(&block, c.sizes);
    EXPECT_EQ(c.status, block.CheckSizes());
    uint32_t size = 7, end = 7;
    uint8_t* p = nullptr;
    // Both accessors check the whole header, so a picture count that does not fit also blocks the
    // video. On refusal the pointer stays null and a caller has nothing to read from.
    EXPECT_EQ(c.status, block.GetVideoArea(&size, &p, &end));
    EXPECT_EQ(c.status, block.GetPictureArea(&size, &p, &end));
    if (c.status != 0) {
      EXPECT_EQ(nullptr, p);
    }
  }
}

// The accessors each report a code of their own, which tells from the status alone which call came
// before Alloc.
TEST(EncodeBlockTest, WithoutBufferEveryAccessorFails) {
  CEncodeBlock block;
  uint32_t size = 1, end = 1;
  uint8_t* p = nullptr;
  EncodeBlockControl* control = nullptr;
  EXPECT_EQ(-31231, block.GetDMAArea(&size, &p));
  EXPECT_EQ(-31232, block.GetControl(&size, &control));
  EXPECT_EQ(-31233, block.GetAudioArea(&size, &p, &end));
  EXPECT_EQ(-31234, block.GetVideoArea(&size, &p, &end));
  EXPECT_EQ(-31235, block.GetPictureArea(&size, &p, &end));
  EXPECT_EQ(-31236, block.GetHeader(&p));
  // The size started at 1, so 0 here means that a failing accessor clears it.
  EXPECT_EQ(0u, size);
  // 192 bytes hold the header and no data, so Alloc reports an error yet keeps the buffer, and the
  // DMA area can be asked for afterwards.
  EXPECT_EQ(-31230, block.Alloc(192));  // still allocated
  EXPECT_EQ(0, block.GetDMAArea(&size, &p));
  EXPECT_EQ(192u, size);
}

// ---- CEncodeFIFO ---------------------------------------------------------------------------------------------

class EncodeFifoTest : public qv::test::LoggedTest {
 protected:
  void OpenFifo(int32_t count, int32_t maximum) {
    ASSERT_EQ(0, m_fifo.Open(count, maximum, kBlockSize, nullptr, nullptr));
    // With all three media being read, a filled block needs three dismissals before it can be
    // recycled. A medium left out here would be marked as dismissed as soon as the block is added.
    m_fifo.SetReadStatus(kAllMedia);
    // No device holds the blocks "queued" here: nothing to cancel at close.
    m_fifo.SetIoCancel([] { return 0; });
  }
  // Returns null when the FIFO has no block to give, which GetBlock reports with status 0 and not
  // as an error. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  CEncodeBlock* Take() {
    CEncodeBlock* block = nullptr;
    EncodeBlockControl* control = nullptr;
    EXPECT_EQ(0, m_fifo.GetBlock(&block, &control));
    if (block) {
      EXPECT_EQ(block->Control(), control);
    }
    return block;
  }
  // Takes a block and fills it as a read would.
  CEncodeBlock* Fill(const Sizes& s) {
    CEncodeBlock* block = Take();
    if (!block) return nullptr;
    WriteHeader(block, s);
    // The header has to be in place before this call, because AddBlock checks its sizes and
    // refuses a block that they overrun.
    EXPECT_EQ(0, m_fifo.AddBlock(block));
    return block;
  }
  uint16_t State(CEncodeBlock* block) {
    uint16_t state = 9;
    EXPECT_EQ(0, m_fifo.GetBlockState(block, &state));
    return state;
  }
  // Dismisses the whole of one medium of a block.
  int32_t DismissAll(CEncodeBlock* block, uint32_t medium) {
    uint32_t size = 0, end = 0;
    uint8_t* p = nullptr;
    int32_t status = medium == EFIFO_AUDIO   ? block->GetAudioArea(&size, &p, &end)
                     : medium == EFIFO_VIDEO ? block->GetVideoArea(&size, &p, &end)
                                             : block->GetPictureArea(&size, &p, &end);
    if (status != 0) return status;
    // The piece runs to the end of the medium's data, which is what marks the medium as dismissed.
    return m_fifo.DismissBlock(block, p, size, medium);
  }
  // Pictures go last, so theirs is the dismissal that completes the block. This order matters for
  // blocks with end flags, where the medium that completes the block decides whether it is freed.
  void DismissEverything(CEncodeBlock* block) {
    for (uint32_t medium : {EFIFO_AUDIO, EFIFO_VIDEO, EFIFO_PICTURE}) ASSERT_EQ(0, DismissAll(block, medium));
  }
  // Follows the links from the top without a lock, which is fine as long as one thread uses the
  // FIFO. The blocks that were taken or filled last stand at the end.
  std::vector<CEncodeBlock*> List() {
    std::vector<CEncodeBlock*> list;
    for (CEncodeBlock* b = m_fifo.TopBlock(); b; b = b->Control()->pNext) list.push_back(b);
    return list;
  }

  CEncodeFIFO m_fifo;
};

TEST_F(EncodeFifoTest, OpenAppliesDefaultsAndLimits) {
  struct Case {
    int32_t count, maximum;
    uint32_t blockSize;
    int32_t status, blocks, resultMaximum;
  };
  // A count or maximum of -1 selects the defaults, 32 and 1024. A maximum below the count is
  // raised to it, so 40 and 10 give 40 and 40. A single block is refused while two are accepted,
  // and so is a block size of 192, which leaves no room behind the header.
  const Case kCases[] = {
      {-1, -1, kBlockSize, 0, 32, 1024},
      {40, 10, kBlockSize, 0, 40, 40},
      {2, 5, kBlockSize, 0, 2, 5},
      {1, 5, kBlockSize, kErrFifoShortBlockNumber, 0, 0},
      {4, 8, 192, kErrEncodeBlockShortDMA, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.count << "/" << c.maximum << "/" << c.blockSize);
    CEncodeFIFO fifo;
    ASSERT_EQ(c.status, fifo.Open(c.count, c.maximum, c.blockSize, nullptr, nullptr));
    // A refused Open must leave no blocks behind, so both counts are 0 in those cases.
    EXPECT_EQ(c.blocks, fifo.BlockCount());
    EXPECT_EQ(c.blocks, fifo.FreeCount());
    if (c.status == 0) {
      EXPECT_EQ(c.resultMaximum, fifo.MaximumCount());
    }
  }
  EXPECT_TRUE(Logged("Short of output DMA size\n"));
  EXPECT_TRUE(Logged("# Error: -32401 : Short of Encode FIFO block number\n"));
  OpenFifo(2, 2);
  // An open FIFO refuses another Open, even with the same arguments.
  EXPECT_EQ(kErrFifoAlreadyInitialized, m_fifo.Open(2, 2, kBlockSize, nullptr, nullptr));
}

TEST_F(EncodeFifoTest, ControlRecordsCarryTheOwners) {
  auto completion = [](uint32_t, uint32_t, qv::sys::OVERLAPPED*) {};
  // A made-up address: the test only compares it and does not look behind it.
  auto* encObject = reinterpret_cast<CEncObject*>(0x1000);
  ASSERT_EQ(0, m_fifo.Open(2, 2, kBlockSize, encObject, completion));
  for (CEncodeBlock* b : List()) {
    EncodeBlockControl* c = b->Control();
    EXPECT_EQ(encObject, c->pEncObject);
    EXPECT_EQ(&m_fifo, c->pFIFO);
    EXPECT_EQ(b, c->pBlock);
    // The unary plus turns the lambda into a plain function pointer, so that it can be compared
    // with the stored one.
    EXPECT_EQ(+completion, c->pCompletion);
    ASSERT_NE(nullptr, c->overlapped.hEvent);
    EXPECT_FALSE(c->overlapped.hEvent->IsSet());
    // A completion routine gets nothing but the OVERLAPPED pointer. This conversion is its way
    // back to the control record, and from there to the block and the FIFO.
    EXPECT_EQ(c, EncodeBlockControl::FromOverlapped(&c->overlapped));
  }
}

// Before Open there is no list, event or mutex. The calls must report that with a code of their
// own instead of following a null pointer.
TEST_F(EncodeFifoTest, OperationsBeforeOpenFail) {
  CEncodeBlock* block = nullptr;
  EncodeBlockControl* control = nullptr;
  qv::sys::Event* event = nullptr;
  // This block has no buffer either, so the FIFO has to notice its own missing parts first for the
  // codes below to come out.
  CEncodeBlock dummy;
  EXPECT_EQ(kErrFifoNoListGetBlock, m_fifo.GetBlock(&block, &control));
  EXPECT_EQ(kErrFifoNoListGetNextBlock, m_fifo.GetNextBlock(nullptr, &block, EFIFO_AUDIO));
  EXPECT_EQ(kErrFifoNoListFreeBlock, m_fifo.FreeBlock(&dummy));
  EXPECT_EQ(kErrFifoNoListDismissBlock, m_fifo.DismissBlock(&dummy, nullptr, 0, EFIFO_AUDIO));
  EXPECT_EQ(kErrFifoNoReadEvent, m_fifo.GetAddEvent(&event));
  EXPECT_EQ(kErrFifoNoFreeEvent, m_fifo.GetFreeEvent(&event));
  EXPECT_EQ(kErrFifoNoMutex, m_fifo.AddBlock(&dummy));
  EXPECT_TRUE(Logged("# Error: -32406 : Not Initiakized m_pTopBlock! (CEncodeFIFO::GetBlock)\n"));
  OpenFifo(2, 2);
  // The block is valid here and the medium is at fault: 3 is not one of the media that can be
  // dismissed.
  EXPECT_EQ(kErrFifoDismissMedium, m_fifo.DismissBlock(m_fifo.TopBlock(), nullptr, 0, 3));
}

TEST_F(EncodeFifoTest, GetBlockGrowsUpToTheMaximumThenFindsNothing) {
  // Two blocks exist from the start and the third Take has to add one, which reaches the maximum
  // of 3.
  OpenFifo(2, 3);
  qv::sys::Event* freeEvent = nullptr;
  ASSERT_EQ(0, m_fifo.GetFreeEvent(&freeEvent));
  // The blocks of a fresh FIFO are all free, so the event is set from the start and a receive loop
  // need not wait for a first signal.
  EXPECT_TRUE(freeEvent->IsSet());

  std::vector<CEncodeBlock*> taken;
  for (int i = 0; i < 3; ++i) {
    CEncodeBlock* b = Take();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(kEncodeBlockQueued, State(b));
    EXPECT_EQ(b, m_fifo.BottomBlock());  // handed to the driver: appended at the bottom
    taken.push_back(b);
  }
  EXPECT_TRUE(Logged("Add New Block 3\n"));
  EXPECT_EQ(3, m_fifo.BlockCount());
  EXPECT_EQ(3, m_fifo.QueuedCount());
  EXPECT_EQ(taken, List());  // the queued blocks are in the order of their reads

  // Take still expects status 0 here: running out of blocks is a normal result, told by the null
  // block, and the FIFO does not grow past its maximum.
  EXPECT_EQ(nullptr, Take());
  EXPECT_TRUE(Logged("Nothing Free Block"));
  EXPECT_EQ(3, m_fifo.BlockCount());
}

TEST_F(EncodeFifoTest, AddAndFreeMoveTheCounters) {
  OpenFifo(4, 4);
  qv::sys::Event* readEvent = nullptr;
  ASSERT_EQ(0, m_fifo.GetAddEvent(&readEvent));
  // Taken blocks move to the bottom, so the list is now two untouched free blocks, then a, then b.
  CEncodeBlock* a = Take();
  CEncodeBlock* b = Take();
  EXPECT_EQ(2, m_fifo.FreeCount());
  EXPECT_EQ(2, m_fifo.QueuedCount());

  ASSERT_EQ(0, m_fifo.FreeBlock(a));  // the read brought nothing: free again where it is
  EXPECT_EQ(kEncodeBlockFree, State(a));
  // Index 2 is where a stood before. Freeing a queued block changes its state and the counters but
  // not its place in the list.
  EXPECT_EQ(a, List()[2]);
  EXPECT_FALSE(readEvent->IsSet());

  m_fifo.SetReadStatus(EFIFO_VIDEO);  // audio and picture headers are not read
  // The header has data for all three media, so the dismissed marks below come from the read
  // status and not from empty areas.
  WriteHeader(b, {16, 16, 1, 0});
  ASSERT_EQ(0, m_fifo.AddBlock(b));
  EXPECT_EQ(kEncodeBlockFilled, State(b));
  EXPECT_EQ(1, m_fifo.FilledCount());
  EXPECT_EQ(0, m_fifo.QueuedCount());
  // The two untouched blocks and a.
  EXPECT_EQ(3, m_fifo.FreeCount());
  EncodeBlockControl* c = b->Control();
  EXPECT_EQ(1u, c->udwAudioDismissed);
  EXPECT_EQ(0u, c->udwVideoDismissed);
  EXPECT_EQ(1u, c->udwPictureDismissed);
  EXPECT_TRUE(readEvent->IsSet());
}

TEST_F(EncodeFifoTest, AddRefusesABlockWhoseSizesOverrunIt) {
  OpenFifo(2, 2);
  CEncodeBlock* b = Take();
  qv::sys::Event* freeEvent = nullptr;
  ASSERT_EQ(0, m_fifo.GetFreeEvent(&freeEvent));
  // Open left the event set, so it is reset by hand; finding it set later shows that AddBlock
  // signalled the block it gave back.
  freeEvent->Reset();
  WriteHeader(b, {0, 0xFFFFFFF0, 0, 0});
  EXPECT_EQ(kErrEncodeBlockOverrun, m_fifo.AddBlock(b));
  // A refused block goes back to the free ones. If it stayed queued, no completion would come for
  // it again and the FIFO would have lost it.
  EXPECT_EQ(kEncodeBlockFree, State(b));
  EXPECT_EQ(0, m_fifo.FilledCount());
  EXPECT_EQ(2, m_fifo.FreeCount());
  EXPECT_TRUE(freeEvent->IsSet());
  EXPECT_TRUE(Logged("# Error: -15202 : "));
}

TEST_F(EncodeFifoTest, ReadersStartAtTheTopThenAtTheStartBlock) {
  OpenFifo(4, 4);
  CEncodeBlock* empty = Fill({});
  CEncodeBlock* first = Fill({8, 8, 1, 0});
  CEncodeBlock* next = nullptr;
  // Without a start block, a reader that has no current block gets the top one, here a free block
  // that was never filled. A reader therefore has to look at the state of what it gets before it
  // reads.
  ASSERT_EQ(0, m_fifo.GetNextBlock(nullptr, &next, EFIFO_VIDEO));
  EXPECT_EQ(m_fifo.TopBlock(), next);
  m_fifo.SetStartDMA(first);
  // Now the same call passes over the two free blocks and the empty one and goes straight to the
  // first block with data.
  ASSERT_EQ(0, m_fifo.GetNextBlock(nullptr, &next, EFIFO_VIDEO));
  EXPECT_EQ(first, next);
  (void)empty;
}

TEST_F(EncodeFifoTest, BlocksWithNothingForAMediumAreSkippedAndDismissed) {
  OpenFifo(4, 4);
  CEncodeBlock* a = Fill({8, 8, 1, 0});
  CEncodeBlock* noAudio = Fill({0, 8, 1, 0});
  CEncodeBlock* c = Fill({8, 0, 0, 0});
  CEncodeBlock* queued = Take();

  CEncodeBlock* next = nullptr;
  // The walk passes noAudio, whose audio is empty, and marks its audio as dismissed on the way. No
  // reader will ever stand on that block for audio, so without the mark it could not be recycled.
  ASSERT_EQ(0, m_fifo.GetNextBlock(a, &next, EFIFO_AUDIO));
  EXPECT_EQ(c, next);
  EXPECT_EQ(1u, noAudio->Control()->udwAudioDismissed);
  EXPECT_EQ(kEncodeBlockFilled, State(noAudio));  // video and pictures still to read

  // Video and pictures of c are empty: both readers skip to the queued block, which they must wait for.
  ASSERT_EQ(0, DismissAll(noAudio, EFIFO_VIDEO));
  // The video of noAudio is already dismissed, but its pictures are not, so the block is still in
  // its place and its link to c still holds.
  ASSERT_EQ(0, m_fifo.GetNextBlock(noAudio, &next, EFIFO_VIDEO));
  EXPECT_EQ(queued, next);
  ASSERT_EQ(0, m_fifo.GetNextBlock(a, &next, EFIFO_PICTURE));
  EXPECT_EQ(noAudio, next);
  ASSERT_EQ(0, DismissAll(noAudio, EFIFO_PICTURE));  // now fully dismissed: recycled
  EXPECT_EQ(kEncodeBlockFree, State(noAudio));
  // With a still filled, noAudio went to the top when it was recycled, so the block after a is now
  // c. Its pictures are empty, which leads on to the queued block.
  ASSERT_EQ(0, m_fifo.GetNextBlock(a, &next, EFIFO_PICTURE));
  EXPECT_EQ(queued, next);
  EXPECT_EQ(1u, c->Control()->udwPictureDismissed);
}

TEST_F(EncodeFifoTest, TheBottomMeansNothingYetUntilTheMediumEnds) {
  OpenFifo(2, 2);
  CEncodeBlock* a = Fill({8, 8, 1, 0});
  CEncodeBlock* b = Fill({8, 8, 1, 0});
  ASSERT_EQ(b, m_fifo.BottomBlock());
  // Preset to a real block, so that the null below shows that the call cleared it.
  CEncodeBlock* next = a;
  // At the bottom of the list, a medium that has not ended may still get data. The status tells
  // the reader to wait and ask again, and nothing is logged as an error.
  EXPECT_EQ(kEncodeFifoNothingYet, m_fifo.GetNextBlock(b, &next, EFIFO_AUDIO));
  EXPECT_EQ(nullptr, next);
  EXPECT_FALSE(Logged("Nothing Next Block"));
  m_fifo.SetEndType(EFIFO_AUDIO);
  // After the end of the audio no block can follow for it, so asking again is an error. The video
  // has not ended and still gets the waiting status.
  EXPECT_EQ(kErrFifoNothingNextBlock, m_fifo.GetNextBlock(b, &next, EFIFO_AUDIO));
  EXPECT_EQ(kEncodeFifoNothingYet, m_fifo.GetNextBlock(b, &next, EFIFO_VIDEO));
  EXPECT_TRUE(Logged("# Error: -31656 : Nothing Next Block\n"));
}

// Recycling must keep the free blocks together at the top. A block whose previous block is free
// can stay where it is; one that stands behind a filled block has to move.
TEST_F(EncodeFifoTest, RecyclingFreesInPlaceOrMovesToTheTop) {
  OpenFifo(4, 4);
  CEncodeBlock* a = Fill({8, 8, 1, 0});
  CEncodeBlock* b = Fill({8, 8, 1, 0});
  CEncodeBlock* c = Fill({8, 8, 1, 0});
  CEncodeBlock* d = Fill({8, 8, 1, 0});
  ASSERT_EQ((std::vector<CEncodeBlock*>{a, b, c, d}), List());

  // b's previous block is still filled: b joins the free blocks at the top.
  ASSERT_EQ(0, DismissAll(b, EFIFO_AUDIO));
  EXPECT_EQ(kEncodeBlockFilled, State(b));
  ASSERT_EQ(0, DismissAll(b, EFIFO_VIDEO));
  ASSERT_EQ(0, DismissAll(b, EFIFO_PICTURE));
  EXPECT_EQ(kEncodeBlockFree, State(b));
  EXPECT_EQ((std::vector<CEncodeBlock*>{b, a, c, d}), List());
  EXPECT_TRUE(Logged("Move to TopBlock"));

  // a now borders the free region: free in place.
  DismissEverything(a);
  EXPECT_EQ((std::vector<CEncodeBlock*>{b, a, c, d}), List());
  EXPECT_EQ(kEncodeBlockFree, State(a));

  // c also borders it; d's previous block is c, free by then.
  DismissEverything(c);
  DismissEverything(d);
  EXPECT_EQ((std::vector<CEncodeBlock*>{b, a, c, d}), List());
  EXPECT_EQ(4, m_fifo.FreeCount());
  EXPECT_EQ(0, m_fifo.FilledCount());

  // A piece that stops short of the end of the medium's data dismisses nothing.
  CEncodeBlock* e = Fill({8, 8, 1, 0});
  uint32_t size = 0, end = 0;
  uint8_t* p = nullptr;
  ASSERT_EQ(0, e->GetAudioArea(&size, &p, &end));
  // One byte short of the 8, so the audio counts as unread.
  ASSERT_EQ(0, m_fifo.DismissBlock(e, p, size - 1, EFIFO_AUDIO));
  EXPECT_EQ(0u, e->Control()->udwAudioDismissed);
  // Four bytes from offset 4 end exactly where the data ends, and that is enough. Only the end of
  // the piece counts, so a reader that works in pieces has to dismiss them in order, with the last
  // one last.
  ASSERT_EQ(0, m_fifo.DismissBlock(e, p + 4, size - 4, EFIFO_AUDIO));
  EXPECT_EQ(1u, e->Control()->udwAudioDismissed);
}

TEST_F(EncodeFifoTest, TheLastBlockOfAMediumStaysFilledUntilTaken) {
  OpenFifo(2, 2);
  // 0x21 ends both audio and video. Pictures end with the video, so the last dismissal below meets
  // an end flag and the block is kept instead of freed.
  CEncodeBlock* last = Fill({8, 8, 1, 0x21});
  DismissEverything(last);
  EXPECT_EQ(kEncodeBlockFilled, State(last));
  EXPECT_EQ(1, m_fifo.FilledCount());
  EXPECT_TRUE(Logged("EncodeFIFO turn OFF"));

  // Once consumed, it is taken again when it reaches the top.
  CEncodeBlock* other = Take();
  ASSERT_EQ(last, m_fifo.TopBlock());
  // The block is still in the filled state, but its three media are dismissed, so GetBlock may
  // hand it out again and takes it off the filled count.
  EXPECT_EQ(last, Take());
  EXPECT_TRUE(Logged("Check Flag for Free Block"));
  EXPECT_EQ(0, m_fifo.FilledCount());

  // An end flag counts only for the medium whose dismissal completes the block.
  WriteHeader(other, {8, 8, 1, 0x01});
  ASSERT_EQ(0, m_fifo.AddBlock(other));
  ASSERT_EQ(0, DismissAll(other, EFIFO_AUDIO));
  ASSERT_EQ(0, DismissAll(other, EFIFO_PICTURE));
  // Video completes the block this time, and its end flag is not set, so the block is freed in
  // spite of the 0x01 for audio.
  ASSERT_EQ(0, DismissAll(other, EFIFO_VIDEO));
  EXPECT_EQ(kEncodeBlockFree, State(other));
}

TEST_F(EncodeFifoTest, EndTypesEndTheReading) {
  OpenFifo(2, 2);
  qv::sys::Event* readEvent = nullptr;
  qv::sys::Event* freeEvent = nullptr;
  ASSERT_EQ(0, m_fifo.GetAddEvent(&readEvent));
  ASSERT_EQ(0, m_fifo.GetFreeEvent(&freeEvent));
  freeEvent->Reset();
  uint32_t end = 9;

  m_fifo.SetEndType(EFIFO_VIDEO);
  // Ending the video ends the pictures too, which leaves audio as the one medium still read. The
  // end type records only what was passed in.
  EXPECT_EQ(EFIFO_AUDIO, m_fifo.ReadStatus());
  EXPECT_EQ(EFIFO_VIDEO, m_fifo.EndType());
  // The signal wakes a receive loop that waits for a free block, so that it can check for the end.
  EXPECT_TRUE(freeEvent->IsSet());
  ASSERT_EQ(0, m_fifo.CheckEnd(&end));
  EXPECT_EQ(0u, end);
  EXPECT_FALSE(readEvent->IsSet());

  m_fifo.SetEndType(EFIFO_AUDIO);
  EXPECT_EQ(0, m_fifo.ReadStatus());
  EXPECT_EQ(EFIFO_AUDIO | EFIFO_VIDEO, m_fifo.EndType());
  ASSERT_EQ(0, m_fifo.CheckEnd(&end));
  // The end is reached once no medium is left to read. The read event is set as well, so that
  // waiting readers wake up and do not wait for a block that will not come.
  EXPECT_EQ(1u, end);
  EXPECT_TRUE(readEvent->IsSet());

  uint32_t flag = 9;
  m_fifo.GetStartFlag(&flag);
  EXPECT_EQ(0u, flag);
  m_fifo.SetStartFlag(1);
  m_fifo.GetStartFlag(&flag);
  EXPECT_EQ(1u, flag);
}

TEST_F(EncodeFifoTest, SendWaitPausesWhileFewerThanAnEighthAreQueued) {
  qv::sys::Timeouts t;
  // One millisecond keeps the test short, and it is also the number expected in the log line.
  t.sendPacingMs = 1;
  qv::sys::ScopedTimeouts timeouts(t);
  OpenFifo(32, 32);
  // An eighth of 32 blocks is 4, so SendWait pauses with 0 to 3 blocks queued and goes straight on
  // with 4 or 5. Each round takes its block after the check, which keeps the loop variable equal
  // to the number queued.
  for (int queued = 0; queued <= 5; ++queued) {
    SCOPED_TRACE(queued);
    // Without this, the line of an earlier round would still be found once the pauses have
    // stopped.
    ClearLog();
    ASSERT_EQ(0, m_fifo.SendWait());
    EXPECT_EQ(queued <= 3, Logged("SEND_TH_WAITTIME 1\n"));
    Take();
  }
}

TEST_F(EncodeFifoTest, CloseCancelsPostedReadsBeforeFreeing) {
  OpenFifo(3, 3);
  // This block stands for a read that is still posted: the device may write into its buffer until
  // the cancel has returned.
  CEncodeBlock* queued = Take();
  Fill({8, 8, 1, 0});
  int cancels = 0;
  uint16_t stateAtCancel = 0;
  // Replaces the callback set by OpenFifo. It reads the control record from inside the cancel,
  // which works only if Close has not freed the blocks yet.
  m_fifo.SetIoCancel([&] {
    ++cancels;
    stateAtCancel = queued->Control()->uwState;  // still allocated while the device lets go
    return 0;
  });
  m_fifo.Close();
  EXPECT_EQ(1, cancels);
  EXPECT_EQ(kEncodeBlockQueued, stateAtCancel);
  EXPECT_EQ(0, m_fifo.BlockCount());

  // Nothing posted: nothing to cancel; the FIFO opens again.
  OpenFifo(2, 2);
  m_fifo.Close();
  EXPECT_EQ(1, cancels);
  OpenFifo(2, 2);
}

}  // namespace
