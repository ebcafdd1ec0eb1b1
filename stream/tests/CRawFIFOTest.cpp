// The raw blocks and the raw FIFO: pacing, the media's lifecycles, the end of an off-line job, the raw audio walk.
#include "stream/fifo/CRawFIFO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream/fifo/CEncodeFIFO.h"
#include "tests/support/LoggedTest.h"

namespace {

// Drives a CRawFIFO from a single thread and checks its return codes, pacing, events and log text.
// A block travels from the free list to the producer (New), into the queue (Add), to the sender
// (Get) and back to the free list (Free); queued audio can also be read in place with
// GetNextAudioBlock and released by DismissAudio. Each successful Add reports which medium is
// wanted next, and a block of the other medium is refused, so the tests have to add in the order
// the pacing dictates. Adding null ends a medium. Allocation failures come from a hook that
// outlives a single FIFO, so it has to be cleared after use.
constexpr uint32_t kRate = 48000;
// With these values one audio block lasts 1152 / 48000 s = 24 ms and one video block 10000 /
// 299700 s, about 33.4 ms. Audio is therefore due more often than video, which gives the uneven
// pattern in the pacing test.
constexpr uint32_t kSamples = 1152;
constexpr uint32_t kFrames = 299700;  // video blocks per 10000 s
// The buffers are tiny because the tests care about the blocks and not their contents. The audio
// size still matters: the dismiss test splits these 16 bytes into parts.
constexpr uint32_t kAudioBytes = 16;
constexpr uint32_t kVideoBytes = 32;

class RawFifoTest : public qv::test::LoggedTest {
 protected:
  // The fault hook is not part of the fixture object, so it would stay active after a test that
  // stopped at a failed ASSERT before clearing it, and break allocations in the next test.
  void TearDown() override {
    qv::stream::SetRawAllocFault(nullptr);
    LoggedTest::TearDown();
  }

  // Gives both media the same number of blocks. The ASSERT returns from this helper only, so a
  // test goes on even when the open has failed.
  void OpenBoth(uint32_t count = 5) {
    ASSERT_EQ(0, m_fifo.Open(count, kAudioBytes, kRate, kSamples, count, kVideoBytes, kFrames));
  }
  // Adds one block of the medium ('V' or 'A') and hands it straight back, as the send thread would.
  uint16_t AddAndSend(char medium) {
    // The medium's queue must be empty on entry. Get hands out the oldest block, so with one
    // already queued the check that the taken block is the added one would fail.
    const bool video = medium == 'V';
    CRawBlock* block = nullptr;
    // EXPECT is used throughout because ASSERT needs a function that returns void, and this one
    // returns the request.
    EXPECT_EQ(0, video ? m_fifo.NewVideoBlock(&block) : m_fifo.NewAudioBlock(&block));
    EXPECT_NE(nullptr, block);
    uint16_t request = 0;
    EXPECT_EQ(0, video ? m_fifo.AddVideoBlock(block, &request) : m_fifo.AddAudioBlock(block, &request));
    CRawBlock* taken = nullptr;
    uint16_t state = 0;
    EXPECT_EQ(0, video ? m_fifo.GetVideoBlock(&taken, &state) : m_fifo.GetAudioBlock(&taken, &state));
    EXPECT_EQ(NORMAL_RAW_BLOCK, state);
    EXPECT_EQ(block, taken);
    // Giving the block back is what lets a pool of five serve the eleven or more video blocks that
    // some tests add.
    EXPECT_EQ(0, video ? m_fifo.FreeVideoBlock(taken) : m_fifo.FreeAudioBlock(taken));
    return request;
  }
  // Leaves the block in the queue and returns its address so that a test can recognise it later.
  // The medium must be the one that is due: on a fresh FIFO with both media that is video, while
  // audio needs an audio-only FIFO, an ended video or enough video before it.
  CRawBlock* Queue(char medium) {
    CRawBlock* block = nullptr;
    uint16_t request = 0;
    if (medium == 'V') {
      EXPECT_EQ(0, m_fifo.NewVideoBlock(&block));
      EXPECT_EQ(0, m_fifo.AddVideoBlock(block, &request));
    } else {
      EXPECT_EQ(0, m_fifo.NewAudioBlock(&block));
      EXPECT_EQ(0, m_fifo.AddAudioBlock(block, &request));
    }
    return block;
  }

