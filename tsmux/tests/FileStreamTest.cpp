// The stream over a descriptor the caller owns.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stream/areas/CAllocArea.h"
#include "stream/files/CNFileStream.h"
#include "stream/files/CRingBuffer.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Files.h"
#include "tsmux/CFileStream.h"

namespace {

/// A temporary file opened read-write, closed and removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes = {}) {
    char name[] = "/tmp/qvfilestream-XXXXXX";
    m_fd = ::mkstemp(name);
    m_name = name;
    if (!bytes.empty()) {
      EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::write(m_fd, bytes.data(), bytes.size()));
    }
    ::lseek(m_fd, 0, SEEK_SET);
  }
  ~TempFile() {
    ::close(m_fd);
    ::unlink(m_name.c_str());
  }
  int fd() const { return m_fd; }
  std::vector<uint8_t> Contents() const { return qv::test::ReadFileBytes(m_name); }

 private:
  int m_fd = -1;
  std::string m_name;
};

using qv::test::AllocAreaOf;

TEST(CFileStreamTest, EveryOperationButOpenAndCloseNeedsAnOpenStream) {
  CFileStream s;
  uint32_t pos[2] = {};
  CPluralArea* area = nullptr;
  uint32_t read = 0, end = 0;
  CAllocArea spare;
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t code;
  };
  const Case cases[] = {
      {"Read", [&] { return s.Read(&area, 4, &read, &end); }, -31466},
      {"Unread", [&] { return s.Unread(&spare, 0); }, -31468},
      {"Write", [&] { return s.Write(&spare, 0); }, -31474},
      {"Seek", [&] { return s.Seek(0, pos); }, -31478},
      {"Tell", [&] { return s.Tell(pos); }, -31480},
      {"SetEndOfFile", [&] { return s.SetEndOfFile(); }, -31481},
      {"Flush", [&] { return s.Flush(); }, -31482},
      {"GetStreamSize", [&] { return s.GetStreamSize(pos); }, -31483},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, c.call());
  }
  EXPECT_EQ(0, s.Close());
}

TEST(CFileStreamTest, OpenTwiceIsRefusedAndCloseLeavesTheDescriptorOpen) {
  TempFile file;
  {
    CFileStream s;
    ASSERT_EQ(0, s.Open(file.fd(), 0, 0));
    EXPECT_EQ(-31465, s.Open(file.fd(), 0, 0));
    EXPECT_EQ(0, s.Close());
    EXPECT_FALSE(s.IsOpen());
    ASSERT_EQ(0, s.Open(file.fd(), 0, 0));  // open again after Close
  }  // the destructor forgets it too
  EXPECT_NE(-1, ::fcntl(file.fd(), F_GETFD));
  EXPECT_EQ(3, ::write(file.fd(), "abc", 3));
}

TEST(CFileStreamTest, ReadCutsTheLastAreaAtTheEndAndSwapsWordsOnRequest) {
  struct Case {
    const char* name;
    uint32_t attribute;
    uint32_t size;
    std::vector<uint8_t> first;
    uint32_t firstEnd;
    std::vector<uint8_t> second;
  };
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6};
  const Case cases[] = {
      {"plain, short tail", 0, 4, {1, 2, 3, 4}, 0, {5, 6}},
      {"swapped words", 1, 4, {2, 1, 4, 3}, 0, {6, 5}},
      {"whole file in one read", 0, 6, {1, 2, 3, 4, 5, 6}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file(data);
    CFileStream s;
    ASSERT_EQ(0, s.Open(file.fd(), kFileStreamReadMode, c.attribute));
    CPluralArea* area = nullptr;
    uint32_t read = 0, end = 0;
    ASSERT_EQ(0, s.Read(&area, c.size, &read, &end));
    EXPECT_EQ(c.first, qv::test::Bytes(*area));
    EXPECT_EQ(c.first.size(), read);
    EXPECT_EQ(c.firstEnd, end);
    delete area;
    ASSERT_EQ(0, s.Read(&area, c.size, &read, &end));
    EXPECT_EQ(c.second, qv::test::Bytes(*area));
    EXPECT_EQ(1u, end);
    delete area;
  }
}

TEST(CFileStreamTest, SwappedReadOfAnOddSizeIsRefused) {
  TempFile file({1, 2, 3});
  CFileStream s;
  ASSERT_EQ(0, s.Open(file.fd(), kFileStreamReadMode, 1));
  CPluralArea* area = nullptr;
  uint32_t read = 0, end = 0;
  EXPECT_EQ(kErrRingBufferAlignment, s.Read(&area, 3, &read, &end));
  EXPECT_EQ(nullptr, area);
}

