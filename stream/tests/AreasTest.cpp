// The area containers: piece tables, ownership on deletion, and the padding packet of a PES area.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "stream/areas/CAdjustPluralArea.h"
#include "stream/areas/CAllocArea.h"
#include "stream/areas/CFIFOArea.h"
#include "stream/areas/CMultiPluralArea.h"
#include "stream/areas/CPESArea.h"
#include "stream/areas/CRawFIFOArea.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/LogFixture.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Bytes;
using qv::test::CountingPieces;
using qv::test::PieceSizes;
using qv::test::VectorArea;
using Sizes = std::vector<uint32_t>;
using ByteVec = std::vector<uint8_t>;

class AreaTest : public qv::test::LoggedTest {};

// ---- CAllocArea ------------------------------------------------------------------------------------------------

// A buffer that cannot be had logs the line of the program: the library's, or the multiplexer's with the size. The
// child limits its address space, so that the allocation fails for real.
TEST(AllocAreaFailure, EachProgramLogsItsLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#endif
  constexpr uint32_t kSize = 512u << 20;
  if (const std::string role = qv::test::ChildRole(); role == "library" || role == "multiplexer") {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlimit limit{static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (64u << 20), RLIM_INFINITY};
    (void)setrlimit(RLIMIT_AS, &limit);
    qv::stream::SetAllocAreaFailureWithSize(role == "multiplexer");
    CAllocArea area;
    qv::test::TellParent(area.Open(kSize) == kErrAllocAreaAlloc ? "done" : "bad");
    _exit(0);
  }
  const struct {
    const char* role;
    std::string line;
  } cases[] = {
      {"library", "# Error: -21202 : Alloc CAllocArea\n"},
      {"multiplexer", "# Error: -21202 : Cannot Alloc CAllocArea [size : " + std::to_string(kSize) + "] \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    qv::test::TempRoot root;
    const std::string log = root.dir() + "/qv.log";
    qv::test::SetLogValues(qv::test::kManagerKey, "print error", log.c_str());
    qv::test::ChildProcess child("AllocAreaFailure.EachProgramLogsItsLine", c.role);
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.WaitFor("done"));
    child.Wait();
    EXPECT_EQ(c.line, qv::test::ReadFileText(log));
  }
}

