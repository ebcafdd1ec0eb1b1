// qvUiReadVelFile's check of a project file's head: crafted files of every version and size, and their results.

#include "settings/ProjectHeader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "QvMpgUI.h"
#include "platform/sys/WinPath.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::settings::ProjectChecksum;

struct Layout {
  const char* version;
  uint32_t recordSize;
  size_t fileSize;
  size_t checksumAt;
};
constexpr Layout k310{"310", 2706, 2752, 2744};
constexpr Layout k350{"350", 2778, 2824, 2816};
constexpr Layout k355{"355", 3002, 3048, 3040};
constexpr Layout k400{"400", 3002, 3048, 3040};

void PutU32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

/// The checksum as the controller writes it, computed here on its own: the product word plus the signed bytes
/// from 40 up to the checksum.
uint32_t Sum(const std::vector<uint8_t>& file, size_t checksumAt) {
  uint32_t sum = file[32] | file[33] << 8;
  for (size_t i = 40; i < checksumAt; ++i) sum += static_cast<uint32_t>(static_cast<int8_t>(file[i]));
  return sum;
}

/// A well-formed project file of `layout`: magic, version, record size, product 7, the video standard, records
/// with bytes of both signs, the checksum, and non-zero reserved bytes after it.
std::vector<uint8_t> Project(const Layout& layout) {
  std::vector<uint8_t> file(layout.fileSize, 0);
  std::memcpy(file.data(), "KR540/760 Project-File  ", 24);
  std::memcpy(file.data() + 24, layout.version, 3);
  PutU32(file, 28, layout.recordSize);
  file[32] = 7;
  std::memcpy(file.data() + 56, "NTSC", 4);
  for (size_t i = 60; i < layout.checksumAt; ++i) file[i] = static_cast<uint8_t>(i * 13);
  PutU32(file, layout.checksumAt, Sum(file, layout.checksumAt));
  for (size_t i = layout.checksumAt + 4; i < file.size(); ++i) file[i] = 0x5A;
  return file;
}

class ProjectHeaderTest : public qv::test::RootedTest {
 protected:
  std::string Write(const std::vector<uint8_t>& bytes) {
    const std::string path = m_root.dir() + "/project.vel";
    EXPECT_TRUE(qv::test::WriteFileBytes(path, bytes));
    return path;
  }
};

struct FileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  uint16_t result;
};

TEST_F(ProjectHeaderTest, CraftedFilesAndTheirResults) {
  const FileCase kCases[] = {
      // Each accepted version with its record size.
      {"310", [] { return Project(k310); }, kQvUiOk},
      {"350", [] { return Project(k350); }, kQvUiOk},
      {"355", [] { return Project(k355); }, kQvUiOk},
      {"400", [] { return Project(k400); }, kQvUiOk},
      // A record size that is not the version's.
      {"355 with 2778", [] { auto f = Project(k355); PutU32(f, 28, 2778); return f; }, kQvUiNotProject},
      {"400 with 2706", [] { auto f = Project(k400); PutU32(f, 28, 2706); return f; }, kQvUiNotProject},
      {"310 with 3002", [] { auto f = Project(k310); PutU32(f, 28, 3002); return f; }, kQvUiNotProject},
      {"350 with 0", [] { auto f = Project(k350); PutU32(f, 28, 0); return f; }, kQvUiNotProject},
      // A byte changed anywhere the checksum covers, or the checksum itself.
      {"400, byte 40", [] { auto f = Project(k400); f[40] ^= 1; return f; }, kQvUiNotProject},
      {"400, byte 3039", [] { auto f = Project(k400); f[3039] ^= 0x80; return f; }, kQvUiNotProject},
      {"400, product", [] { auto f = Project(k400); f[32] = 8; return f; }, kQvUiNotProject},
      {"400, checksum", [] { auto f = Project(k400); f[3040] ^= 1; return f; }, kQvUiNotProject},
      {"355, byte 1000", [] { auto f = Project(k355); f[1000] ^= 4; return f; }, kQvUiNotProject},
      {"350, byte 2815", [] { auto f = Project(k350); f[2815] ^= 4; return f; }, kQvUiNotProject},
      {"310, byte 100", [] { auto f = Project(k310); f[100] ^= 4; return f; }, kQvUiNotProject},
      // Bytes outside the sum may change.
      {"400, reserved 3044-3047", [] { auto f = Project(k400); PutU32(f, 3044, 0xFFFFFFFF); return f; }, kQvUiOk},
      {"400, reserved 34-39", [] { auto f = Project(k400); f[34] = f[39] = 0xFF; return f; }, kQvUiOk},
      {"400, byte 27", [] { auto f = Project(k400); f[27] = 'x'; return f; }, kQvUiOk},
      // Cut files.
      {"400 cut to 3040 bytes", [] { auto f = Project(k400); f.resize(3040); return f; }, kQvUiNotProject},
      {"310 cut to 2748 bytes", [] { auto f = Project(k310); f.resize(2748); return f; }, kQvUiNotProject},
      {"400 header only, its sums zero",
       [] {
         auto f = Project(k400);
         f.resize(64);
         f[32] = 0;
         std::memset(f.data() + 40, 0, 24);
         return f;
       },
       kQvUiNotProject},
      {"10 bytes", [] { auto f = Project(k400); f.resize(10); return f; }, kQvUiNotProject},
      {"empty", [] { return std::vector<uint8_t>(); }, kQvUiNotProject},
      // Longer files are read up to the buffer's end.
      {"400 with more after it", [] { auto f = Project(k400); f.resize(4000, 0x11); return f; }, kQvUiOk},
      // The magic.
      {"one blank less", [] { auto f = Project(k400); f[23] = '4'; return f; }, kQvUiNotProject},
      {"lower case", [] { auto f = Project(k400); f[0] = 'k'; return f; }, kQvUiNotProject},
      // Versions.
      {"100", [] { auto f = Project(k400); std::memcpy(f.data() + 24, "100", 3); return f; }, kQvUiNotProject},
      {"200", [] { auto f = Project(k400); std::memcpy(f.data() + 24, "200", 3); return f; }, kQvUiNotProject},
      {"300", [] { auto f = Project(k400); std::memcpy(f.data() + 24, "300", 3); return f; }, kQvUiNotProject},
      {"360", [] { auto f = Project(k400); std::memcpy(f.data() + 24, "360", 3); return f; }, kQvUiUnknownVersion},
      {"40 and a blank", [] { auto f = Project(k400); std::memcpy(f.data() + 24, "40 ", 3); return f; },
       kQvUiUnknownVersion},
      {"magic only", [] { auto f = Project(k400); f.resize(24); return f; }, kQvUiUnknownVersion},
  };
  for (const FileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = c.make();
    std::vector<uint8_t> image(kQvUiProjectImageSize, 0xCC);
    EXPECT_EQ(c.result, qvUiReadVelFile(Write(file).c_str(), image.data()));
    // The buffer holds the file's first bytes, zeros after a shorter file, whatever the result.
    std::vector<uint8_t> want(file.begin(), file.begin() + std::min(file.size(), image.size()));
    want.resize(image.size(), 0);
    EXPECT_EQ(want, image);
  }
}