TEST(CFileStreamTest, UnreadGivesTheRestAgainAndRefusesOtherAreas) {
  TempFile file({10, 11, 12, 13, 14, 15});
  CFileStream s;
  ASSERT_EQ(0, s.Open(file.fd(), kFileStreamReadMode, 0));
  CPluralArea* area = nullptr;
  uint32_t read = 0, end = 0;
  ASSERT_EQ(0, s.Read(&area, 4, &read, &end));
  CAllocArea other;
  EXPECT_EQ(-31469, s.Unread(&other, 1));
  EXPECT_EQ(-31469, s.Unread(area, 5));  // more than was read
  ASSERT_EQ(0, s.Unread(area, 1));
  EXPECT_EQ((std::vector<uint8_t>{10}), qv::test::Bytes(*area));
  EXPECT_EQ(1u, s.Position());
  delete area;
  ASSERT_EQ(0, s.Read(&area, 8, &read, &end));
  EXPECT_EQ((std::vector<uint8_t>{11, 12, 13, 14, 15}), qv::test::Bytes(*area));
  EXPECT_EQ(1u, end);
  delete area;
}

TEST(CFileStreamTest, WriteAppendsEveryPieceAndCountsThePosition) {
  TempFile file;
  CFileStream s;
  ASSERT_EQ(0, s.Open(file.fd(), 0, 0));
  ASSERT_EQ(0, s.Write(AllocAreaOf({1, 2, 3, 4}), 0));
  ASSERT_EQ(0, s.Write(AllocAreaOf({5, 6}), kStreamWriteSwapBytes));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 6, 5}), file.Contents());
  uint32_t size[2] = {};
  ASSERT_EQ(0, s.GetStreamSize(size));
  EXPECT_EQ(0u, size[0]);
  EXPECT_EQ(6u, size[1]);
}

TEST(CFileStreamTest, AStreamOpenedWithSwappingSwapsItsWrites) {
  TempFile file;
  CFileStream s;
  ASSERT_EQ(0, s.Open(file.fd(), 0, 0x11));  // what the descriptor output of a job passes
  ASSERT_EQ(0, s.Write(AllocAreaOf({1, 2, 3, 4}), 0));
  EXPECT_EQ((std::vector<uint8_t>{2, 1, 4, 3}), file.Contents());
}

TEST(CFileStreamTest, AFailedWriteLeavesTheAreaWithTheCaller) {
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_NE(-1, fd);
  CFileStream s;
  ASSERT_EQ(0, s.Open(fd, 0, 0));
  std::unique_ptr<CAllocArea> area(AllocAreaOf({1, 2, 3}));
  EXPECT_EQ(kErrFileStreamWrite, s.Write(area.get(), 0));
  EXPECT_EQ(3u, area->Size());
  ::close(fd);
}

TEST(CFileStreamTest, SeekMethodsAndTell) {
  TempFile file({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  CFileStream s;
  ASSERT_EQ(0, s.Open(file.fd(), kFileStreamReadMode, 0));
  struct Case {
    uint32_t method;
    int64_t distance;
    uint64_t expected;
  };
  const Case cases[] = {{0, 4, 4}, {1, 3, 7}, {2, -2, 8}, {1, -8, 0}, {7, 5, 5}};  // 7: any other is the start
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    uint32_t pos[2];
    qv::stream::SplitWords(static_cast<uint64_t>(c.distance), pos);
    ASSERT_EQ(0, s.Seek(c.method, pos));
    EXPECT_EQ(c.expected, qv::stream::JoinWords(pos));
    uint32_t told[2] = {};
    ASSERT_EQ(0, s.Tell(told));
    EXPECT_EQ(c.expected, qv::stream::JoinWords(told));
  }
  uint32_t before[2] = {0, 0};
  EXPECT_EQ(kErrFileStreamIllegalSeek, s.Seek(1, (qv::stream::SplitWords(static_cast<uint64_t>(-100), before), before)));
}

TEST(CFileStreamTest, ReadModeHasNoSizeAndEndOfFileIsNotSupported) {
  TempFile file({1, 2, 3});
  CFileStream s;
  ASSERT_EQ(0, s.Open(file.fd(), kFileStreamReadMode, 0));
  uint32_t size[2] = {0xAAAA, 0xBBBB};
  EXPECT_EQ(0, s.GetStreamSize(size));
  EXPECT_EQ(0xAAAAu, size[0]);
  EXPECT_EQ(0xBBBBu, size[1]);
  EXPECT_EQ(0, s.SetEndOfFile());
  EXPECT_EQ(0, s.Flush());
}

TEST(CFileStreamTest, APipeHasNoPositionToTellNorDiskToFlush) {
  int p[2];
  ASSERT_EQ(0, ::pipe(p));
  CFileStream s;
  ASSERT_EQ(0, s.Open(p[1], 0, 0));
  ASSERT_EQ(0, s.Write(AllocAreaOf({1, 2, 3}), 0));
  uint32_t pos[2] = {};
  EXPECT_EQ(kErrFileStreamTellFailed, s.Tell(pos));
  EXPECT_EQ(3u, pos[1]);  // the bytes passed through
  EXPECT_EQ(-1, s.Flush());
  ::close(p[0]);
  ::close(p[1]);
}

}  // namespace