  CRawFIFO m_fifo;
};

// ---- CRawBlock ----------------------------------------------------------------------------------------------------

TEST_F(RawFifoTest, RawBlockGivesItsBufferOrTheAllocationCode) {
  // The buffer is allocated by the constructor, which has no return value. A failure there is
  // logged and comes back as a status from GetArea, as the second half of this test shows.
  CRawBlock block(100);
  uint32_t size = 0;
  uint8_t* buffer = nullptr;
  ASSERT_EQ(0, block.GetArea(&size, &buffer));
  EXPECT_EQ(100u, size);
  ASSERT_NE(nullptr, buffer);
  buffer[99] = 1;  // the whole size is usable (AddressSanitizer checks it)

  // The hook returns true to make an allocation fail. It is active just while the second block is
  // constructed, so nothing else is affected.
  qv::stream::SetRawAllocFault([] { return true; });
  CRawBlock empty(100);
  qv::stream::SetRawAllocFault(nullptr);
  EXPECT_TRUE(Logged("! Warning : CRawBlock alloc error\n"));
  // The size and pointer still hold the first block's values here, so the zero and null below
  // prove that a failing GetArea clears its outputs.
  EXPECT_EQ(kErrRawBlockAlloc, empty.GetArea(&size, &buffer));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(nullptr, buffer);
  EXPECT_TRUE(Logged("# Error: -21223 : CRawBlock alloc error\n"));
}

// ---- pacing -------------------------------------------------------------------------------------------------------

TEST_F(RawFifoTest, PacingInterleavesAudioBehindTenVideoBlocks) {
  OpenBoth();
  // Before the first Add there is no returned request, so a producer has to ask for its starting
  // medium here.
  EXPECT_EQ(kRawRequestVideo, m_fifo.NextRequestValue());  // video first when both media are present
  // One audio frame is 1152 × 299700 = 345254400, one video block past the tenth 48000 × 10000 = 480000000.
  struct Step {
    char medium;
    // The medium the FIFO must ask for once this step's block has been added, which is also the
    // medium of the next step.
    uint16_t request;
  };
  std::vector<Step> steps;
  // The first ten video blocks count as position 0, and audio also stands at 0. Since 0 < 0 is
  // false, audio is not yet behind and video stays due.
  for (int i = 1; i <= 10; ++i) steps.push_back({'V', kRawRequestVideo});  // video 0 after subtracting ten
  const Step rest[] = {
      {'V', kRawRequestAudio},  // V11: 0 < 480000000
      {'A', kRawRequestAudio},  // A1: 345254400 < 480000000
      {'A', kRawRequestVideo},  // A2: 690508800 >= 480000000
      {'V', kRawRequestAudio},  // V12: 690508800 < 960000000
      {'A', kRawRequestVideo},  // A3: 1035763200 >= 960000000
      {'V', kRawRequestAudio},  // V13: 1035763200 < 1440000000
      {'A', kRawRequestAudio},  // A4: 1381017600 < 1440000000
      {'A', kRawRequestVideo},  // A5: 1726272000 >= 1440000000
  };
  steps.insert(steps.end(), std::begin(rest), std::end(rest));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i + 1 << " " << steps[i].medium);
    // Steps cannot be reordered or dropped singly: a block of the medium that is not due is
    // refused, and the positions add up from step to step.
    EXPECT_EQ(steps[i].request, AddAndSend(steps[i].medium));
  }
  // The log line carries the block counts at the moment of the decision: no audio and eleven video
  // blocks at V11, then two audio blocks at A2.
  EXPECT_TRUE(Logged("Audio Request  for RawFIFO A0 48000 V11 299700\n"));
  EXPECT_TRUE(Logged("Video Request  for RawFIFO A2 48000 V11 299700\n"));
}

