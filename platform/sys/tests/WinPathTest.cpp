#include "platform/sys/WinPath.h"

#include <sys/stat.h>

#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

using WinPathTest = qv::test::RootedTest;

bool IsDir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(WinPathTest, MapsWindowsNamesToLinuxPlaces) {
  const std::string drives = m_root.root() + "/drives";
  const std::string pipes = m_root.runtime() + "/qvmpg/pipe";
  struct Case {
    const char* win;
    std::string native;
  };
  const Case cases[] = {
      {"c:\\temp\\x.m2v", drives + "/c/temp/x.m2v"},
      {"D:\\out\\clip.m2v", drives + "/d/out/clip.m2v"},
      {"d:/out/clip.m2v", drives + "/d/out/clip.m2v"},
      {"C:", drives + "/c"},
      {"c:\\", drives + "/c"},
      {"c:x.ini", drives + "/c/x.ini"},
      {"c:\\a\\.\\b\\..\\..\\..\\x", drives + "/c/x"},        // ".." stops at the drive root
      {"D:\\out\\clip.", drives + "/d/out/clip"},            // trailing dots name the same file
      {"D:\\out\\clip2 . ", drives + "/d/out/clip2"},
      {"\\temp\\x", drives + "/c/temp/x"},                   // root of the current drive
      {"\\\\?\\c:\\temp", drives + "/c/temp"},
      {"\\\\server\\share\\..\\..\\a.ts", m_root.root() + "/unc/server/share/a.ts"},
      {"\\\\.\\pipe\\QvOut", pipes + "/QvOut"},
      {"//./PIPE/QvOut", pipes + "/QvOut"},
      {"\\\\.\\pipe\\..", ""},
      {"\\\\.\\pipe\\", ""},
      {"\\\\.\\pipe\\a\\b", ""},
      {"\\\\.\\QvMpg0", ""},                                  // a device, not a file
      {"/tmp/a b/x.ini", "/tmp/a b/x.ini"},
      {"out\\sub\\x.ini", "out/sub/x.ini"},
      {"clip.", "clip."},                                    // Linux names pass untouched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.win);
    EXPECT_EQ(c.native, ToNativePath(c.win));
  }
}

TEST_F(WinPathTest, DriveFoldersAppearWhenNamed) {
  EXPECT_FALSE(IsDir(m_root.root() + "/drives/e"));
  ToNativePath("e:\\x");
  EXPECT_TRUE(IsDir(m_root.root() + "/drives/e"));
  EXPECT_FALSE(IsDir(m_root.root() + "/drives/e/x")) << "only the drive itself is made";
  EXPECT_TRUE(IsDir(ToNativePath("c:\\temp"))) << "the default temporary folder exists";
}

TEST(WinPathNameTest, IsLocalPipeName) {
  struct Case {
    const char* name;
    bool pipe;
  };
  const Case cases[] = {{"\\\\.\\pipe\\x", true}, {"//./pipe/x", true},      {"\\\\.\\Pipe\\", true},
                        {"\\\\srv\\pipe\\x", false}, {"c:\\pipe\\x", false}, {"\\\\.\\pipex", false},
                        {"\\\\.\\QvMpg0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pipe, IsLocalPipeName(c.name));
  }
}

TEST(WinPathNameTest, SplitsNamesAtTheExtension) {
  struct Case {
    const char* path;
    const char* base;
    const char* ext;
    const char* file;
    const char* dir;
  };
  const Case cases[] = {
      {"D:\\out\\clip.m2v", "D:\\out\\clip", "m2v", "clip.m2v", "D:\\out"},
      {"D:\\out\\clip", "D:\\out\\clip", "", "clip", "D:\\out"},
      {"D:\\out.d\\clip", "D:\\out.d\\clip", "", "clip", "D:\\out.d"},   // a dot in a folder is no extension
      {"/tmp/out.d/clip", "/tmp/out.d/clip", "", "clip", "/tmp/out.d"},
      {"a.b.c", "a.b", "c", "a.b.c", ""},
      {"clip.", "clip", "", "clip.", ""},
      {".hidden", "", "hidden", ".hidden", ""},
      {"c:\\x.ini", "c:\\x", "ini", "x.ini", "c:\\"},
      {"/x", "/x", "", "x", "/"},
      {"dir/sub\\", "dir/sub\\", "", "", "dir/sub"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string base = "junk", ext = "junk";
    SplitName(c.path, &base, &ext);
    EXPECT_EQ(c.base, base);
    EXPECT_EQ(c.ext, ext);
    EXPECT_EQ(c.file, FileNamePart(c.path));
    EXPECT_EQ(c.dir, DirPart(c.path));
  }
}

}  // namespace
}  // namespace qv::sys
