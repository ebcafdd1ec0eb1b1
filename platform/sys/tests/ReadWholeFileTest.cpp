#include "platform/sys/ReadWholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

class ReadWholeFileTest : public qv::test::RootedTest {
 protected:
  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }
};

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
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
    std::string out = "left over from before";
    ASSERT_EQ(0, ReadWholeFile(path, &out));
    EXPECT_EQ(c.content.size(), out.size());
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

}  // namespace
}  // namespace qv::sys