TEST_F(RawFifoTest, PacingWithOneMediumOrBothEnded) {
  struct Case {
    const char* name;
    // A size of 0 opens the FIFO without that medium, although the block count passed to Open is
    // still 3.
    uint32_t audioSize, videoSize;
    const char* adds;      // V, A, or v / a for the end of that medium
    const char* requests;  // the medium wanted after each add
  };
  const Case cases[] = {
      {"video only", 0, kVideoBytes, "VVVVVVVVVVVVVVV", "VVVVVVVVVVVVVVV"},
      {"audio only", kAudioBytes, 0, "AAAAAAAAAAAAAAA", "AAAAAAAAAAAAAAA"},
      {"audio ended", kAudioBytes, kVideoBytes, "aVVVVVVVVVVVVV", "VVVVVVVVVVVVVV"},
      {"video ended", kAudioBytes, kVideoBytes, "vAAAAAAAAAAAAA", "AAAAAAAAAAAAAA"},
      {"both ended", kAudioBytes, kVideoBytes, "va", "AV"},  // equal (ended) positions give video
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Positions and end flags persist inside a FIFO, so each case starts with its own.
    CRawFIFO fifo;
    ASSERT_EQ(0, fifo.Open(3, c.audioSize, kRate, kSamples, 3, c.videoSize, kFrames));
    // A medium opened with size 0 counts as ended from the start. That is why the other medium is
    // requested without a break, however far ahead it gets.
    EXPECT_EQ(c.audioSize == 0, fifo.AudioEnded());
    EXPECT_EQ(c.videoSize == 0, fifo.VideoEnded());
    for (const char* p = c.adds; *p; ++p) {
      uint16_t request = 0;
      CRawBlock* block = nullptr;
      CRawBlock* taken = nullptr;
      uint16_t state = 0;
      switch (*p) {
        case 'V':
          ASSERT_EQ(0, fifo.NewVideoBlock(&block));
          ASSERT_EQ(0, fifo.AddVideoBlock(block, &request));
          // Taking and freeing the block at once keeps the three blocks in circulation for strings
          // of up to fifteen adds.
          ASSERT_EQ(0, fifo.GetVideoBlock(&taken, &state));
          ASSERT_EQ(0, fifo.FreeVideoBlock(taken));
          break;
        case 'A':
          ASSERT_EQ(0, fifo.NewAudioBlock(&block));
          ASSERT_EQ(0, fifo.AddAudioBlock(block, &request));
          ASSERT_EQ(0, fifo.GetAudioBlock(&taken, &state));
          ASSERT_EQ(0, fifo.FreeAudioBlock(taken));
          break;
        // A null block marks the end of the medium and needs no block from the free list. It still
        // yields a request: in "va", ending video asks for audio, and ending audio then falls back
        // to video.
        case 'v': ASSERT_EQ(0, fifo.AddVideoBlock(nullptr, &request)); break;
        case 'a': ASSERT_EQ(0, fifo.AddAudioBlock(nullptr, &request)); break;
      }
      // Both strings run in parallel, so the offset of the add picks its expected request.
      const char wanted = c.requests[p - c.adds];
      EXPECT_EQ(wanted == 'V' ? kRawRequestVideo : kRawRequestAudio, request) << "after " << (p - c.adds + 1) << " adds";
    }
  }
}

TEST_F(RawFifoTest, MediumWithoutBlocksHasNoEventsAndHasEnded) {
  ASSERT_EQ(0, m_fifo.Open(3, 0, kRate, kSamples, 3, kVideoBytes, kFrames));
  // The pointer starts out non-null so that the null below must have been written by the call.
  // Success with a null event is how an absent medium is reported, so a caller has to test the
  // pointer before waiting on it.
  qv::sys::Event sentinel;
  qv::sys::Event* event = &sentinel;
  ASSERT_EQ(0, m_fifo.GetAudioAddEvent(&event));
  EXPECT_EQ(nullptr, event);
  ASSERT_EQ(0, m_fifo.GetAudioFreeEvent(&event));
  EXPECT_EQ(nullptr, event);
  CRawBlock* block = nullptr;
  uint16_t state = 0;
  // New returns 0 with a null block here, just as it does for an empty free list. A producer
  // cannot tell the two apart from this call and should look at AudioEnded.
  ASSERT_EQ(0, m_fifo.NewAudioBlock(&block));
  EXPECT_EQ(nullptr, block);
  ASSERT_EQ(0, m_fifo.GetAudioBlock(&block, &state));
  // The state is END and not NOTHING, so a sender stops at once and does not wait for audio that
  // cannot come.
  EXPECT_EQ(END_RAW_BLOCK, state);

  // The video free event is set by the blocks that Open put on the free list.
  ASSERT_EQ(0, m_fifo.GetVideoFreeEvent(&event));
  ASSERT_NE(nullptr, event);
  EXPECT_TRUE(event->IsSet());
  ASSERT_EQ(0, m_fifo.GetVideoAddEvent(&event));
  ASSERT_NE(nullptr, event);
  // Nothing has been queued yet, so a sender that waits on this event would block until the first
  // Add.
  EXPECT_FALSE(event->IsSet());
}