TEST_F(AreaTest, AllocAreaRefusesUseBeforeOpenAndASecondOpen) {
  CAllocArea area;
  uint32_t count = 9, size = 9;
  uint8_t* data = nullptr;
  VectorArea source(CountingPieces({4}));
  EXPECT_EQ(-21200, area.Register(&count));
  EXPECT_EQ(-21201, area.Index(0, &data, &size));
  EXPECT_EQ(-31202, area.SetSize(0));
  EXPECT_EQ(-31204, area.Copy(&source));
  EXPECT_TRUE(Logged("# Error: -21200 : Not Initialized yet! CAllocArea\n"));

  ASSERT_EQ(0, area.Open(0));  // empty, but allocated
  EXPECT_EQ(0, area.Register(&count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ(0, area.Index(0, &data, &size));
  EXPECT_NE(nullptr, data);
  EXPECT_EQ(0u, size);
  EXPECT_EQ(-31201, area.Open(16));
  EXPECT_TRUE(Logged("# Error: -31201 : Open twice CAllocArea\n"));
  EXPECT_EQ(-31200, area.Index(1, &data, &size));
  EXPECT_TRUE(Logged("# Error: -31200 : Out of index range CAllocArea\n"));

  area.Close();
  ASSERT_EQ(0, area.Open(16));
  EXPECT_EQ(-31203, area.SetSize(17));
  EXPECT_TRUE(Logged("# Error: -31203 : Can not change big size CAllocArea\n"));
  EXPECT_EQ(0, area.SetSize(5));
  EXPECT_EQ(Sizes{5}, PieceSizes(area));
}

TEST_F(AreaTest, AllocAreaCopyFillsItsRoomInOrder) {
  struct Case {
    const char* name;
    Sizes pieces;
    uint32_t room;
    int32_t status;
    uint32_t size;    // the area's size afterwards
    uint32_t copied;  // bytes that reached the buffer
  };
  const Case kCases[] = {
      {"exact fit", {3, 0, 5}, 8, 0, 8, 8},
      {"room to spare", {2, 2}, 10, 0, 4, 4},
      {"no pieces", {}, 10, 0, 0, 0},
      {"second piece too long: first copied, size kept", {3, 6}, 8, -31205, 8, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    CAllocArea area;
    ASSERT_EQ(0, area.Open(c.room));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(0, area.Index(0, &data, &size));
    std::memset(data, 0xEE, c.room);
    VectorArea source(CountingPieces(c.pieces));
    EXPECT_EQ(c.status, area.Copy(&source));
    EXPECT_EQ(c.size, area.Size());
    ByteVec expected(c.room, 0xEE);
    for (uint32_t i = 0; i < c.copied; ++i) expected[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(expected, ByteVec(data, data + c.room));
    EXPECT_EQ("", Log());  // -31205 is not logged
  }
  // The source's own error comes back as it is.
  CAllocArea area;
  ASSERT_EQ(0, area.Open(8));
  VectorArea failing(CountingPieces({2}));
  failing.indexError = -12345;
  EXPECT_EQ(-12345, area.Copy(&failing));
}

// ---- CAdjustPluralArea -----------------------------------------------------------------------------------------

TEST_F(AreaTest, AdjustTrimsOrPadsOnce) {
  struct Case {
    const char* name;
    int32_t delta;
    int32_t status;
    Sizes sizes;
    uint32_t total;
  };
  // Source pieces of 10, 20 and 30 bytes.
  const Case kCases[] = {
      {"trim the whole last piece: it stays with size 0", -30, 0, {10, 20, 0}, 30},
      {"trim into the middle piece", -35, 0, {10, 15}, 25},
      {"trim one byte", -1, 0, {10, 20, 29}, 59},
      {"trim everything", -60, 0, {0}, 0},
      {"trim more than the total", -61, -31845, {10, 20, 30}, 60},
      {"pad 0 appends an empty piece", 0, 0, {10, 20, 30, 0}, 60},
      {"pad 5 zero bytes", 5, 0, {10, 20, 30, 5}, 65},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    int32_t status = 1;
    CAdjustPluralArea area(new VectorArea(CountingPieces({10, 20, 30})), &status);
    ASSERT_EQ(0, status);
    const ByteVec before = Bytes(area);
    EXPECT_EQ(c.status, area.Adjust(c.delta));
    EXPECT_EQ(c.status == 0, area.IsAdjusted());
    EXPECT_EQ(c.sizes, PieceSizes(area));
    EXPECT_EQ(c.total, area.Total());
    // The bytes are the source's, cut or followed by zeros.
    ByteVec expected(before.begin(), before.begin() + std::min<size_t>(before.size(), c.total));
    expected.resize(c.total, 0);
    EXPECT_EQ(expected, Bytes(area));
  }
  EXPECT_TRUE(Logged("# Error: -31845 : Size Error! (CAdjustPluralArea::Adjust)\n"));
  EXPECT_TRUE(Logged(" Origin Area Size = 60\n Alignment Area Size = 25\n"));
}

TEST_F(AreaTest, AdjustAgainOnlyAfterCancel) {
  int deleted = 0;
  int32_t status = 1;
  {
    CAdjustPluralArea area(new VectorArea(CountingPieces({10, 20, 30}), &deleted), &status);
    ASSERT_EQ(0, status);
    ASSERT_EQ(0, area.Adjust(-35));
    EXPECT_EQ(-31843, area.Adjust(4));
    EXPECT_TRUE(Logged("# Error: -31843 : Already Adjusted! (CAdjustPluralArea::Adjust)\n"));
    EXPECT_EQ((Sizes{10, 15}), PieceSizes(area));

    ASSERT_EQ(0, area.CancelAdjust());
    EXPECT_FALSE(area.IsAdjusted());
    EXPECT_EQ((Sizes{10, 20, 30}), PieceSizes(area));
    EXPECT_EQ(60u, area.Total());

    ASSERT_EQ(0, area.Adjust(4));
    EXPECT_EQ((Sizes{10, 20, 30, 4}), PieceSizes(area));
    ASSERT_EQ(0, area.CancelAdjust());  // drops the padding
    ASSERT_EQ(0, area.Adjust(-60));
    EXPECT_EQ(Sizes{0}, PieceSizes(area));
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(-31823, area.Index(1, &data, &size));
    EXPECT_TRUE(Logged("# Error: -31823 : Size Error! (CAdjustPluralArea::Index)\n"));
    EXPECT_EQ(0, deleted);
  }
  EXPECT_EQ(1, deleted);  // the source went with the adjusted area
}

TEST_F(AreaTest, AdjustConstructionFailureLeavesTheSourceWithTheCaller) {
  int32_t status = 1;
  CAdjustPluralArea none(nullptr, &status);
  EXPECT_EQ(-31841, status);
  EXPECT_TRUE(Logged("# Error: -31841 : Can not Open Area! (CAdjustPluralArea)\n"));

  for (bool failRegister : {true, false}) {
    SCOPED_TRACE(failRegister ? "Register fails" : "Index fails");
    int deleted = 0;
    auto source = std::make_unique<VectorArea>(CountingPieces({4}), &deleted);
    (failRegister ? source->registerError : source->indexError) = -777;
    {
      CAdjustPluralArea area(source.get(), &status);
      EXPECT_EQ(-777, status);
      uint32_t count = 0;
      uint8_t* data = nullptr;
      uint32_t size = 0;
      EXPECT_EQ(-31842, area.Adjust(1));
      EXPECT_EQ(-31847, area.CancelAdjust());
      EXPECT_EQ(-31848, area.Register(&count));
      EXPECT_EQ(-31849, area.Index(0, &data, &size));
    }
    EXPECT_EQ(0, deleted);
  }
  EXPECT_TRUE(Logged("# Error: -31849 : Not Initialized! (CAdjustPluralArea::Index)\n"));
}

// ---- CMultiPluralArea ------------------------------------------------------------------------------------------

TEST_F(AreaTest, MultiAreaIndexesAcrossSubAreas) {
  int deleted = 0;
  {
    CMultiPluralArea multi;
    ASSERT_EQ(0, multi.Open());
    EXPECT_EQ(2u, multi.Capacity());
    ASSERT_EQ(0, multi.Add(new VectorArea(CountingPieces({1, 2}, 10), &deleted)));
    ASSERT_EQ(0, multi.Add(new VectorArea({}, &deleted)));
    ASSERT_EQ(0, multi.Add(new VectorArea(CountingPieces({3, 4, 5}, 20), &deleted)));
    EXPECT_EQ(4u, multi.Capacity());  // doubled on the third
    EXPECT_EQ(3u, multi.AreaCount());

    struct Case {
      uint32_t i;
      int32_t status;
      uint32_t size;
      uint8_t first;
    };
    const Case kCases[] = {
        {0, 0, 1, 10}, {1, 0, 2, 11}, {2, 0, 3, 20}, {3, 0, 4, 23}, {4, 0, 5, 27},
        {5, -31812, 0, 0},  // equal to the total: no sub-area holds it
        {6, -31811, 0, 0},  // above the total
    };
    uint32_t count = 0;
    ASSERT_EQ(0, multi.Register(&count));
    EXPECT_EQ(5u, count);
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.i);
      uint8_t* data = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(c.status, multi.Index(c.i, &data, &size));
      EXPECT_EQ(c.size, size);
      if (c.status == 0) {
        EXPECT_EQ(c.first, data[0]);
      }
    }
    EXPECT_TRUE(Logged("# Error: -31812 : Not Found! (CVideoDataFIFO::Index)\n"));
    EXPECT_TRUE(Logged("# Error: -31811 : Size Error! (CVideoDataFIFO::Index)\n"));
    EXPECT_EQ(0, deleted);
  }
  EXPECT_EQ(3, deleted);
}

TEST_F(AreaTest, MultiAreaFailuresKeepOwnershipWithTheCaller) {
  CMultiPluralArea multi;
  VectorArea area(CountingPieces({1}));
  uint32_t count = 0;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(-31808, multi.Add(&area));
  EXPECT_EQ(-31809, multi.Register(&count));
  EXPECT_EQ(-31810, multi.Index(0, &data, &size));
  EXPECT_TRUE(Logged("# Error: -31808 : is not Opened! (CMultiPluralArea::Add)\n"));

  ASSERT_EQ(0, multi.Open());
  EXPECT_EQ(-31807, multi.Open());
  area.registerError = -555;
  EXPECT_EQ(-555, multi.Add(&area));  // not taken: `area` lives on the stack
  EXPECT_TRUE(Logged("# Error: -555 : Cannot Get Number of Data! (CMultiPluralArea::Add)\n"));

  // A sub-area's own Index error comes back as it is.
  auto* failing = new VectorArea(CountingPieces({1}));
  ASSERT_EQ(0, multi.Add(failing));
  failing->indexError = -666;
  EXPECT_EQ(-666, multi.Index(0, &data, &size));

  multi.Close();
  EXPECT_EQ(-31809, multi.Register(&count));
  ASSERT_EQ(0, multi.Open());  // usable again
}

// ---- CPESArea --------------------------------------------------------------------------------------------------

TEST_F(AreaTest, PESAreaPaddingPacketsAreByteExact) {
  const ByteVec header = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x10};
  struct Case {
    uint32_t padding;
    ByteVec packet;
  };
  ByteVec large = {
      0x00, 0x00, 0x01,  // packet start code prefix
      0xBE,              // padding stream
      0x07, 0xFA,        // 2042 bytes follow
  };
  large.resize(2048, 0xFF);
  const Case kCases[] = {
      {8, {0x00, 0x00, 0x01, 0xBE, 0x00, 0x02, 0xFF, 0xFF}},
      {2048, large},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.padding);
    int deleted = 0;
    {
      CPESArea pes;
      ASSERT_EQ(0, pes.Open(header.data(), 6, new VectorArea(CountingPieces({3, 4}), &deleted), c.padding));
      EXPECT_EQ((Sizes{6, 3, 4, c.padding}), PieceSizes(pes));
      ByteVec expected = header;
      for (uint8_t b = 1; b <= 7; ++b) expected.push_back(b);
      expected.insert(expected.end(), c.packet.begin(), c.packet.end());
      EXPECT_EQ(expected, Bytes(pes));
      uint8_t* data = nullptr;
      uint32_t size = 0;
      EXPECT_EQ(-21430, pes.Index(4, &data, &size));
      EXPECT_TRUE(Logged("# Error: -21430 : Error! Do'nt Exist Index! (CPESArea::Index)"));
    }
    EXPECT_EQ(1, deleted);
  }
}

