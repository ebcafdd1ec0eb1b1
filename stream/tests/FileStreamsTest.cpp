// File streams split over part files, and the picture search of video files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/sys/File.h"
#include "platform/sys/WinPath.h"
#include "stream/files/CNFileStream.h"
#include "stream/files/CNVideoFileStream.h"
#include "stream/files/CRingBuffer.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Shell.h"

namespace {

namespace fs = std::filesystem;
using qv::test::Bytes;
using qv::test::CountingPieces;
using qv::test::VectorArea;
using ByteVec = std::vector<uint8_t>;

using qv::test::ReadFileBytes;

// `from + n` must not pass the end of `v`: nothing checks it, so callers first make sure that the
// data is long enough.
ByteVec Slice(const ByteVec& v, size_t from, size_t n) { return ByteVec(v.begin() + from, v.begin() + from + n); }

// The stream passes 64-bit positions and sizes as two 32-bit words with the high word first, so
// {1, 2} means 0x100000002.
uint64_t Words(const uint32_t w[2]) { return (uint64_t{w[0]} << 32) | w[1]; }

// Each test gets an initialised qvman layer and an output directory of its own. The helper makes
// split files whose bytes are known, so a test can compare what it reads with the returned copy.
class FileStreamTest : public qv::test::LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_EQ(0, qvmanFInit());
    m_dir = m_root.dir() + "/out.v1";  // a dot in a directory name must not be taken for an extension
    fs::create_directories(m_dir);
  }
  // The qvman layer is shut down before the base fixture, the reverse of the order in SetUp. Its
  // result does not decide the test.
  void TearDown() override {
    (void)qvmanFExit();
    LoggedTest::TearDown();
  }

  // Writes `pieces` (sizes) through a new output split every `partSize` bytes; returns the bytes written.
  ByteVec WriteParts(const std::string& name, uint64_t partSize, const std::vector<uint32_t>& pieces) {
    // The stream is local, so it is destroyed before the caller looks at the part files or opens
    // them for input.
    CNFileStream out;
    // A part size of 10 becomes {0, 10}. The high word matters only from 4 GB up.
    uint32_t part[2] = {static_cast<uint32_t>(partSize >> 32), static_cast<uint32_t>(partSize)};
    EXPECT_EQ(0, out.Open(name.c_str(), part, kFileStreamNewOutput, 0));
    auto* area = new VectorArea(CountingPieces(pieces));
    // The copy has to be taken before Write, because a successful write takes over the area and it
    // may not be touched afterwards.
    ByteVec all = Bytes(*area);
    EXPECT_EQ(0, out.Write(area, 0));
    return all;
  }

  std::string m_dir;
};