TEST_F(RawFifoTest, WrongMediumIsRefusedAndNothingChanges) {
  OpenBoth();
  CRawBlock* audio = nullptr;
  // New does not look at the pacing, so an audio block can be taken while video is due. The check
  // is made in Add.
  ASSERT_EQ(0, m_fifo.NewAudioBlock(&audio));
  uint16_t request = 0;
  EXPECT_EQ(kErrRawFifoNotAudio, m_fifo.AddAudioBlock(audio, &request));
  EXPECT_TRUE(Logged("# Error: -31644 : Request not audio Error\n"));
  // A refusal leaves the queue, the request and the add event as they were, and the block remains
  // with the producer, who can add it again later.
  EXPECT_EQ(0u, m_fifo.AudioQueued());
  EXPECT_EQ(kRawRequestVideo, m_fifo.NextRequestValue());
  qv::sys::Event* added = nullptr;
  ASSERT_EQ(0, m_fifo.GetAudioAddEvent(&added));
  EXPECT_FALSE(added->IsSet());

  // Ten video blocks later audio is due, and the refused block goes in; now video is refused.
  for (int i = 0; i < 11; ++i) AddAndSend('V');
  ASSERT_EQ(0, m_fifo.AddAudioBlock(audio, &request));
  EXPECT_EQ(1u, m_fifo.AudioQueued());
  EXPECT_TRUE(added->IsSet());
  CRawBlock* video = nullptr;
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&video));
  // One audio block gives 345254400, still below 480000000, so audio remains due and video is the
  // wrong medium now.
  EXPECT_EQ(kErrRawFifoNotVideo, m_fifo.AddVideoBlock(video, &request));
  EXPECT_TRUE(Logged("# Error: -31643 : Request not video Error\n"));
  EXPECT_EQ(0u, m_fifo.VideoQueued());
}

// ---- the media's lifecycles ---------------------------------------------------------------------------------------

TEST_F(RawFifoTest, GetGivesOldestThenNothingThenEnd) {
  OpenBoth();
  uint16_t state = 0;
  CRawBlock* block = nullptr;
  // Nothing queued while the medium is still open gives NOTHING, which tells a sender to wait and
  // try again.
  ASSERT_EQ(0, m_fifo.GetVideoBlock(&block, &state));
  EXPECT_EQ(NOTHING_RAW_BLOCK, state);
  EXPECT_EQ(nullptr, block);

  CRawBlock* first = Queue('V');
  CRawBlock* second = Queue('V');
  uint16_t request = 0;
  // Ending the medium does not discard what is queued. Both blocks still come out as NORMAL, and
  // END is reported once the queue is empty.
  ASSERT_EQ(0, m_fifo.AddVideoBlock(nullptr, &request));
  EXPECT_TRUE(m_fifo.VideoEnded());
  for (CRawBlock* expected : {first, second}) {
    ASSERT_EQ(0, m_fifo.GetVideoBlock(&block, &state));
    EXPECT_EQ(NORMAL_RAW_BLOCK, state);
    EXPECT_EQ(expected, block);
  }
  ASSERT_EQ(0, m_fifo.GetVideoBlock(&block, &state));
  EXPECT_EQ(END_RAW_BLOCK, state);
  // The variable still held the second block, so the null shows that Get clears its output when it
  // has no block to give.
  EXPECT_EQ(nullptr, block);
  EXPECT_TRUE(Logged("NOTHING_RAW_BLOCK m_udwVideoAddBlockNum 0\n"));
  // The number is the count after the block has been taken: two were queued, so 0 belongs to the
  // second one.
  EXPECT_TRUE(Logged("NORMAL_RAW_BLOCK? m_udwVideoAddBlockNum-- 0\n"));
  EXPECT_TRUE(Logged("END_RAW_BLOCK m_udwVideoAddBlockNum 0\n"));
}