TEST_F(AreaTest, PESAreaPaddingSizes) {
  const uint8_t header[3] = {0xAA, 0xBB, 0xCC};
  struct Case {
    uint32_t padding;
    int32_t status;
  };
  const Case kCases[] = {
      {0, 0},      {1, -21426}, {2, -21426}, {3, -21426}, {4, -21426},
      {5, -21426}, {6, -21426}, {7, -21426}, {8, 0},
      {6 + 0xFFFF, 0},  // the largest length the field can hold
      {7 + 0xFFFF, -21426},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.padding);
    int deleted = 0;
    auto payload = std::make_unique<VectorArea>(CountingPieces({2}), &deleted);
    CPESArea pes;
    ASSERT_EQ(c.status, pes.Open(header, 3, payload.get(), c.padding));
    if (c.status != 0) {
      EXPECT_TRUE(Logged("# Error: -21426 : Error! Illegal Padding Size! (CPESArea::Open)"));
      continue;  // the payload stays ours
    }
    (void)payload.release();
    const Sizes expected = c.padding ? Sizes{3, 2, c.padding} : Sizes{3, 2};
    EXPECT_EQ(expected, PieceSizes(pes));
    if (c.padding) {
      const ByteVec bytes = Bytes(pes);
      const uint32_t length = c.padding - 6;
      EXPECT_EQ(length, (uint32_t{bytes[9]} << 8) | bytes[10]);
    }
    pes.Close();
    EXPECT_EQ(1, deleted);
  }
}

