#include "controller/CAboutDlg.h"

#include <gtest/gtest.h>

#include "platform/sys/Registry.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

namespace sys = qv::sys;

class CAboutDlgTest : public qv::test::RootedTest {};

TEST_F(CAboutDlgTest, ProductLineByTypeCodeAndRevision) {
  struct Case {
    uint32_t revision, boardId;
    uint16_t typeCode;
    const char* line;
    bool large;
  };
  const Case cases[] = {
      {1, 42, 7, "KR-790CA (S/N : 00042)", true},  {0, 42, 7, "KR-760CA (S/N : 00042)", true},
      {0, 7, 0, "KR-540NN (S/N : 00007)", false},  {1, 7, 4, "KR-570DD (S/N : 00007)", false},
      {0, 123456, 5, "KR-760NN (S/N : 123456)", true}, {0, 1, 12, "KR-760?? (S/N : 00001)", true},
      {1, 1, 12, "KR-790?? (S/N : 00001)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CAboutDlg dlg(c.revision, c.boardId, c.typeCode);
    dlg.OnInitDialog();
    EXPECT_EQ("About KR-Ruzozududi", dlg.Caption());
    EXPECT_EQ(c.line, dlg.Control(kIdcProductLine).text);
    EXPECT_EQ(c.large, dlg.Control(kIdcAboutOk).visible);
    EXPECT_EQ(c.large, dlg.Control(kIdcPicture).visible);
    EXPECT_EQ(!c.large, dlg.Control(kIdcAboutOkSmall).visible);
    EXPECT_EQ(c.large ? "" : " ", dlg.Control(kIdc1257).text);
  }
}

TEST_F(CAboutDlgTest, InstalledVersionFromTheRegistry) {
  CAboutDlg dlg(0, 1, 1);
  auto version = [&dlg] {
    dlg.OnInitDialog();
    return dlg.Control(kIdcInstalledVersion).text;
  };
  EXPECT_EQ("", version());
  sys::RegKey key;
  ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kInstallInfoKey));
  ASSERT_EQ(0, sys::RegSetString(key.Get(), "InstallVer", "4.10.2"));
  EXPECT_EQ("4.10.2", version());
  // A value that is not text, or longer than the box reads, leaves the line empty.
  ASSERT_EQ(0, sys::RegSetDword(key.Get(), "InstallVer", 7));
  EXPECT_EQ("", version());
  ASSERT_EQ(0, sys::RegSetString(key.Get(), "InstallVer", std::string(300, '9')));
  EXPECT_EQ("", version());
}

}  // namespace
}  // namespace qv::controller
