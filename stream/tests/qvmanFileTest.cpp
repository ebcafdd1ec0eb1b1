#include "stream/files/qvmanFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/LoggedTest.h"

namespace {

class QvmanFileTest : public qv::test::LoggedTest {
 protected:
  QvmanFileTest() : LoggedTest("print error") {}
  void SetUp() override {
    LoggedTest::SetUp();
    qvmanFInit();
  }
  void TearDown() override {
    qvmanFExit();
    LoggedTest::TearDown();
  }
  std::string Path(const char* name) const { return m_root.dir() + "/" + name; }
  void MakeFile(const char* name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
};

TEST_F(QvmanFileTest, ExistenceTest) {
  MakeFile("here.bin", "x");
  struct Case {
    std::string name;
    int32_t status;
    uint32_t found;  // 7: left alone
  };
  const Case cases[] = {
      {Path("here.bin"), 0, 1},
      {Path("missing.bin"), 0, 0},
      {Path("no/dir/x.bin"), -1, 7},  // a missing folder is a failed search, not a missing file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t found = 7;
    EXPECT_EQ(c.status, qvmanFOpen(&found, c.name.c_str(), QVMANF_EXIST));
    EXPECT_EQ(c.found, found);
  }
  uint32_t found = 7;
  EXPECT_EQ(-14101, qvmanFFind(&found, Path("no/dir/x.bin").c_str()));
  EXPECT_TRUE(Logged("# Error: -14101 : Find file failed (code=3)\n"));
  EXPECT_EQ(-1, qvmanFDelete(Path("no/dir/x.bin").c_str()));
}

TEST_F(QvmanFileTest, ModesAndBadMode) {
  uint32_t h = 0;
  EXPECT_EQ(-1, qvmanFOpen(&h, Path("none.bin").c_str(), 0x12)) << "read-only open of a missing file";
  EXPECT_EQ(-1, qvmanFOpen(&h, Path("x.bin").c_str(), 0x14)) << "low nibble 4 is no mode";
  EXPECT_EQ(-31102, qvmanFOpenFile(&h, Path("x.bin").c_str(), 0x10));
  EXPECT_EQ(-11101, qvmanFOpenFile(&h, Path("none.bin").c_str(), 0x12));

  ASSERT_EQ(0, qvmanFOpen(&h, Path("out.bin").c_str(), 0x11));
  uint32_t n = 0;
  ASSERT_EQ(0, qvmanFWrite(h, "abcdef", 6, &n));
  EXPECT_EQ(6u, n);
  ASSERT_EQ(0, qvmanFClose(h));

  ASSERT_EQ(0, qvmanFOpen(&h, Path("out.bin").c_str(), 0x13)) << "open always keeps the bytes";
  uint32_t size[2] = {9, 9};
  ASSERT_EQ(0, qvmanFGetSize(h, size));
  EXPECT_EQ(0u, size[0]);
  EXPECT_EQ(6u, size[1]);
  ASSERT_EQ(0, qvmanFClose(h));

  ASSERT_EQ(0, qvmanFOpen(&h, Path("out.bin").c_str(), 0x11)) << "create always truncates";
  ASSERT_EQ(0, qvmanFGetSize(h, size));
  EXPECT_EQ(0u, size[1]);
  ASSERT_EQ(0, qvmanFClose(h));
}

TEST_F(QvmanFileTest, ShortReadsAndSmallBuffers) {
  MakeFile("in.bin", "0123456789");
  uint32_t h = 0;
  ASSERT_EQ(0, qvmanFOpen(&h, Path("in.bin").c_str(), 0x12));
  char buf[16] = {};
  uint32_t got = 99;
  EXPECT_EQ(-1, qvmanFRead(h, buf, 8, &got, 4)) << "buffer smaller than the count";
  EXPECT_EQ(99u, got) << "nothing read";
  EXPECT_EQ(0, qvmanFRead(h, buf, 8, &got, sizeof buf));
  EXPECT_EQ(8u, got);
  EXPECT_EQ(0, qvmanFRead(h, buf, 8, &got, sizeof buf));
  EXPECT_EQ(2u, got) << "a short read at the end";
  EXPECT_EQ(0, qvmanFRead(h, buf, 8, &got, sizeof buf));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(0, qvmanFClose(h));
}

TEST_F(QvmanFileTest, SeekPastFourGigabytesOnASparseFile) {
  uint32_t h = 0;
  ASSERT_EQ(0, qvmanFOpen(&h, Path("sparse.bin").c_str(), 0x11));
  struct Case {
    const char* name;
    uint32_t method;
    uint32_t in[2];
    uint32_t want[2];
  };
  const Case cases[] = {
      {"past 4 GiB", 0, {1, 0x10}, {1, 0x10}},
      {"low word all ones is a position", 0, {0, 0xFFFFFFFF}, {0, 0xFFFFFFFF}},
      {"relative forward", 1, {0, 2}, {1, 1}},
      {"relative backward", 1, {0xFFFFFFFF, 0xFFFFFFFF}, {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t pos[2] = {c.in[0], c.in[1]};
    ASSERT_EQ(0, qvmanFSeek(h, c.method, pos));
    EXPECT_EQ(c.want[0], pos[0]);
    EXPECT_EQ(c.want[1], pos[1]);
    uint32_t tell[2] = {};
    ASSERT_EQ(0, qvmanFTell(h, tell));
    EXPECT_EQ(c.want[0], tell[0]);
    EXPECT_EQ(c.want[1], tell[1]);
  }
  ASSERT_EQ(0, qvmanFSetEOF(h));
  uint32_t size[2] = {};
  ASSERT_EQ(0, qvmanFGetSize(h, size));
  EXPECT_EQ(1u, size[0]);
  EXPECT_EQ(0u, size[1]);
  uint32_t n = 0;
  ASSERT_EQ(0, qvmanFWrite(h, "z", 1, &n));
  ASSERT_EQ(0, qvmanFFlush(h));
  uint32_t end[2] = {0, 0};
  ASSERT_EQ(0, qvmanFSeek(h, 2, end));
  EXPECT_EQ(1u, end[0]);
  EXPECT_EQ(1u, end[1]);
  uint32_t negative[2] = {0xFFFFFFFF, 0};
  EXPECT_EQ(-1, qvmanFSeek(h, 0, negative)) << "a negative position fails";
  EXPECT_EQ(0, qvmanFClose(h));
}

TEST_F(QvmanFileTest, DeleteAndUseBeforeInit) {
  MakeFile("gone.bin", "x");
  EXPECT_EQ(0, qvmanFDelete(Path("gone.bin").c_str()));
  EXPECT_FALSE(std::filesystem::exists(Path("gone.bin")));
  EXPECT_EQ(0, qvmanFDelete(Path("gone.bin").c_str())) << "a missing file is no failure";

  qvmanFExit();
  uint32_t h = 0;
  EXPECT_EQ(-1, qvmanFOpen(&h, Path("gone.bin").c_str(), 0x11));
  EXPECT_FALSE(std::filesystem::exists(Path("gone.bin")));
  EXPECT_EQ(-1, qvmanFDelete(Path("gone.bin").c_str()));
  qvmanFInit();
  EXPECT_EQ(0, qvmanFOpen(&h, Path("gone.bin").c_str(), 0x11));
  EXPECT_EQ(0, qvmanFClose(h));
}

}  // namespace