TEST_F(AreaTest, PESAreaPassesOnThePayloadsFailures) {
  const uint8_t header[1] = {0};
  uint32_t count = 0;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  CPESArea closed;
  EXPECT_EQ(-21427, closed.Register(&count));

  auto* payload = new VectorArea(CountingPieces({2}));
  CPESArea pes;
  ASSERT_EQ(0, pes.Open(header, 1, payload, 0));
  payload->indexError = -888;
  EXPECT_EQ(-888, pes.Index(1, &data, &size));
  payload->registerError = -999;
  EXPECT_EQ(-21427, pes.Register(&count));
  EXPECT_EQ(-21428, pes.Index(0, &data, &size));
  EXPECT_TRUE(Logged("# Error: -21427 : Error! Cannot Get Number of Area! (CPESArea::Register)"));
}

// ---- CFIFOArea -------------------------------------------------------------------------------------------------

TEST_F(AreaTest, FIFOAreaTableGrowsBySixteenAndShrinksFromTheEnd) {
  CFIFOArea area;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  CEncodeBlock* block = nullptr;
  EXPECT_EQ(-21404, area.Add(nullptr, nullptr, 0, EFIFO_AUDIO));
  EXPECT_EQ(-21406, area.Del());
  EXPECT_EQ(-21408, area.Index(0, &data, &size));
  EXPECT_EQ(-21410, area.Index(0, &block, &data, &size));
  EXPECT_TRUE(Logged("# Error: -21408 : Error! Buffer is not Allocated! (CFIFOArea::Index"));

  // No FIFO: closing forgets the entries, so fake blocks are safe here.
  ASSERT_EQ(0, area.Open(nullptr));
  EXPECT_EQ(16u, area.Capacity());
  uint8_t bytes[17];
  auto fake = [](uint32_t i) { return reinterpret_cast<CEncodeBlock*>(uintptr_t{0x1000} + i * 16); };
  for (uint32_t i = 0; i < 17; ++i) ASSERT_EQ(0, area.Add(fake(i), bytes + i, i, EFIFO_VIDEO));
  EXPECT_EQ(32u, area.Capacity());
  for (uint32_t i = 0; i < 17; ++i) {
    ASSERT_EQ(0, area.Index(i, &block, &data, &size));
    EXPECT_EQ(fake(i), block);
    EXPECT_EQ(bytes + i, data);
    EXPECT_EQ(i, size);
  }
  EXPECT_EQ(-21409, area.Index(17, &data, &size));
  EXPECT_EQ(-21411, area.Index(17, &block, &data, &size));

  ASSERT_EQ(0, area.Del());
  uint32_t count = 0;
  ASSERT_EQ(0, area.Register(&count));
  EXPECT_EQ(16u, count);
  ASSERT_EQ(0, area.Index(15, &block, &data, &size));
  EXPECT_EQ(fake(15), block);
  while (count--) ASSERT_EQ(0, area.Del());
  EXPECT_EQ(-21407, area.Del());
  EXPECT_TRUE(Logged("# Error: -21407 : Error! Don't Found Data! (CFIFOArea::Del)"));
}