TEST_F(RawFifoTest, FreeListEmptiesAndRefillsWithItsEvent) {
  OpenBoth(2);
  qv::sys::Event* freed = nullptr;
  ASSERT_EQ(0, m_fifo.GetVideoFreeEvent(&freed));
  CRawBlock* a = nullptr;
  CRawBlock* b = nullptr;
  CRawBlock* none = nullptr;
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&a));
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&b));
  // An empty free list is not an error. The status stays 0 and just the block pointer tells the
  // producer that it has to wait.
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&none));
  EXPECT_NE(nullptr, a);
  EXPECT_NE(nullptr, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(nullptr, none);
  freed->Reset();  // the producer's part when it finds the list empty
  ASSERT_EQ(0, m_fifo.FreeVideoBlock(a));
  EXPECT_TRUE(freed->IsSet());
  // With two blocks in the pool and b still held, a is the single free one, so the identity check
  // does not depend on the order of the free list.
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&none));
  EXPECT_EQ(a, none);
}

TEST_F(RawFifoTest, BlocksInTheWrongPlaceAreRefused) {
  OpenBoth(2);
  // A second FIFO with the same sizes provides a block that looks right but does not belong to the
  // first one.
  CRawFIFO other;
  ASSERT_EQ(0, other.Open(1, kAudioBytes, kRate, kSamples, 1, kVideoBytes, kFrames));
  CRawBlock* foreign = nullptr;
  ASSERT_EQ(0, other.NewVideoBlock(&foreign));
  CRawBlock* video = nullptr;
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&video));
  // This address is kept after the block has gone back to the free list, to stand for a producer
  // that uses a block it no longer holds.
  CRawBlock* stillFree = nullptr;
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&stillFree));
  ASSERT_EQ(0, m_fifo.FreeVideoBlock(stillFree));
  uint16_t request = 0;
  struct Case {
    const char* name;
    int32_t status;
  };
  // The calls run while the array is filled, from top to bottom, and the loop below just compares
  // the stored statuses. All of them act on the same state, so none may move a block.
  const Case cases[] = {
      {"another FIFO's block added", m_fifo.AddVideoBlock(foreign, &request)},
      {"a free block added", m_fifo.AddVideoBlock(stillFree, &request)},
      {"a video block freed as audio", m_fifo.FreeAudioBlock(video)},
      {"a free block freed again", m_fifo.FreeVideoBlock(stillFree)},
      {"null freed", m_fifo.FreeVideoBlock(nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kErrRawFifoStrayBlock, c.status);
  }
  // The refusals above did not take the block away from the producer, so adding it still works.
  ASSERT_EQ(0, m_fifo.AddVideoBlock(video, &request));
  EXPECT_EQ(kErrRawFifoStrayBlock, m_fifo.AddVideoBlock(video, &request)) << "added twice";
  EXPECT_EQ(kErrRawFifoStrayBlock, m_fifo.FreeVideoBlock(video)) << "freed while queued";
  // The second add and the free while queued must not change the queue, which still holds the
  // block exactly once.
  EXPECT_EQ(1u, m_fifo.VideoQueued());
}

// ---- end of the job -----------------------------------------------------------------------------------------------

