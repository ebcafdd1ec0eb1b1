// The DMA lists the driver builds, carried out by the board through the kernel's DMA space: bytes move between
// host buffers and the board only through live mappings, page by page as the list gives them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BoardFixture.h"
#include "MappedBuffer.h"
#include "TestFirmware.h"
#include "platform/kernel/DmaSpace.h"

namespace qv::board::testing {
namespace {

using kernel::DmaFault;
using kernel::DmaSpace;

class BoardDmaTest : public BoardTest {
 protected:
  BoardDmaTest() { DmaSpace::Instance().TakeFaults(); }

  static void FillWords(MappedBuffer& buffer, uint32_t seed) {
    for (size_t i = 0; i < buffer.size() / 4; ++i) {
      const uint32_t word = (seed + static_cast<uint32_t>(i) * 0x010203) & 0xFFFFFF;
      std::memcpy(buffer.data() + 4 * i, &word, 4);
    }
  }
  // A VDSP program of ours that fills the buffer, one word in each 4 bytes.
  static void FillProgram(MappedBuffer& buffer, uint32_t seed) {
    const auto file = DspProgram::BuildVdsp("vdsp-dma", 1, 0,
                                            CountingWords(buffer.size() / 4 - DspProgram::kIdentityWords, seed));
    ASSERT_TRUE(file.has_value());
    const std::vector<uint32_t> words = DspProgram::ReadVdspFile(*file).value();
    ASSERT_EQ(buffer.size(), 4 * words.size());
    std::memcpy(buffer.data(), words.data(), buffer.size());
  }
  static std::vector<uint32_t> WordsOf(MappedBuffer& buffer) {
    std::vector<uint32_t> words(buffer.size() / 4);
    std::memcpy(words.data(), buffer.data(), buffer.size());
    return words;
  }
};

TEST_F(BoardDmaTest, MemoryWriteCarriesAMultiPageBufferIntoTheMemoryItNamesAndStagesItForTheVideoDsp) {
  BoardHost host = Host();
  MappedBuffer program(3 * MappedBuffer::kPage, 0x100);
  ASSERT_EQ(4u, program.Segments()) << "three pages from 0x100 into a page";
  ASSERT_NO_FATAL_FAILURE(FillProgram(program, 1));

  EXPECT_EQ(kBoardErrAsleep, host.Command('W', program.List({'y', 0x101000})).status);
  EXPECT_EQ(kBoardErrAsleep, host.Command('S').status);
  host.HostCommand(kHostWakeUp);
  EXPECT_EQ(kBoardErrNothingStaged, host.Command('S').status);
  ASSERT_EQ(kBoardOk, host.Command('W', program.List({'y', 0x101000})).status);
  EXPECT_EQ(WordsOf(program), Board().ReadMemory('y', 0x101000, program.size() / 4));
  EXPECT_EQ((std::vector<uint32_t>{0, 0}), Board().ReadMemory('y', 0x101000 + program.size() / 4, 2));
  EXPECT_EQ((std::vector<uint32_t>{0}), Board().ReadMemory('x', 0x101000, 1));

  EXPECT_TRUE(Board().Loaded().vdsp.empty());
  ASSERT_EQ(kBoardOk, host.Command('S').status);
  const std::string vdsp = Board().Loaded().vdsp;
  EXPECT_EQ(0u, vdsp.rfind("vdsp-dma/1.0:", 0)) << vdsp;
  EXPECT_EQ((std::vector<uint32_t>{1 | 2}), host.Command('t').data) << "the VDSP program is there now";
  EXPECT_EQ(kBoardErrNothingStaged, host.Command('S').status) << "a staged program is sent once";

  // Another program is another identity; the same program the same one.
  ASSERT_NO_FATAL_FAILURE(FillProgram(program, 2));
  ASSERT_EQ(kBoardOk, host.Command('W', program.List({'y', 0x101000})).status);
  ASSERT_EQ(kBoardOk, host.Command('S').status);
  EXPECT_NE(vdsp, Board().Loaded().vdsp);
  ASSERT_NO_FATAL_FAILURE(FillProgram(program, 1));
  ASSERT_EQ(kBoardOk, host.Command('W', program.List({'y', 0x101000})).status);
  ASSERT_EQ(kBoardOk, host.Command('S').status);
  EXPECT_EQ(vdsp, Board().Loaded().vdsp);

  EXPECT_EQ(kBoardErrMemoryType, host.Command('W', program.List({'q', 0})).status);
  EXPECT_EQ(kBoardErrAddress, host.Command('W', program.List({'p', 0xFFFF00})).status);
  EXPECT_TRUE(DmaSpace::Instance().TakeFaults().empty());
}

TEST_F(BoardDmaTest, AListMovesBytesOnlyThroughLiveMappings) {
  BoardHost host = Host();
  host.HostCommand(kHostWakeUp);
  MappedBuffer released(2 * MappedBuffer::kPage);
  FillWords(released, 0x333333);
  const std::vector<uint32_t> stale = released.List({'x', 0x2000});
  released.Release();

  // The board reads nothing through a mapping the driver has ended.
  EXPECT_EQ(kBoardErrDmaFault, host.Command('W', stale).status);
  std::vector<DmaFault> faults = DmaSpace::Instance().TakeFaults();
  ASSERT_EQ(1u, faults.size());
  EXPECT_EQ(DmaList::BusAddress(stale[4]), faults[0].busAddress);
  EXPECT_FALSE(faults[0].toHost);
  EXPECT_EQ(Board().ReadMemory('x', 0x2000, 4), (std::vector<uint32_t>{0, 0, 0, 0}));

  // Nor writes through one: the entry list the board would write back lands nowhere.
  MappedBuffer entries(12);
  const uint32_t words[] = {1, 0x00020001, 0x00040003};
  std::memcpy(entries.data(), words, sizeof words);
  ASSERT_EQ(kBoardOk, host.Command('N', entries.List()).status);
  MappedBuffer target(MappedBuffer::kPage);
  const std::vector<uint32_t> gone = target.List();
  target.Release();
  EXPECT_EQ(kBoardErrDmaFault, host.Command('n', gone).status);
  faults = DmaSpace::Instance().TakeFaults();
  ASSERT_EQ(1u, faults.size());
  EXPECT_TRUE(faults[0].toHost);
  for (size_t i = 0; i < target.size(); ++i) ASSERT_EQ(0, target.data()[i]) << i;

  // A list whose second part was released: the first part is read, then the transfer fails.
  MappedBuffer live(MappedBuffer::kPage);
  std::vector<uint32_t> mixed = live.List();
  const std::vector<uint32_t> tail = stale;  // total, type, address, then its pairs
  mixed[0] += tail[0];
  mixed.insert(mixed.end(), tail.begin() + 3, tail.end());
  EXPECT_EQ(kBoardErrDmaFault, host.Command('V', mixed).status);
  EXPECT_EQ(1u, DmaSpace::Instance().TakeFaults().size());
  EXPECT_EQ((std::vector<uint32_t>{0}), host.Command('f', {3}).data) << "a failed transfer counts nothing";
}

TEST_F(BoardDmaTest, AListWhoseSegmentsDoNotAddUpIsRefusedBeforeAnythingMoves) {
  BoardHost host = Host();
  MappedBuffer buffer(2 * MappedBuffer::kPage);
  std::vector<uint32_t> list = buffer.List();

  std::vector<uint32_t> shortTotal = list;
  shortTotal[0] -= 4;
  std::vector<uint32_t> emptySegment = list;
  emptySegment.insert(emptySegment.end(), {0, list[2]});
  std::vector<uint32_t> tooMany{0};
  for (size_t i = 0; i < DmaList::kMaxSegments + 1; ++i) tooMany.insert(tooMany.end(), {4, list[2]});
  tooMany[0] = 4 * (DmaList::kMaxSegments + 1);
  std::vector<uint32_t> noSegment{0};

  for (const auto& bad : {shortTotal, emptySegment, tooMany, noSegment}) {
    for (char letter : {'V', 'a', 'R', 'A', 'N', 'n'}) {
      SCOPED_TRACE(std::string("letter ") + letter + ", " + std::to_string(bad.size()) + " words");
      EXPECT_EQ(kBoardErrDmaList, host.Command(letter, bad).status);
    }
  }
  EXPECT_EQ(0u, Board().HeldReads());
  EXPECT_TRUE(DmaSpace::Instance().TakeFaults().empty());
}

TEST_F(BoardDmaTest, EntryPointsGoToTheBoardAndComeBackAsFarAsTheBufferHasRoom) {
  BoardHost host = Host();
  MappedBuffer entries(4 + 8 * 3);
  const uint32_t words[] = {3, 0 | 0 << 16, 30 | 0 << 16, 0 | 1 << 16, 0, 1 | 2 << 16, 3 | 4 << 16};
  std::memcpy(entries.data(), words, sizeof words);
  ASSERT_EQ(kBoardOk, host.Command('N', entries.List()).status);

  MappedBuffer all(4 + 8 * 256);
  ASSERT_EQ(kBoardOk, host.Command('n', all.List()).status);
  EXPECT_EQ(0, std::memcmp(words, all.data(), sizeof words));
  MappedBuffer two(4 + 8 * 2 + 4);
  ASSERT_EQ(kBoardOk, host.Command('n', two.List()).status);
  EXPECT_EQ(0, std::memcmp(words, two.data(), 4 + 8 * 2)) << "the count of all, the entries that fit";
  EXPECT_EQ(0u, two.data()[4 + 8 * 2]);

  // A count beyond 256, and a count whose entries the buffer does not hold.
  const uint32_t tooMany = Firmware::kMaxEntries + 1;
  std::memcpy(entries.data(), &tooMany, 4);
  EXPECT_EQ(kBoardErrValue, host.Command('N', entries.List()).status);
  const uint32_t four = 4;
  std::memcpy(entries.data(), &four, 4);
  EXPECT_EQ(kBoardErrLength, host.Command('N', entries.List()).status);
  ASSERT_EQ(kBoardOk, host.Command('n', all.List()).status);
  EXPECT_EQ(0, std::memcmp(words, all.data(), sizeof words)) << "refused lists change nothing";
}

TEST_F(BoardDmaTest, InputBuffersAreReadAndCounted) {
  BoardHost host = Host();
  MappedBuffer video(5000, 8);
  MappedBuffer audio(1536);
  MappedBuffer raw(MappedBuffer::kPage);
  ASSERT_EQ(kBoardOk, host.Command('V', video.List()).status);
  ASSERT_EQ(kBoardOk, host.Command('V', video.List()).status);
  ASSERT_EQ(kBoardOk, host.Command('a', audio.List()).status);
  ASSERT_EQ(kBoardOk, host.Command('R', raw.List()).status);
  EXPECT_EQ((std::vector<uint32_t>{10000}), host.Command('f', {3}).data);
  EXPECT_EQ((std::vector<uint32_t>{1536}), host.Command('f', {4}).data);
  EXPECT_EQ((std::vector<uint32_t>{4096}), host.Command('f', {5}).data);
}

TEST_F(BoardDmaTest, TheBoardHoldsTwoReadsAtMost) {
  BoardHost host = Host();
  MappedBuffer first(0x10000), second(0x10000), third(0x10000);
  EXPECT_EQ(kBoardOk, host.Command('A', first.List()).status);
  EXPECT_EQ(kBoardOk, host.Command('A', second.List()).status);
  EXPECT_EQ(kBoardErrReadsFull, host.Command('A', third.List()).status);
  EXPECT_EQ(2u, Board().HeldReads());
  host.HostCommand(kHostAbort);
  EXPECT_EQ(0u, Board().HeldReads()) << "abort forgets the reads";
  EXPECT_EQ(kBoardOk, host.Command('A', third.List()).status);
  host.HostCommand(kHostNmiReset);
  EXPECT_EQ(0u, Board().HeldReads()) << "so does a reset";
}

}  // namespace
}  // namespace qv::board::testing