class FIFOAreaTest : public AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    ASSERT_EQ(0, m_fifo.Open(2, 2, 4096, nullptr, nullptr));
    for (int i = 0; i < 2; ++i) {
      CEncodeBlock* block = nullptr;
      EncodeBlockControl* control = nullptr;
      ASSERT_EQ(0, m_fifo.GetBlock(&block, &control));
      ASSERT_NE(nullptr, block);
      uint32_t size = 0;
      uint8_t* dma = nullptr;
      ASSERT_EQ(0, block->GetDMAArea(&size, &dma));
      SqvDMAInfo info{};
      info.udwAudioSize = 100;
      info.udwVideoSize = 200;
      info.udwPictureCount = 1;
      std::memcpy(dma, &info, sizeof info);
      ASSERT_EQ(0, m_fifo.AddBlock(block));
      m_blocks.push_back(block);
    }
    ASSERT_EQ(0, m_fifo.FreeCount());
  }
  // An area holding the whole of one medium of every block, in two pieces per block.
  std::unique_ptr<CFIFOArea> AreaOf(uint32_t medium) {
    auto area = std::make_unique<CFIFOArea>();
    EXPECT_EQ(0, area->Open(&m_fifo));
    for (CEncodeBlock* b : m_blocks) {
      uint32_t size = 0, end = 0;
      uint8_t* p = nullptr;
      EXPECT_EQ(0, medium == EFIFO_AUDIO   ? b->GetAudioArea(&size, &p, &end)
                   : medium == EFIFO_VIDEO ? b->GetVideoArea(&size, &p, &end)
                                           : b->GetPictureArea(&size, &p, &end));
      EXPECT_EQ(0, area->Add(b, p, size / 2, medium));
      EXPECT_EQ(0, area->Add(b, p + size / 2, size - size / 2, medium));
    }
    return area;
  }

  CEncodeFIFO m_fifo;
  std::vector<CEncodeBlock*> m_blocks;
};

TEST_F(FIFOAreaTest, DeletingTheAreasReleasesTheirBlocks) {
  auto audio = AreaOf(EFIFO_AUDIO);
  auto video = AreaOf(EFIFO_VIDEO);
  auto pictures = AreaOf(EFIFO_PICTURE);
  audio.reset();
  video.reset();
  EXPECT_EQ(0, m_fifo.FreeCount());  // the picture headers are still held
  for (CEncodeBlock* b : m_blocks) {
    EXPECT_EQ(1u, b->Control()->udwAudioDismissed);
    EXPECT_EQ(1u, b->Control()->udwVideoDismissed);
  }
  pictures.reset();
  EXPECT_EQ(2, m_fifo.FreeCount());
  EXPECT_EQ(0, m_fifo.FilledCount());
}