// The part number goes in front of the last extension of the file name, and part 1 keeps the name
// as given. Both slash kinds separate directories, so the dot in "out.v1" must not attract the
// number when the file itself has no extension.
TEST_F(FileStreamTest, PartNamesSplitAtTheLastSeparatorWithoutTrailingDot) {
  struct Case {
    std::string name;                        // as given to Open
    std::vector<std::string> parts;          // native paths of parts 1, 2, 3
  };
  const std::string d = m_dir;
  // Drive letters are mapped to directories below the test root, so "c:\temp" is looked for here.
  // The case of the file name is kept.
  const std::string c = m_root.root() + "/drives/c/temp";
  const Case cases[] = {
      {d + "/clip.m2v", {d + "/clip.m2v", d + "/clip2.m2v", d + "/clip3.m2v"}},
      {d + "/clip", {d + "/clip", d + "/clip2", d + "/clip3"}},
      {d + "\\a.b.mpg", {d + "/a.b.mpg", d + "/a.b2.mpg", d + "/a.b3.mpg"}},
      {"c:\\temp\\Clip.VOB", {c + "/Clip.VOB", c + "/Clip2.VOB", c + "/Clip3.VOB"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Eleven bytes at four per part give parts of 4, 4 and 3 bytes, enough to show the names of
    // parts 2 and 3.
    ByteVec all = WriteParts(k.name, 4, {11});
    ASSERT_TRUE(fs::exists(k.parts[0]));
    EXPECT_EQ(Slice(all, 0, 4), ReadFileBytes(k.parts[0]));
    EXPECT_EQ(Slice(all, 4, 4), ReadFileBytes(k.parts[1]));
    EXPECT_EQ(Slice(all, 8, 3), ReadFileBytes(k.parts[2]));
  }
  // The extensionless case must lead to "clip" and "clip2", without an empty extension being added
  // as a dot.
  EXPECT_FALSE(fs::exists(d + "/clip.")) << "no part with a trailing dot";
}

// The limit is checked at both places where a name arises: when a stream is opened and when a
// write goes on to the next part. A name of 259 characters is accepted and one of 260 is refused.
TEST_F(FileStreamTest, OverlongNamesAreRefused) {
  CNFileStream s;
  // The largest positive 64-bit value as part size: no test file comes near it, so the output
  // stays in one part.
  const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
  std::string tooLong = m_dir + "/" + std::string(260 - m_dir.size() - 1, 'x');
  ASSERT_EQ(260u, tooLong.size());
  EXPECT_EQ(kErrFileStreamNameTooLong, s.Open(tooLong.c_str(), noSplit, kFileStreamNewOutput, 0));
  EXPECT_FALSE(s.IsOpen());

  // Part 1 fits exactly; part 2 needs one character more and must be refused, not cut short.
  std::string dir = m_dir + "/" + std::string(259 - m_dir.size() - std::string("/x/c.m2v").size() + 1, 'd');
  // In "/x/c.m2v" the x stands for the directory name, so the directory gets 252 - m_dir.size()
  // letters. With the slash before it and the six characters of "/c.m2v" the name comes to 259.
  fs::create_directories(dir);
  std::string name = dir + "/c.m2v";
  ASSERT_EQ(259u, name.size());
  const uint32_t four[2] = {0, 4};
  ASSERT_EQ(0, s.Open(name.c_str(), four, kFileStreamNewOutput, 0));
  int deleted = 0;
  // Four bytes fill part 1 exactly. The next part is opened as soon as one is full, so this write
  // already needs "c2.m2v", whose path has 260 characters.
  auto* area = new VectorArea(CountingPieces({4}), &deleted);
  EXPECT_EQ(kErrFileStreamNameTooLong, s.Write(area, 0));
  EXPECT_EQ(0, deleted) << "a failed write leaves the area with the caller";
  // The write failed, so the area still belongs to the test and would leak without this.
  delete area;
  // The bytes for part 1 were written before the refusal and stay in the file.
  EXPECT_EQ(ByteVec({1, 2, 3, 4}), ReadFileBytes(name));
}

// Pieces of an area and parts of the output have independent sizes. The joined parts must give the
// written bytes in order, with no part file beyond the expected ones.
TEST_F(FileStreamTest, WritesFillPartsInOrder) {
  struct Case {
    const char* what;
    std::vector<uint32_t> pieces;
    std::vector<size_t> partSizes;  // every part file that must exist, in order
  };
  // In the straddling case 3 + 7 bytes fill part 1, and the remaining 2 of the nine go with the
  // last 4 into part 2, making 6. Empty pieces neither write anything nor open a part.
  const Case cases[] = {
      {"one piece over three parts", {25}, {10, 10, 5}},
      {"exactly two parts leave an empty third", {10, 10}, {10, 10, 0}},
      {"a piece straddling the boundary", {3, 9, 4}, {10, 6}},
      {"empty pieces", {0, 4, 0}, {4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Parts left by the case before would be taken for output of this one: its "w3.vob" would
    // break the check that no further part exists.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    const std::string name = m_dir + "/w.vob";
    ByteVec all = WriteParts(name, 10, k.pieces);
    ByteVec joined;
    for (size_t i = 0; i < k.partSizes.size(); ++i) {
      // Numbering starts at 2, since the first part carries the plain name: w.vob, w2.vob, w3.vob.
      std::string part = i == 0 ? name : m_dir + "/w" + std::to_string(i + 1) + ".vob";
      ByteVec bytes = ReadFileBytes(part);
      EXPECT_EQ(k.partSizes[i], bytes.size()) << part;
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(all, joined);
    EXPECT_FALSE(fs::exists(m_dir + "/w" + std::to_string(k.partSizes.size() + 1) + ".vob"));
  }
}

// The 25 bytes lie in parts of 10, 10 and 5. Positions given to the stream and reported by it
// count over all parts, as if they were one file.
TEST_F(FileStreamTest, ReadSeekTellAndSizeAcrossParts) {
  const std::string name = m_dir + "/r.vob";
  ByteVec all = WriteParts(name, 10, {25});
  CNFileStream in;
  const uint32_t ten[2] = {0, 10};
  ASSERT_EQ(0, in.Open(name.c_str(), ten, kFileStreamInput, 0));

  struct Step {
    uint32_t method;
    int64_t pos;
    uint64_t at;      // position expected after the seek
    uint32_t size;    // bytes asked
    uint32_t got;     // bytes expected, from `at`
    uint32_t end;
  };
  // The steps share one stream and must stay in this order, because a seek from the current
  // position starts where the previous read stopped. For example, the fourth step ends at 13, so
  // moving by 4 gives 17, where 8 of the 9 bytes asked for are left.
  const Step steps[] = {
      {kStreamSeekBegin, 0, 0, 30, 25, 1},    // all three parts, the last ends inside the read
      {kStreamSeekBegin, 0, 0, 25, 25, 0},    // exactly all: the end is not seen yet
      {kStreamSeekBegin, 5, 5, 10, 10, 0},    // crosses from part 1 into part 2
      {kStreamSeekBegin, 10, 10, 3, 3, 0},    // a part boundary opens the next part at 0
      {kStreamSeekCurrent, 4, 17, 9, 8, 1},   // 13 + 4, over the end of the data
      {kStreamSeekEnd, -5, 20, 5, 5, 0},      // exactly the rest: the end shows on the next read
      {kStreamSeekCurrent, 0, 25, 4, 0, 1},
      {kStreamSeekCurrent, -24, 1, 2, 2, 0},  // back into part 1
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(testing::Message() << "seek " << st.method << " " << st.pos);
    // A negative distance is passed in two's complement over both words: -5 becomes {0xFFFFFFFF,
    // 0xFFFFFFFB}.
    uint32_t pos[2] = {static_cast<uint32_t>(static_cast<uint64_t>(st.pos) >> 32), static_cast<uint32_t>(st.pos)};
    ASSERT_EQ(0, in.Seek(st.method, pos));
    uint32_t tell[2];
    ASSERT_EQ(0, in.Tell(tell));
    EXPECT_EQ(st.at, Words(tell));
    CPluralArea* area = nullptr;
    uint32_t got = 0, end = 0;
    ASSERT_EQ(0, in.Read(&area, st.size, &got, &end));
    // Even a read at the very end, which gets no bytes, returns an area, and the caller has to
    // delete it.
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(st.got, got);
    EXPECT_EQ(st.end, end);
    EXPECT_EQ(Slice(all, st.at, st.got), Bytes(*area));
    delete area;
    ASSERT_EQ(0, in.Tell(tell));
    EXPECT_EQ(st.at + st.got, Words(tell));
  }
  // These positions lie in parts 1, 2 and 3. The size must be that of the whole stream whichever
  // part is open.
  for (uint64_t at : {0, 12, 22}) {
    uint32_t pos[2] = {0, static_cast<uint32_t>(at)};
    ASSERT_EQ(0, in.Seek(kStreamSeekBegin, pos));
    uint32_t size[2];
    ASSERT_EQ(0, in.GetStreamSize(size));
    EXPECT_EQ(25u, Words(size)) << "from " << at;
  }
  // Both words together read as -1, a position before the start, which a seek from the beginning
  // refuses.
  uint32_t before[2] = {0xFFFFFFFF, 0xFFFFFFFF};  // -1
  EXPECT_EQ(kErrFileStreamIllegalSeek, in.Seek(kStreamSeekBegin, before));
}

// The data ends exactly at a part boundary and no next part exists. The end is then reported by
// the read that takes the last byte, unlike the 25-byte stream above, where the last part is not
// full and an exact read leaves the end at 0.
TEST_F(FileStreamTest, ReadEndingWithAFullLastPartSetsTheEnd) {
  const std::string name = m_dir + "/f.vob";
  ByteVec all = WriteParts(name, 10, {20});
  ASSERT_TRUE(fs::remove(m_dir + "/f3.vob"));  // the empty part the writer made
  CNFileStream in;
  const uint32_t ten[2] = {0, 10};
  ASSERT_EQ(0, in.Open(name.c_str(), ten, kFileStreamInput, 0));
  CPluralArea* area = nullptr;
  uint32_t got = 0, end = 0;
  ASSERT_EQ(0, in.Read(&area, 20, &got, &end));
  EXPECT_EQ(20u, got);
  EXPECT_EQ(1u, end);
  EXPECT_EQ(all, Bytes(*area));
  delete area;
  uint32_t size[2];
  ASSERT_EQ(0, in.GetStreamSize(size));
  EXPECT_EQ(20u, Words(size));
}

// The second argument of Unread is the number of bytes to keep, counted from the start of the
// area. The rest goes back to the stream, and the area is shortened to match.
TEST_F(FileStreamTest, UnreadGivesBackTheTailOfTheLastRead) {
  const std::string name = m_dir + "/u.vob";
  ByteVec all = WriteParts(name, 10, {25});
  CNFileStream in;
  const uint32_t ten[2] = {0, 10};
  ASSERT_EQ(0, in.Open(name.c_str(), ten, kFileStreamInput, 0));
  CPluralArea* area = nullptr;
  uint32_t got = 0, end = 0;
  uint32_t tell[2];
  ASSERT_EQ(0, in.Read(&area, 14, &got, &end));
  // Only 14 bytes were read, so 15 cannot be kept. The refusal must leave the area usable for the
  // calls that follow.
  EXPECT_EQ(kErrFileStreamIllegalUnread, in.Unread(area, 15));
  ASSERT_EQ(0, in.Unread(area, 14));  // keeps all: nothing moves
  ASSERT_EQ(0, in.Tell(tell));
  EXPECT_EQ(14u, Words(tell));
  ASSERT_EQ(0, in.Unread(area, 12));
  // After 14 bytes read, keeping 8 moves the position from 12 to 8, which lies in part 1 again
  // because the boundary is at 10.
  ASSERT_EQ(0, in.Unread(area, 8));  // the same area again, smaller keep: back across the part boundary
  ASSERT_EQ(0, in.Tell(tell));
  EXPECT_EQ(8u, Words(tell));
  EXPECT_EQ(Slice(all, 0, 8), Bytes(*area));
  // Only the area of the last read can be given back; one that did not come from this stream is
  // refused.
  VectorArea other(CountingPieces({1}));
  EXPECT_EQ(kErrFileStreamIllegalUnread, in.Unread(&other, 0));
  delete area;
  ASSERT_EQ(0, in.Read(&area, 5, &got, &end));
  EXPECT_EQ(Slice(all, 8, 5), Bytes(*area));
  // Moving by zero leaves the position where it is, but it still ends the right to unread.
  uint32_t zero[2] = {0, 0};
  ASSERT_EQ(0, in.Seek(kStreamSeekCurrent, zero));
  EXPECT_EQ(kErrFileStreamIllegalUnread, in.Unread(area, 0)) << "a seek forgets the last read";
  delete area;
}

// Swapping exchanges the two bytes of each 16-bit word, so it needs pieces and reads of even
// length. It can be asked for per write, or for an input stream as a whole when it is opened.
TEST_F(FileStreamTest, WordSwapOnReadAndWrite) {
  const std::string name = m_dir + "/s.pcm";
  const uint32_t noSplit[2] = {0, 0};
  {
    CNFileStream out;
    ASSERT_EQ(0, out.Open(name.c_str(), noSplit, kFileStreamNewOutput, 0));
    int deleted = 0;
    // The first piece has an even length and goes out as 2, 1. The second has three bytes and
    // cannot be swapped, so the write stops there with an error.
    auto* odd = new VectorArea({{1, 2}, {3, 4, 5}}, &deleted);
    EXPECT_EQ(kErrRingBufferAlignment, out.Write(odd, kStreamWriteSwapBytes));
    EXPECT_EQ(0, deleted);
    delete odd;
    // This follows the two bytes already written: 6, 7, 8, 9 goes out as 7, 6, 9, 8.
    ASSERT_EQ(0, out.Write(new VectorArea({{6, 7, 8, 9}}), kStreamWriteSwapBytes));
  }
  EXPECT_EQ(ByteVec({2, 1, 7, 6, 9, 8}), ReadFileBytes(name)) << "the even piece before the refusal went out";

  CNFileStream in;
  // The last argument switches swapping on for reads from this stream.
  ASSERT_EQ(0, in.Open(name.c_str(), noSplit, kFileStreamInput, 1));
  CPluralArea* area = nullptr;
  uint32_t got = 0, end = 0;
  // Three bytes would split a word. The refusal hands out no area, so there is nothing to delete.
  EXPECT_EQ(kErrRingBufferAlignment, in.Read(&area, 3, &got, &end));
  EXPECT_EQ(nullptr, area);
  // Going back to the start gives the next read a known position after the refused one.
  uint32_t start[2] = {0, 0};
  ASSERT_EQ(0, in.Seek(kStreamSeekBegin, start));
  ASSERT_EQ(0, in.Read(&area, 4, &got, &end));
  EXPECT_EQ(ByteVec({1, 2, 6, 7}), Bytes(*area));
  delete area;
  // Swapped by the stream and again by the caller's attribute: file order.
  uint8_t buffer[2] = {};
  // File bytes 4 and 5 are 9, 8. The stream turns them into 8, 9, and the swap asked for here
  // turns them back into 9, 8.
  ASSERT_EQ(0, in.ReadToBuffer(buffer, 2, &end, 1));
  EXPECT_EQ(9, buffer[0]);
  EXPECT_EQ(8, buffer[1]);
  // An exact read that the end cuts short says how much it read.
  uint32_t two[2] = {0, 2};
  ASSERT_EQ(0, in.Seek(kStreamSeekBegin, two));
  uint8_t eight[8] = {};
  // Starts at a value the read cannot give, so the check shows that the count was really stored.
  uint32_t read = 99;
  // From position 2 the file holds 4 more bytes, so a request for 8 returns status 0 with the end
  // set and a count of 4. The stream's own swap makes 7, 6, 9, 8 into 6, 7, 8, 9.
  ASSERT_EQ(0, in.ReadToBuffer(eight, 8, &end, 0, &read));
  EXPECT_EQ(4u, read);
  EXPECT_EQ(1u, end);
  EXPECT_EQ(ByteVec({6, 7, 8, 9}), ByteVec(eight, eight + 4));
}

// An input stream reads ahead in large blocks; reads, seeks and unreads around the block and part boundaries
// must give the file's bytes just as direct reads do.
TEST_F(FileStreamTest, InputReadsAroundReadAheadAndPartBoundaries) {
  const std::string name = m_dir + "/big.vob";
  constexpr uint64_t kPart = 300 * 1024;
  // The 716803 bytes make two full parts of 307200 and a last one of 102403, so a read that ends
  // exactly at the end of the data does not report the end.
  ByteVec all = WriteParts(name, kPart, {700 * 1024 + 3});
  CNFileStream in;
  const uint32_t part[2] = {0, static_cast<uint32_t>(kPart)};
  ASSERT_EQ(0, in.Open(name.c_str(), part, kFileStreamInput, 0));
  struct Step {
    int64_t seek;    // from the start; -1: stay
    uint32_t size;
    uint32_t keep;   // unread all but this many; = size: none
  };
  // The steps depend on each other through the position. The third reads 300 bytes at 262000 and
  // keeps 100, so the fourth must start at 262100. The sixth starts at 307400 and asks for 614400
  // bytes, but only 409403 are left.
  const Step steps[] = {
      {-1, 2025, 2025},        {-1, 262144, 262144},     // over the first block's end
      {262000, 300, 100},      {-1, 50, 50},             // unread within a block, read on
      {307000, 400, 400},      {-1, 600 * 1024, 600 * 1024},  // across a part; to the end with a short read
      {10, 5, 5},              {716800, 8, 8},           // back to the start, then the last bytes
      {0, 3, 0},               {-1, 300 * 1024, 300 * 1024},  // all unread; exactly to a part's end
  };
  // The test's own idea of the position, kept apart from the stream and compared with Tell after
  // each step.
  uint64_t at = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(testing::Message() << "seek " << st.seek << " size " << st.size);
    if (st.seek >= 0) {
      uint32_t pos[2] = {0, static_cast<uint32_t>(st.seek)};
      ASSERT_EQ(0, in.Seek(kStreamSeekBegin, pos));
      at = static_cast<uint64_t>(st.seek);
    }
    CPluralArea* area = nullptr;
    uint32_t got = 0, end = 0;
    ASSERT_EQ(0, in.Read(&area, st.size, &got, &end));
    const uint64_t want = std::min<uint64_t>(st.size, all.size() - at);
    EXPECT_EQ(want, got);
    // The end is expected when more was asked for than is left. Asking for exactly the rest does
    // not set it.
    EXPECT_EQ(at + st.size > all.size() ? 1u : 0u, end);
    EXPECT_EQ(Slice(all, at, want), Bytes(*area));
    // After a short read `keep` can be larger than what arrived. Unread would refuse that, so it
    // is left out, and the position moves on by `got`.
    if (st.keep < got) {
      ASSERT_EQ(0, in.Unread(area, st.keep));
    }
    at += std::min(got, st.keep);
    delete area;
    uint32_t tell[2];
    ASSERT_EQ(0, in.Tell(tell));
    EXPECT_EQ(at, Words(tell));
  }
}

// The file-output thread's staged writes reach the parts as plain writes do, also when a part boundary falls
// inside the staged bytes; other operations see them written.
TEST_F(FileStreamTest, StagedWritesMatchPlainWrites) {
  // Small pieces stand beside large ones, 415752 bytes in all. With parts of 153600 bytes the 300
  // KB piece begins at 106503 and ends at 413703, so it crosses the boundaries at 153600 and
  // 307200.
  const std::vector<uint32_t> pieces = {2048, 7, 100 * 1024, 2048, 300 * 1024, 1, 2048};
  VectorArea source(CountingPieces(pieces));
  const ByteVec all = Bytes(source);
  // A part size of 0 means no splitting: everything goes into one file.
  const uint64_t partSizes[] = {150 * 1024, 0};
  for (uint64_t partSize : partSizes) {
    SCOPED_TRACE(partSize);
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    const std::string name = m_dir + "/s.vob";
    CNFileStream out;
    uint32_t part[2] = {0, static_cast<uint32_t>(partSize)};
    ASSERT_EQ(0, out.Open(name.c_str(), part, kFileStreamNewOutput, 0));
    size_t offset = 0;
    for (uint32_t size : pieces) {
      ASSERT_EQ(0, out.WriteStaged(new VectorArea({Slice(all, offset, size)}), 0));
      offset += size;
    }
    uint32_t tell[2];
    // Tell has to count staged bytes too, although CommitStaged has not been called yet.
    ASSERT_EQ(0, out.Tell(tell));
    EXPECT_EQ(all.size(), Words(tell));
    ASSERT_EQ(0, out.WriteStaged(new VectorArea({ByteVec{1, 2, 3, 4}}), 1));  // swapped as Write swaps
    // The files are read below while `out` is still open, so what is staged has to be written to
    // them first.
    ASSERT_EQ(0, out.CommitStaged());
    ByteVec joined;
    // Parts are numbered without gaps, so the first missing name ends the output.
    for (int i = 1; fs::exists(i == 1 ? name : m_dir + "/s" + std::to_string(i) + ".vob"); ++i) {
      ByteVec bytes = ReadFileBytes(i == 1 ? name : m_dir + "/s" + std::to_string(i) + ".vob");
      if (partSize) {
        EXPECT_LE(bytes.size(), partSize);
      }
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    ByteVec want = all;
    want.insert(want.end(), {2, 1, 4, 3});
    EXPECT_EQ(want, joined);
  }
}

// Calls on a stream that is not open are refused, each with its own code. A refused Open leaves
// the object usable: the same stream is opened properly afterwards and keeps working after a
// second Open is turned down.
TEST_F(FileStreamTest, ClosedAndReopenedStreams) {
  CNFileStream s;
  CPluralArea* area = nullptr;
  uint32_t got = 0, end = 0, pos[2] = {0, 0};
  VectorArea piece(CountingPieces({2}));
  // The calls run while this table is filled, from top to bottom, before the stream is first
  // opened. `piece` can live on the stack because a refused write does not take the area over.
  const std::pair<const char*, int32_t> refusals[] = {
      {"Read", s.Read(&area, 4, &got, &end)},
      {"Unread", s.Unread(&piece, 0)},
      {"Write", s.Write(&piece, 0)},
      {"Seek", s.Seek(0, pos)},
      {"Tell", s.Tell(pos)},
      {"SetEndOfFile", s.SetEndOfFile()},
      {"Flush", s.Flush()},
      {"GetStreamSize", s.GetStreamSize(pos)},
  };
  // Matched with the table above by index, so both lists must keep the same order and length.
  const int32_t codes[] = {-31466, -31468, -31474, -31478, -31480, -31481, -31482, -31483};
  for (size_t i = 0; i < std::size(refusals); ++i) EXPECT_EQ(codes[i], refusals[i].second) << refusals[i].first;

  const uint32_t noSplit[2] = {0, 0};
  const std::string missing = m_dir + "/none.m2v";
  // Opening for input does not create a missing file. The failure also puts the native path in the
  // log.
  EXPECT_EQ(kErrFileStreamOpenPart, s.Open(missing.c_str(), noSplit, kFileStreamInput, 0));
  EXPECT_TRUE(Logged("Open File " + missing + "\n"));
  const std::string name = m_dir + "/o.m2v";
  ASSERT_EQ(0, s.Open(name.c_str(), noSplit, kFileStreamNewOutput, 0));
  EXPECT_EQ(kErrFileStreamAlreadyOpen, s.Open(name.c_str(), noSplit, kFileStreamNewOutput, 0));
  ASSERT_EQ(0, s.Write(new VectorArea(CountingPieces({6})), 0));
  uint32_t two[2] = {0, 2};
  ASSERT_EQ(0, s.Seek(kStreamSeekBegin, two));
  // The file is cut at the current position: six bytes were written and the seek went to 2, so two
  // remain.
  ASSERT_EQ(0, s.SetEndOfFile());
  ASSERT_EQ(0, s.Flush());
  ASSERT_EQ(0, s.GetStreamSize(pos));
  EXPECT_EQ(2u, Words(pos));
  EXPECT_EQ(0, s.Close());
  // Opening for update keeps the contents; a new output would start from nothing, and the size
  // would not be 2.
  ASSERT_EQ(0, s.Open(name.c_str(), noSplit, kFileStreamUpdate, 0));
  ASSERT_EQ(0, s.GetStreamSize(pos));
  EXPECT_EQ(2u, Words(pos));
}

TEST_F(FileStreamTest, NamedPipeOutput) {
  const char* kPipe = "\\\\.\\pipe\\qvfs";
  const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
  CNFileStream out;
  ASSERT_TRUE(qv::sys::CreateNamedPipeFifo(kPipe));
  EXPECT_EQ(kErrFileStreamOpenPart, out.Open(kPipe, noSplit, kFileStreamPipeOutput, 0)) << "nobody reads yet";
  // Without O_NONBLOCK this open would wait for a writer, and the writer is opened later by this
  // same thread, so the test would hang.
  int fd = ::open(qv::sys::ToNativePath(kPipe).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, out.Open(kPipe, noSplit, kFileStreamPipeOutput, 0));
  ASSERT_EQ(0, out.Write(new VectorArea(CountingPieces({3, 5})), 0));
  out.Close();
  uint8_t buffer[16] = {};
  // The pieces of 3 and 5 bytes wait in the pipe after the writer has closed, because the reading
  // end stayed open, and one read takes them both.
  EXPECT_EQ(8, ::read(fd, buffer, sizeof buffer));
  EXPECT_EQ(ByteVec({1, 2, 3, 4, 5, 6, 7, 8}), ByteVec(buffer, buffer + 8));
  ::close(fd);
}

// ---- The picture search ----

struct Unit {
  uint32_t phd[8];
  // The type is a three-bit field: 1 is I, 2 is P, 3 is B, and 0 is reported for types outside
  // these.
  uint32_t Type() const { return (phd[1] >> CNVideoFileStream::kPhd1PicTypeShift) & 7; }
  // Two bits hold 0 to 3 frames. A picture decoded first but shown fourth, with a presentation
  // delay of 1, would need 4, which is why the hand-made streams with three B pictures in a row
  // must fail.
  uint32_t Distance() const { return (phd[1] >> CNVideoFileStream::kPhd1TSdistanceShift) & 3; }
  bool Has(uint32_t flag) const { return (phd[1] & flag) != 0; }
};

// Adds the picture search to the split-file fixture. A read with a special size returns a 32-byte
// description of the next picture unit instead of file data.
class VideoSearchTest : public FileStreamTest {
 protected:
  // Requests units until the search reports the end (or fails, giving the status in *status).
  std::vector<Unit> SearchAll(CNVideoFileStream& s, int32_t* status = nullptr) {
    std::vector<Unit> units;
    // The bound keeps a search that never reports its end from hanging the test.
    for (int guard = 0; guard < 100000; ++guard) {
      CPluralArea* area = nullptr;
      uint32_t got = 0, end = 0;
      int32_t st = s.Read(&area, kVideoUnitRequest, &got, &end);
      if (status) *status = st;
      // A null area with status 0 is the regular end of the search, and `end` must then be 1. With
      // any other status the units found so far are still returned, and the caller judges the
      // status.
      if (st != 0 || area == nullptr) {
        EXPECT_EQ(0u, got);
        if (st == 0) {
          EXPECT_EQ(1u, end);
        }
        break;
      }
      EXPECT_EQ(32u, got);
      // Even the last unit's description leaves the end to the request after it: its data is still unread.
      EXPECT_EQ(0u, end);
      ByteVec bytes = Bytes(*area);
      delete area;
      Unit u{};
      // The description holds eight 32-bit words with the low byte first: the bytes 01 02 00 00
      // give 0x0201.
      for (int w = 0; w < 8; ++w)
        u.phd[w] = uint32_t{bytes[w * 4]} | (uint32_t{bytes[w * 4 + 1]} << 8) | (uint32_t{bytes[w * 4 + 2]} << 16) |
                   (uint32_t{bytes[w * 4 + 3]} << 24);
      units.push_back(u);
    }
    return units;
  }

  // A failed ASSERT here leaves only this helper, not the test that called it.
  void OpenVideo(CNVideoFileStream& s, const std::string& name) {
    const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
    ASSERT_EQ(0, s.Open(name.c_str(), noSplit, kFileStreamInput, 0));
  }
};

// Hand-made streams: 00 00 01 B3 + sizes + frame rate code 4; GOP; pictures of a given type and temporal
// reference; padding bytes that hold no start code.
ByteVec SeqHeader() { return {0, 0, 1, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0x12, 0x34, 0x56, 0x78}; }
ByteVec Gop() { return {0, 0, 1, 0xB8, 0, 8, 0, 0}; }
// The ten-bit temporal reference is split: its upper eight bits fill byte 4 and its lower two the
// top of byte 5, with the type in the three bits below. Type 2 with reference 3 gives 0x00, 0xD0.
// The whole picture takes 8 + `pad` bytes.
ByteVec Picture(uint32_t type, uint32_t tr, size_t pad) {
  ByteVec p = {0, 0, 1, 0, static_cast<uint8_t>(tr >> 2), static_cast<uint8_t>(((tr & 3) << 6) | (type << 3)),
               0xFF, 0xF8};
  p.insert(p.end(), pad, 0x55);
  return p;
}
ByteVec SeqEnd() { return {0, 0, 1, 0xB7}; }
ByteVec Join(std::initializer_list<ByteVec> parts) {
  ByteVec all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Each case gives the bytes of a file and the units, or the error, that the search must produce.
// The lengths are built from the pieces: 12 for a sequence header, 8 for a GOP header, 8 plus
// padding for a picture, 4 for an end code.
TEST_F(VideoSearchTest, HandMadeStreams) {
  using V = CNVideoFileStream;
  struct Expect {
    uint32_t length, type, flags;
    uint32_t distance = 0;  // frames from decoding to presentation
  };
  struct Case {
    const char* what;
    ByteVec bytes;
    int32_t status;
    std::vector<Expect> units;
    uint32_t frameRate;
  };
  const uint32_t kSG = V::kPhd1SeqHeadflag | V::kPhd1GOPflag;
  const uint32_t kEnd = V::kPhd1LastPicflag | V::kPhd1SequenceEnd;
  // Long enough for many refills of the search, with start codes at every alignment and zero bytes in the
  // pictures that begin no start code; one GOP larger than the search's buffer, read ahead in runs.
  ByteVec longBytes = Join({SeqHeader(), Gop()});
  std::vector<Expect> longUnits;
  // More than 256 pictures, so the one-byte picture count wraps, and fewer than 1024, so the
  // temporal reference does not.
  constexpr uint32_t kLong = 700;
  for (uint32_t i = 0; i < kLong; ++i) {
    // The padding varies from 1000 to 4000 bytes, which moves the start codes to changing offsets.
    const size_t pad = 1000 + (i * 37) % 3001;
    ByteVec picture = Picture(i == 0 ? 1 : 2, i == 0 ? 0 : i & 0x3FF, 1);
    // The pattern repeats 00 00 02 55 55 55 55: two zeros that look like the beginning of a start
    // code but are not followed by 01.
    for (size_t j = 0; j < pad; ++j) picture.push_back(j % 7 < 2 ? 0x00 : j % 7 == 2 ? 0x02 : 0x55);
    // A picture ending in zeros would run into the 00 00 01 of the next one and blur where the
    // unit ends.
    picture.back() = 0x55;
    longBytes.insert(longBytes.end(), picture.begin(), picture.end());
    // Headers in front of a picture belong to its unit, so the first one is 12 + 8 = 20 bytes
    // longer than its picture.
    longUnits.push_back({static_cast<uint32_t>(picture.size() + (i == 0 ? 20 : 0)), i == 0 ? 1u : 2u,
                         i == 0 ? kSG : i == kLong - 1 ? kEnd : 0});
  }
  const Case cases[] = {
      {"a long stream", longBytes, 0, longUnits, 4},
      {"I P B, end code", Join({SeqHeader(), Gop(), Picture(1, 0, 30), Picture(2, 3, 20), Picture(3, 1, 10), SeqEnd()}),
       0, {{12 + 8 + 38, 1, kSG, 1}, {28, 2, 0, 2}, {18 + 4, 3, kEnd, 0}}, 4},
      {"a second sequence after an end code",
       Join({SeqHeader(), Gop(), Picture(1, 2, 30), SeqEnd(), SeqHeader(), Gop(), Picture(1, 0, 9)}), 0,
       {{12 + 8 + 38 + 4, 1, kSG | V::kPhd1LastPicGOPflag | V::kPhd1SequenceEnd}, {12 + 8 + 17, 1, kSG | kEnd}}, 4},
      {"unknown picture type", Join({Gop(), Picture(1, 1, 9), Picture(0, 1, 9), Picture(5, 1, 9), Picture(2, 4, 9)}),
       0, {{8 + 17, 1, V::kPhd1GOPflag}, {17, 0, 0}, {17, 0, 0}, {17, 2, kEnd}}, 0xF},
      // Shorter than the search's window, and without a picture: nothing to describe.
      {"shorter than the window, no picture", ByteVec{0, 0, 1, 0xB7, 9}, kErrVideoFileNoPicture, {}, 0xF},
      {"headers without a picture", Join({SeqHeader(), Gop()}), kErrVideoFileNoPicture, {}, 0xF},
      {"empty", ByteVec{}, kErrVideoFileNoPicture, {}, 0xF},
      {"an I picture shown after three B pictures", Join({Gop(), Picture(1, 3, 9), Picture(3, 0, 9),
                                                          Picture(3, 1, 9), Picture(3, 2, 9)}),
       kErrVideoFileTemporalReference, {}, 0xF},
      {"a P picture shown after three B pictures", Join({Gop(), Picture(1, 0, 9), Picture(2, 4, 9),
                                                        Picture(3, 1, 9), Picture(3, 2, 9), Picture(3, 3, 9)}),
       kErrVideoFileTemporalReference, {}, 0xF},
      {"P right after a GOP header", Join({Gop(), Picture(2, 0, 9), Picture(2, 1, 9)}), kErrVideoFileIllegalP, {}, 0xF},
      {"B right after a GOP header", Join({Gop(), Picture(3, 0, 9), Picture(2, 1, 9)}), kErrVideoFileIllegalB, {}, 0xF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string name = m_dir + "/h.m2v";
    ASSERT_TRUE(qv::test::WriteFileBytes(name, k.bytes));
    CNVideoFileStream s;
    OpenVideo(s, name);
    int32_t status = 0;
    std::vector<Unit> units = SearchAll(s, &status);
    EXPECT_EQ(k.status, status);
    // Stops the test on a wrong count, since the loop below uses the same index for both lists.
    ASSERT_EQ(k.units.size(), units.size());
    uint64_t total = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(i % 256, units[i].phd[0]);  // the count is a byte
      EXPECT_EQ(k.units[i].length, units[i].phd[4]);
      EXPECT_EQ(k.units[i].type, units[i].Type());
      // The low half of the word holds the flags; type and distance lie above it and are compared
      // separately.
      EXPECT_EQ(k.units[i].flags, units[i].phd[1] & 0xFFFF);
      EXPECT_EQ(k.units[i].distance, units[i].Distance());
      EXPECT_EQ(k.frameRate, (units[i].phd[2] >> CNVideoFileStream::kPhd2FramerateShift) & 0xF);
      EXPECT_EQ(0u, units[i].phd[3]);
      total += units[i].phd[4];
    }
    // The lengths must add up to the file size, so no byte is lost between units or counted twice.
    if (k.status == 0) {
      EXPECT_EQ(k.bytes.size(), total);
    }
  }
  EXPECT_TRUE(Logged("=== Found Illegal Picture-Type! (CNFileStream::SearchCode)\n"));
  EXPECT_TRUE(Logged("Illegal Temporal Reference! (CNVideoFileStream::SearchCode)\n"));
}

// ---- ffmpeg-made streams, checked against ffprobe ----

struct ProbedFrame {
  uint64_t pos;
  char type;
  // Counted over the frames accepted by the parser, in the order in which ffprobe prints them.
  size_t display;  // index in presentation order
};

// ffprobe's frames come in presentation order; sorted by packet position they are in decode order.
std::vector<ProbedFrame> ProbeFrames(const std::string& path) {
  std::string out = qv::test::ShellOutput(
      "ffprobe -v error -show_frames -show_entries frame=pkt_pos,pict_type -of compact '" + path + "'");
  std::vector<ProbedFrame> frames;
  static const std::regex kPos("pkt_pos=(\\d+)"), kType("pict_type=([IPB])");
  size_t start = 0;
  while (start < out.size()) {
    size_t eol = out.find('\n', start);
    // The last line may lack a newline; it then reaches to the end of the output, and the loop
    // stops after it.
    std::string line = out.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
    start = eol == std::string::npos ? out.size() : eol + 1;
    std::smatch pos, type;
    // Only frame lines with both a position and an I, P or B type count; the others are skipped
    // without using up a display index.
    if (line.rfind("frame|", 0) != 0 || !std::regex_search(line, pos, kPos) || !std::regex_search(line, type, kType))
      continue;
    // The size before the insertion is the index of this frame in presentation order.
    frames.push_back({std::stoull(pos[1]), type[1].str()[0], frames.size()});
  }
  // Frames printed as I B B P with indexes 0, 1, 2, 3 come out as I P B B with indexes 0, 3, 1, 2.
  std::sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
  return frames;
}

// Compares the search with an independent decoder on real encoder output: unit borders, types,
// flags, count, frame rate and presentation distance for each of 40 pictures.
TEST_F(VideoSearchTest, EncodedStreamsMatchFfprobe) {
  struct Case {
    const char* what;
    const char* input;    // lavfi source
    const char* options;  // encoder options
    bool endCode;         // the board ends its streams with a sequence end code
    uint32_t frameRate;
    // Ties the two orders together: decode index + distance = display index + delay. With a delay
    // of 1, pictures decoded as I P B B and shown as 0, 3, 1, 2 have the distances 1, 3, 0, 0.
    // Without B pictures both orders agree and the delay is 0.
    uint32_t delay;       // frames from the first decoding to the first presentation
  };
  const Case cases[] = {
      {"NTSC, open GOP 15, two B pictures", "testsrc2=size=720x480:rate=30000/1001", "-g 15 -bf 2 -b:v 6M", true,
       4, 1},
      {"PAL, closed GOP 12, two B pictures", "testsrc2=size=720x576:rate=25",
       "-g 12 -bf 2 -flags +cgop -sc_threshold 1000000000 -b:v 8M", false, 3, 1},
      {"NTSC, one B picture", "testsrc2=size=720x480:rate=30000/1001", "-g 12 -bf 1 -b:v 6M", false, 4, 1},
      {"PAL, I and P only", "testsrc2=size=720x576:rate=25", "-g 9 -bf 0 -b:v 4M", true, 3, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string name = m_dir + "/enc.m2v";
    const std::string arguments = std::string("-f lavfi -i ") + k.input + " -frames:v 40 -c:v mpeg2video " + k.options +
                                  " -f mpeg2video '" + name + "'";
    ASSERT_TRUE(qv::test::Ffmpeg(arguments)) << arguments;
    ByteVec file = ReadFileBytes(name);
    if (k.endCode) {
      // The four bytes are added before ffprobe and the search see the file, and `file` is kept
      // equal to it for the size check at the end.
      file.insert(file.end(), {0, 0, 1, 0xB7});
      ASSERT_TRUE(qv::test::WriteFileBytes(name, file));
    }
    std::vector<ProbedFrame> frames = ProbeFrames(name);
    std::string counted = qv::test::ShellOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of default=nw=1:nk=1 '" + name + "'");
    ASSERT_EQ(40u, frames.size());
    // A second count, made by decoding, guards against the line parser above having dropped or
    // invented frames.
    ASSERT_EQ(40, std::stoi(counted));

    CNVideoFileStream s;
    OpenVideo(s, name);
    // Starts at a value that no case expects, so a call that stores nothing is noticed.
    uint32_t delay = 9;
    ASSERT_EQ(0, s.FirstPresentationDelay(&delay));
    EXPECT_EQ(k.delay, delay);
    // A plain read before and after the search: the search must not move it.
    CPluralArea* area = nullptr;
    uint32_t got = 0, end = 0;
    ASSERT_EQ(0, s.Read(&area, 100, &got, &end));
    delete area;
    std::vector<Unit> units = SearchAll(s);
    ASSERT_EQ(frames.size(), units.size());
    // The plain read stopped at 100. The search has since gone through the whole file, yet the
    // position must still be 100 and the next read must return bytes 100 to 103.
    uint32_t tell[2];
    ASSERT_EQ(0, s.Tell(tell));
    EXPECT_EQ(100u, Words(tell));
    ASSERT_EQ(0, s.Read(&area, 4, &got, &end));
    EXPECT_EQ(Slice(file, 100, 4), Bytes(*area));
    delete area;

    // Sum of the lengths of the units so far, which is where the next unit must begin in the file.
    uint64_t offset = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "picture " << i);
      const Unit& u = units[i];
      const bool isI = frames[i].type == 'I';
      EXPECT_EQ(frames[i].pos, offset) << "each unit starts where ffprobe's packet does";
      // The type number serves as an index into the string, so 1, 2 and 3 give I, P and B, and an
      // unknown type matches nothing ffprobe reported.
      EXPECT_EQ(std::string("?IPB")[u.Type()], frames[i].type);
      EXPECT_EQ(isI, u.Has(CNVideoFileStream::kPhd1GOPflag));
      EXPECT_EQ(isI, u.Has(CNVideoFileStream::kPhd1SeqHeadflag));
      const bool beforeI = i + 1 < frames.size() && frames[i + 1].type == 'I';
      EXPECT_EQ(beforeI, u.Has(CNVideoFileStream::kPhd1LastPicGOPflag));
      EXPECT_EQ(i + 1 == units.size(), u.Has(CNVideoFileStream::kPhd1LastPicflag));
      EXPECT_EQ(k.frameRate, (u.phd[2] >> CNVideoFileStream::kPhd2FramerateShift) & 0xF);
      EXPECT_EQ(i % 256, u.phd[0]);
      // Presented in ffprobe's order, one frame apart, as many frames after the first decoding as the stream
      // reorders: with B pictures the first picture shown comes one frame after the first one decoded.
      EXPECT_EQ(frames[i].display + k.delay, i + u.Distance());
      offset += u.phd[4];
    }
    EXPECT_EQ(file.size(), offset) << "the units cover the file";
    // Expected with and without the appended code: as in the hand-made streams, the end of the
    // data also counts as the end of the sequence.
    EXPECT_TRUE(units.back().Has(CNVideoFileStream::kPhd1SequenceEnd));
  }
}

}  // namespace
