/*
 * Checks two file readers against real files: ReadWholeFile, which replaces a string with a file's
 * content, and ReadFileHead, which fills a caller's buffer from the start of a regular file. Both
 * return 0 or an errno value. The table-driven tests fill the output with junk before each call,
 * so old data left behind by a call shows up as a mismatch.
 */
#include "platform/sys/ReadWholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

class ReadWholeFileTest : public qv::test::RootedTest {
 protected:
  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }
};

// Makes bytes that depend on their position. The product alone repeats every 256 bytes, so i / 251
// is added to shift it: byte 0 is 0, while byte 65536 is 261 & 0xFF = 5. A block that is lost,
// doubled or swapped therefore changes the content.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
  return s;
}

TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"one line", "[Profile]\r\nkey=value\r\n"},
      {"bytes and NULs", std::string("\x00\xff\x01\n\x00", 5)},
      {"one byte more than a buffer", Pattern(65537)},
      {"several buffers", Pattern(3 * 65536 + 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("file");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the read. Every case reuses the same path, hence the truncation.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    std::string out = "left over from before";
    ASSERT_EQ(0, ReadWholeFile(path, &out));
    EXPECT_EQ(c.content.size(), out.size());
    // Compared as a bool, because a failed EXPECT_EQ would print up to 196,625 bytes twice.
    EXPECT_TRUE(c.content == out);
  }
}

TEST_F(ReadWholeFileTest, ReadsAFileWhoseSizeSaysNothing) {
  // Files under /proc report size 0 and still have content: the size is no more than a hint.
  std::string out;
  ASSERT_EQ(0, ReadWholeFile("/proc/self/status", &out));
  EXPECT_NE(std::string::npos, out.find("Pid:"));
}

TEST_F(ReadWholeFileTest, FailuresGiveTheErrnoAndNoContent) {
  ASSERT_EQ(0, ::mkdir(Path("folder").c_str(), 0700));
  std::ofstream(Path("secret")) << "hidden";
  ASSERT_EQ(0, ::chmod(Path("secret").c_str(), 0));
  struct Case {
    const char* name;
    std::string path;
    int err;
  };
  const Case cases[] = {
      {"missing file", Path("missing"), ENOENT},
      {"missing folder", Path("missing/file"), ENOENT},
      {"a folder", Path("folder"), EISDIR},
      {"not readable", Path("secret"), EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.err == EACCES && ::geteuid() == 0) continue;  // the superuser reads anything
    std::string out = "left over from before";
    EXPECT_EQ(c.err, ReadWholeFile(c.path, &out));
    EXPECT_EQ("", out);
  }
}

// The head of a file: up to the buffer's size, the rest of the buffer cleared; anything but a regular file is
// refused at once (a FIFO without a writer would hold open() for ever) and leaves the buffer as it was.
TEST_F(ReadWholeFileTest, AHeadIsReadOnlyFromARegularFile) {
  const std::string data = Pattern(5000);
  std::ofstream(Path("file"), std::ios::binary) << data;
  ASSERT_EQ(0, ::mkfifo(Path("fifo").c_str(), 0600));
  struct Case {
    const char* name;
    std::string path;
    size_t buffer;
    int err;
    size_t count;
  };
  const Case cases[] = {
      {"shorter than the file", Path("file"), 100, 0, 100},
      {"longer than the file", Path("file"), 6000, 0, 5000},
      {"a FIFO", Path("fifo"), 100, EINVAL, 0},
      {"a device", "/dev/zero", 100, EINVAL, 0},
      {"a folder", m_root.dir(), 100, EINVAL, 0},
      {"missing", Path("missing"), 100, ENOENT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(c.buffer, 0xCC);
    // Starts at 99 so that the expected 0 of a failing case proves the count is written on failure
    // too.
    size_t count = 99;
    EXPECT_EQ(c.err, ReadFileHead(c.path, buffer, &count));
    EXPECT_EQ(c.count, count);
    if (c.err != 0) {
      EXPECT_EQ(std::vector<uint8_t>(c.buffer, 0xCC), buffer);
      continue;
    }
    const auto end = buffer.begin() + static_cast<ptrdiff_t>(c.count);
    EXPECT_EQ(data.substr(0, c.count), std::string(buffer.begin(), end));
    // With 6000 bytes of room and 5000 in the file, the last 1000 must have turned from 0xCC to 0.
    EXPECT_EQ(std::vector<uint8_t>(c.buffer - c.count, 0), std::vector<uint8_t>(end, buffer.end()));
  }
}

}  // namespace
}  // namespace qv::sys
