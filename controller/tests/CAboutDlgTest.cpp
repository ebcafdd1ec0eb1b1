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
    EXPECT_EQ(c.line, dlg.ProductLine());
    EXPECT_EQ(c.large, dlg.LargeBox());
    EXPECT_EQ(c.large ? "" : " ", dlg.Text1257());
  }
}

TEST_F(CAboutDlgTest, InstalledVersionFromTheRegistry) {
  CAboutDlg dlg(0, 1, 1);
  dlg.OnInitDialog();
  EXPECT_EQ("", dlg.InstalledVersion());
  sys::RegKey key;
  ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kInstallInfoKey));
  ASSERT_EQ(0, sys::RegSetString(key.Get(), "InstallVer", "4.10.2"));
  dlg.OnInitDialog();
  EXPECT_EQ("4.10.2", dlg.InstalledVersion());
  // A value that is not text, or longer than the box reads, leaves the line empty.
  ASSERT_EQ(0, sys::RegSetDword(key.Get(), "InstallVer", 7));
  dlg.OnInitDialog();
  EXPECT_EQ("", dlg.InstalledVersion());
  ASSERT_EQ(0, sys::RegSetString(key.Get(), "InstallVer", std::string(300, '9')));
  dlg.OnInitDialog();
  EXPECT_EQ("", dlg.InstalledVersion());
}

}  // namespace
}  // namespace qv::controller