TEST_F(RawFifoTest, ForceEndMasksTheMediaThatNeverGotData) {
  struct Case {
    const char* name;
    const char* adds;
    // The bits name the media that never received a block. Video and picture are set together,
    // since neither can exist without a video block.
    uint16_t mask;
  };
  const Case cases[] = {
      {"video but no audio", "VVV", EFIFO_AUDIO},
      {"nothing at all", "", EFIFO_AUDIO | EFIFO_VIDEO | EFIFO_PICTURE},
      {"audio but no video", "vA", EFIFO_VIDEO | EFIFO_PICTURE},  // ending video makes audio due
      {"both", "VVVVVVVVVVVA", 0},                                 // audio is due after ten video blocks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CRawFIFO fifo;
    // Twenty blocks per medium are enough for eleven video blocks in a row, because this test adds
    // without taking anything out.
    ASSERT_EQ(0, fifo.Open(20, kAudioBytes, kRate, kSamples, 20, kVideoBytes, kFrames));
    for (const char* p = c.adds; *p; ++p) {
      CRawBlock* block = nullptr;
      uint16_t request = 0;
      if (*p == 'V') {
        ASSERT_EQ(0, fifo.NewVideoBlock(&block));
        ASSERT_EQ(0, fifo.AddVideoBlock(block, &request));
      } else if (*p == 'A') {
        ASSERT_EQ(0, fifo.NewAudioBlock(&block));
        ASSERT_EQ(0, fifo.AddAudioBlock(block, &request));
      } else {
        // Any other letter ends video. Without that, audio could not be the first block, since
        // video is due on a fresh FIFO.
        ASSERT_EQ(0, fifo.AddVideoBlock(nullptr, &request));
      }
    }
    // Starting with all bits set makes the expected 0 of the last case meaningful: ForceEnd must
    // have written it.
    uint16_t mask = 0xFFFF;
    ASSERT_EQ(0, fifo.ForceEnd(&mask));
    EXPECT_EQ(c.mask, mask);
    EXPECT_TRUE(fifo.AudioEnded());
    EXPECT_TRUE(fifo.VideoEnded());
  }
}

TEST_F(RawFifoTest, SendEndWaitsForQueuedVideo) {
  OpenBoth();
  // Starts at 1 so that the 0 expected below has to come from the call.
  uint32_t end = 1;
  CRawBlock* video = Queue('V');
  uint16_t mask = 0;
  ASSERT_EQ(0, m_fifo.ForceEnd(&mask));
  EXPECT_EQ(EFIFO_AUDIO, mask);
  // ForceEnd closes both media to new data but keeps the queued video block, so sending is not
  // finished yet.
  ASSERT_EQ(0, m_fifo.IsSendEnd(&end));
  EXPECT_EQ(0u, end);
  CRawBlock* taken = nullptr;
  uint16_t state = 0;
  ASSERT_EQ(0, m_fifo.GetVideoBlock(&taken, &state));
  EXPECT_EQ(video, taken);
  // Taking the block is enough. It has not been freed at this point, and the FIFO already reports
  // the end.
  ASSERT_EQ(0, m_fifo.IsSendEnd(&end));
  EXPECT_EQ(1u, end);
  EXPECT_TRUE(Logged("RAW FIFO send End\n"));
}

// ---- the raw audio walk -------------------------------------------------------------------------------------------

class RawAudioWalkTest : public RawFifoTest {
 protected:
  // The base fixture goes first because it prepares the log. Without video, audio is due at each
  // add, so Queue('A') can be called repeatedly.
  void SetUp() override {
    RawFifoTest::SetUp();
    ASSERT_EQ(0, m_fifo.Open(4, kAudioBytes, kRate, kSamples, 0, 0, kFrames));  // audio only: always audio
  }
  // Returns the start of the block's buffer, to which the dismiss steps add an offset.
  static uint8_t* Buffer(CRawBlock* block) {
    uint32_t size = 0;
    uint8_t* buffer = nullptr;
    EXPECT_EQ(0, block->GetArea(&size, &buffer));
    return buffer;
  }
};