TEST_F(ProjectHeaderTest, AFileThatCannotBeOpenedLeavesTheBuffer) {
  std::vector<uint8_t> image(kQvUiProjectImageSize, 0xCC);
  EXPECT_EQ(kQvUiCannotOpen, qvUiReadVelFile((m_root.dir() + "/missing.vel").c_str(), image.data()));
  EXPECT_EQ(kQvUiCannotOpen, qvUiReadVelFile(m_root.dir().c_str(), image.data()));  // a folder
  // Neither a FIFO without a writer nor a device holds the caller in open(): only a regular file is read.
  const std::string fifo = m_root.dir() + "/fifo.vel";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(kQvUiCannotOpen, qvUiReadVelFile(fifo.c_str(), image.data()));
  EXPECT_EQ(kQvUiCannotOpen, qvUiReadVelFile("/dev/zero", image.data()));
  EXPECT_EQ(kQvUiCannotOpen, qvUiReadVelFile(nullptr, image.data()));
  EXPECT_EQ(std::vector<uint8_t>(kQvUiProjectImageSize, 0xCC), image);
  EXPECT_EQ(kQvUiBadArgument, qvUiReadVelFile((m_root.dir() + "/missing.vel").c_str(), nullptr));
}

TEST_F(ProjectHeaderTest, DrivePathsNameFilesUnderTheRoot) {
  const std::string native = qv::sys::ToNativePath("c:\\jobs\\job1.vel");
  std::filesystem::create_directories(std::filesystem::path(native).parent_path());
  ASSERT_TRUE(qv::test::WriteFileBytes(native, Project(k400)));
  std::vector<uint8_t> image(kQvUiProjectImageSize);
  EXPECT_EQ(kQvUiOk, qvUiReadVelFile("c:\\jobs\\job1.vel", image.data()));
}

TEST(ProjectChecksum, ProductPlusSignedBytes) {
  std::vector<uint8_t> image(kQvUiProjectImageSize, 0);
  EXPECT_EQ(0u, ProjectChecksum(image, 3040));
  image[40] = 0xFF;  // -1
  EXPECT_EQ(0xFFFFFFFFu, ProjectChecksum(image, 3040));
  image[32] = 0x34;  // product 0x1234
  image[33] = 0x12;
  image[41] = 0x7F;
  image[3039] = 0x80;  // -128
  image[3040] = 0x55;  // the checksum's own bytes are not summed
  image[39] = 0x55;    // nor those before 40
  EXPECT_EQ(static_cast<uint32_t>(0x1234 - 1 + 127 - 128), ProjectChecksum(image, 3040));
  EXPECT_EQ(static_cast<uint32_t>(0x1234 - 1 + 127), ProjectChecksum(image, 2744));
}

}  // namespace
