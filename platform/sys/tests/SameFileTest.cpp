#include "platform/sys/SameFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/sys/Paths.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

namespace fs = std::filesystem;

class SameFileTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    m_drive = m_root.root() + "/drives/c";
    ASSERT_TRUE(MakeDirs(m_drive + "/out/sub"));
    std::ofstream(m_drive + "/out/clip.m2v") << "video";
    std::ofstream(m_drive + "/out/other.m2v") << "video";
    std::ofstream(m_drive + "/out/CLIP.M2V") << "upper";
    fs::create_symlink(m_drive + "/out/clip.m2v", m_drive + "/out/link.m2v");
    fs::create_symlink(m_drive + "/out", m_root.dir() + "/outlink");
    fs::create_hard_link(m_drive + "/out/clip.m2v", m_drive + "/out/hard.m2v");
    m_oldCwd = fs::current_path();
    fs::current_path(m_drive + "/out/sub");
  }
  void TearDown() override { fs::current_path(m_oldCwd); }

  std::string m_drive;
  fs::path m_oldCwd;
};

TEST_F(SameFileTest, TellsWhetherTwoNamesNameOneFile) {
  struct Case { const char* a; std::string b; bool same; };
  const std::string clip = m_drive + "/out/clip.m2v";
  const Case cases[] = {
      {"c:\\out\\clip.m2v", clip, true},                        // Windows against Linux spelling
      {"C:\\out\\clip.m2v", "c:/out/clip.m2v", true},           // the drive letter folds
      {"c:\\out\\clip.m2v", "c:\\out\\CLIP.M2V", false},        // the rest keeps its case: two files here
      {"c:\\out\\sub\\..\\clip.m2v", clip, true},               // ".." in a Windows name
      {"c:\\out\\clip.m2v", m_drive + "/out/sub/../clip.m2v", true},  // ".." in a Linux name
      {"../clip.m2v", clip, true},                              // relative to the working folder
      {"c:\\out\\link.m2v", clip, true},                        // a link to the file
      {"c:\\out\\hard.m2v", clip, true},                        // another name of the inode
      {"c:\\out\\clip.m2v", m_root.dir() + "/outlink/clip.m2v", true},  // through a linked folder
      {"c:\\out\\clip.m2v", "c:\\out\\other.m2v", false},       // two files
      {"c:\\out\\missing.m2v", clip, false},                    // one missing
      {"c:\\out\\missing.m2v", m_root.dir() + "/outlink/missing.m2v", true},  // both missing, one place
      {"c:\\out\\missing.m2v", "c:\\out\\missing2.m2v", false},
      {"\\\\.\\QvMpg0", "\\\\.\\QvMpg0", false},                // devices are not files
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(c.same, SameFile(c.a, c.b));
    EXPECT_EQ(c.same, SameFile(c.b, c.a));
  }
}

}  // namespace
}  // namespace qv::sys