TEST_F(RawAudioWalkTest, WalksTheQueueAndRestartsAfterTheLastBlock) {
  CRawBlock* next = nullptr;
  // Null means "from the read start", while a block means "the one after this". On an empty queue
  // the first form gives null with status 0.
  ASSERT_EQ(0, m_fifo.GetNextAudioBlock(nullptr, &next));
  EXPECT_EQ(nullptr, next);
  CRawBlock* a = Queue('A');
  CRawBlock* b = Queue('A');
  ASSERT_EQ(0, m_fifo.GetNextAudioBlock(nullptr, &next));
  EXPECT_EQ(a, next);
  ASSERT_EQ(0, m_fifo.GetNextAudioBlock(a, &next));
  EXPECT_EQ(b, next);
  EXPECT_EQ(2u, m_fifo.AudioQueued());  // walking takes nothing

  ASSERT_EQ(0, m_fifo.GetNextAudioBlock(b, &next));  // the last one: the reader has caught up
  EXPECT_EQ(nullptr, next);
  // Blocks a and b are still queued, yet the walk does not begin again at a. Passing the last
  // block has emptied the read start, so data already read is not delivered twice.
  ASSERT_EQ(0, m_fifo.GetNextAudioBlock(nullptr, &next));
  EXPECT_EQ(nullptr, next);
  CRawBlock* c = Queue('A');
  ASSERT_EQ(0, m_fifo.GetNextAudioBlock(nullptr, &next));
  EXPECT_EQ(c, next) << "the block added after the reader caught up is the new read start";
}

TEST_F(RawAudioWalkTest, DismissReleasesTheBlockItIsGivenAtItsEnd) {
  CRawBlock* a = Queue('A');
  CRawBlock* b = Queue('A');
  qv::sys::Event* freed = nullptr;
  ASSERT_EQ(0, m_fifo.GetAudioFreeEvent(&freed));
  // Open leaves the event set, so it is cleared first. The check after the loop then proves that a
  // release set it.
  freed->Reset();

  struct Step {
    const char* name;
    CRawBlock* block;
    // The offset is counted from the start of the block's buffer. Medium 1 is audio; the value 2
    // makes the call a logged no-op with status 0.
    uint32_t offset, size, medium;
    int32_t status;
    uint32_t queuedAfter;
  };
  // What releases a block is the dismissed range reaching its end. For a, 0 + 8 = 8 is short of
  // 16, while 8 + 8 = 16 releases it. For b, 4 + 12 = 16 is enough although bytes 0 to 3 were
  // never dismissed. Block b is refused while a is still the head, so release follows queue order.
  const Step steps[] = {
      {"first half", a, 0, kAudioBytes / 2, 1, 0, 2},
      {"other medium", a, kAudioBytes / 2, kAudioBytes / 2, 2, 0, 2},
      {"end of a block that is not the head", b, 0, kAudioBytes, 1, kErrRawFifoStrayBlock, 2},
      {"second half of the head", a, kAudioBytes / 2, kAudioBytes / 2, 1, 0, 1},
      {"end of the new head", b, 4, kAudioBytes - 4, 1, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.status, m_fifo.DismissAudio(s.block, Buffer(s.block) + s.offset, s.size, s.medium));
    EXPECT_EQ(s.queuedAfter, m_fifo.AudioQueued());
  }
  EXPECT_TRUE(freed->IsSet());
  EXPECT_TRUE(Logged("Not Audio Dismiss "));
  EXPECT_TRUE(Logged("# Error: -31658 : "));
  // Both blocks are free again, and nothing else is: exactly four come out of the free list.
  std::vector<CRawBlock*> out;
  // New signals an empty free list by a null block with status 0, so the loop has to test both. A
  // block released twice would show up as a fifth one.
  for (CRawBlock* block = nullptr; m_fifo.NewAudioBlock(&block) == 0 && block;) out.push_back(block);
  EXPECT_EQ(4u, out.size());
  CRawBlock* next = nullptr;
  // Neither block was ever walked, so the read start was still a. Releasing has to move it on, or
  // a reader would get a block that is back with the producer.
  ASSERT_EQ(0, m_fifo.GetNextAudioBlock(nullptr, &next));
  EXPECT_EQ(nullptr, next) << "a released block is never the read start";
}

// ---- opening and failures -----------------------------------------------------------------------------------------

int g_allocationsBeforeFault = 0;
// Compares first and decrements afterwards: a start value of 2 gives false, false, true. The count
// then goes on falling, so each later allocation fails too until the hook is removed.
bool FailAfterCount() { return g_allocationsBeforeFault-- <= 0; }