TEST_F(FIFOAreaTest, AnAreaEmptiedByDelDismissesNothing) {
  auto audio = AreaOf(EFIFO_AUDIO);
  uint32_t count = 0;
  ASSERT_EQ(0, audio->Register(&count));
  while (count--) ASSERT_EQ(0, audio->Del());
  audio.reset();
  for (CEncodeBlock* b : m_blocks) EXPECT_EQ(0u, b->Control()->udwAudioDismissed);
  EXPECT_EQ(2, m_fifo.FilledCount());
}

// ---- CRawFIFOArea ----------------------------------------------------------------------------------------------

class RawFIFOAreaTest : public AreaTest {
 protected:
  void SetUp() override {
    AreaTest::SetUp();
    // Audio only: every request is audio.
    ASSERT_EQ(0, m_fifo.Open(2, 64, 48000, 1152, 0, 0, 299700));
    for (int i = 0; i < 2; ++i) {
      CRawBlock* block = nullptr;
      ASSERT_EQ(0, m_fifo.NewAudioBlock(&block));
      ASSERT_NE(nullptr, block);
      ASSERT_EQ(0, m_fifo.AddAudioBlock(block, nullptr));
      m_blocks.push_back(block);
    }
    ASSERT_EQ(2u, m_fifo.AudioQueued());
  }
  // An area over every queued block, in two pieces per block, as the raw audio reader builds it.
  std::unique_ptr<CRawFIFOArea> WholeQueue() {
    auto area = std::make_unique<CRawFIFOArea>();
    EXPECT_EQ(0, area->Open(&m_fifo));
    for (CRawBlock* b : m_blocks) {
      uint32_t size = 0;
      uint8_t* p = nullptr;
      EXPECT_EQ(0, b->GetArea(&size, &p));
      EXPECT_EQ(0, area->Add(b, p, 40, EFIFO_AUDIO));
      EXPECT_EQ(0, area->Add(b, p + 40, size - 40, EFIFO_AUDIO));
    }
    return area;
  }

  CRawFIFO m_fifo;
  std::vector<CRawBlock*> m_blocks;
};

TEST_F(RawFIFOAreaTest, DeletingTheAreaReleasesItsBlocks) {
  auto area = WholeQueue();
  uint32_t count = 0;
  ASSERT_EQ(0, area->Register(&count));
  EXPECT_EQ(4u, count);
  CRawBlock* block = nullptr;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(0, area->Index(3, &block, &data, &size));
  EXPECT_EQ(m_blocks[1], block);
  EXPECT_EQ(24u, size);
  area.reset();
  EXPECT_EQ(0u, m_fifo.AudioQueued());
  for (int i = 0; i < 2; ++i) {  // both blocks are free again
    ASSERT_EQ(0, m_fifo.NewAudioBlock(&block));
    EXPECT_NE(nullptr, block);
  }
}

TEST_F(RawFIFOAreaTest, AnAreaEmptiedByDelDismissesNothing) {
  auto area = WholeQueue();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0, area->Del());
  EXPECT_EQ(-31648, area->Del());
  EXPECT_TRUE(Logged("# Error: -31648 : Error! Don't Found Data! (CRawFIFOArea::Del)"));
  uint8_t* data = nullptr;
  uint32_t size = 0;
  CRawBlock* block = nullptr;
  EXPECT_EQ(-31649, area->Index(0, &data, &size));
  EXPECT_EQ(-31650, area->Index(0, &block, &data, &size));
  area.reset();
  EXPECT_EQ(2u, m_fifo.AudioQueued());

  CRawFIFOArea closed;
  EXPECT_EQ(-21249, closed.Add(nullptr, nullptr, 0, EFIFO_AUDIO));
  EXPECT_EQ(-21251, closed.Del());
  EXPECT_EQ(-21252, closed.Index(0, &data, &size));
  EXPECT_EQ(-21253, closed.Index(0, &block, &data, &size));
  EXPECT_TRUE(Logged("# Error: -21252 : Error! Buffer is not Allocated! (CRawFIFOArea::Index"));
}

}  // namespace