TEST_F(RawFifoTest, BlockWithoutBufferFailsOpenAndClosesTheFifo) {
  g_allocationsBeforeFault = 2;  // the first block's buffer and free-list node, then the second buffer fails
  qv::stream::SetRawAllocFault(FailAfterCount);
  // Open hands back the code of the failing block and undoes the part already built.
  EXPECT_EQ(kErrRawBlockAlloc, m_fifo.Open(4, kAudioBytes, kRate, kSamples, 4, kVideoBytes, kFrames));
  qv::stream::SetRawAllocFault(nullptr);
  qv::sys::Event* event = nullptr;
  EXPECT_EQ(kErrRawFifoNoMutexVideoFree, m_fifo.GetVideoFreeEvent(&event));
  // Closed, so it opens again.
  ASSERT_EQ(0, m_fifo.Open(4, kAudioBytes, kRate, kSamples, 4, kVideoBytes, kFrames));
  // Opening an open FIFO is refused; it has to be closed first.
  EXPECT_EQ(kErrRawFifoAlreadyOpen, m_fifo.Open(4, kAudioBytes, kRate, kSamples, 4, kVideoBytes, kFrames));
}

TEST_F(RawFifoTest, FailedNodeLeavesTheListsUnchanged) {
  OpenBoth();
  CRawBlock* block = nullptr;
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&block));
  uint16_t request = 0;
  // With 0 the very first allocation fails, which here is the list node needed by Add and then the
  // one needed by Free.
  g_allocationsBeforeFault = 0;
  qv::stream::SetRawAllocFault(FailAfterCount);
  EXPECT_EQ(kErrRawFifoNodeAlloc, m_fifo.AddVideoBlock(block, &request));
  // The failed Add left the block with the producer, so this gives the allocation code and not the
  // stray-block code. The same holds after the failed Free, which is why the final Add succeeds.
  EXPECT_EQ(kErrRawFifoNodeAlloc, m_fifo.FreeVideoBlock(block));
  qv::stream::SetRawAllocFault(nullptr);
  EXPECT_EQ(0u, m_fifo.VideoQueued());
  ASSERT_EQ(0, m_fifo.AddVideoBlock(block, &request));
  EXPECT_EQ(1u, m_fifo.VideoQueued());
}

TEST_F(RawFifoTest, NotOpenFailsWithEachCode) {
  qv::sys::Event* event = nullptr;
  struct Case {
    const char* name;
    // The expected codes are written as numbers so that a changed constant is noticed here, since
    // callers see the numeric value.
    int32_t status, expected;
  };
  CRawBlock* block = nullptr;
  uint16_t state = 0;
  // The initialisers make the calls in order on a FIFO that was never opened. Closing such a FIFO
  // is a successful no-op.
  const Case cases[] = {
      {"video free event", m_fifo.GetVideoFreeEvent(&event), -31272},
      {"video add event", m_fifo.GetVideoAddEvent(&event), -31273},
      {"audio free event", m_fifo.GetAudioFreeEvent(&event), -31651},
      {"audio add event", m_fifo.GetAudioAddEvent(&event), -31652},
      {"new block", m_fifo.NewVideoBlock(&block), -31285},
      {"get block", m_fifo.GetAudioBlock(&block, &state), -31285},
      {"close", m_fifo.Close(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.status);
  }
  EXPECT_TRUE(Logged("# Error: -31272 : Not RawFIFO Mutex\n"));
  EXPECT_TRUE(Logged("# Error: -31285 : nothing mutex\n"));
}

TEST_F(RawFifoTest, CloseDeletesBlocksWhereverTheyAre) {
  // With three video blocks, one ends up queued, one held by the producer and one on the free
  // list, so Close meets a block in each place.
  OpenBoth(3);
  Queue('V');                      // queued
  CRawBlock* held = nullptr;       // with the producer
  ASSERT_EQ(0, m_fifo.NewVideoBlock(&held));
  // Close also deletes the block that the producer holds, so that pointer must not be used from
  // here on.
  ASSERT_EQ(0, m_fifo.Close());    // LeakSanitizer reports any block left behind
  EXPECT_TRUE(Logged("GetVideoBlock Free "));
  EXPECT_TRUE(Logged("NewVideoBlock Free "));
  EXPECT_TRUE(Logged("NewAudioBlock Free "));
  // A closed FIFO reports its media as ended, which lets a loop that polls this flag finish.
  EXPECT_TRUE(m_fifo.VideoEnded());
}

}  // namespace
