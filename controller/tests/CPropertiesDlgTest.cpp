#include "controller/CPropertiesDlg.h"

#include <gtest/gtest.h>

#include "RecordingBoxes.h"

namespace qv::controller {
namespace {

TEST(CPropertiesDlgTest, ExtensionLengthByItsBeginning) {
  struct Case {
    const char* text;
    bool accepted;
    int limit;
  };
  const Case cases[] = {
      {"*.m2v", true, 8},     {"*.abcdef", true, 8}, {"*.abcdefg", false, 8}, {".abcdef", true, 7},
      {".abcdefg", false, 7}, {"m2vx", true, 6},     {"abcdef", true, 6},     {"abcdefg", false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    test::RecordingBoxes boxes;
    CPropertiesDlg dlg;
    dlg.videoExtension = "*.vbs";
    dlg.OnInitDialog();
    const std::string kept = dlg.OnEditExtension(c.text, boxes);
    if (c.accepted) {
      EXPECT_EQ(c.text, kept);
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      EXPECT_EQ("*.vbs", kept);
      ASSERT_EQ(1u, boxes.shown.size());
      EXPECT_EQ("Maximum file extension length is " + std::to_string(c.limit) + " characters.",
                boxes.shown[0].text);
      EXPECT_EQ("KR-Ruzozududi", boxes.shown[0].caption);
      EXPECT_EQ(kMbOk | kMbIconExclamation, boxes.shown[0].type);
    }
  }
}

TEST(CPropertiesDlgTest, RefusedTextRestoresTheLastAcceptedOne) {
  test::RecordingBoxes boxes;
  CPropertiesDlg dlg;
  dlg.videoExtension = "*.vbs";
  dlg.OnInitDialog();
  EXPECT_EQ("*.m2", dlg.OnEditExtension("*.m2", boxes));
  EXPECT_EQ("*.m2", dlg.OnEditExtension("*.m2abcdefg", boxes));
  dlg.OnDestroy();
  EXPECT_EQ("*.m2", dlg.videoExtension);
}

TEST(CPropertiesDlgTest, ControlsShownByBoard) {
  CPropertiesDlg dlg;
  for (uint16_t t = 0; t <= 9; ++t) {
    dlg.boardType = t;
    EXPECT_EQ(t > 4, dlg.Ac3TimeCodeVisible()) << t;
  }
  dlg.isPalOffered = 0;
  EXPECT_FALSE(dlg.PalVisible());
  dlg.isPalOffered = 1;
  EXPECT_TRUE(dlg.PalVisible());
}

TEST(CPropertiesDlgTest, BrowsedFolderBecomesTheBatchFolderWithinItsBuffer) {
  CPropertiesDlg dlg;
  dlg.OnBrowseChosen("/jobs");
  EXPECT_EQ("/jobs", dlg.batchFolder);
  dlg.OnBrowseChosen(std::string(300, 'f'));
  dlg.OnDestroy();
  EXPECT_EQ(259u, dlg.batchFolder.size());
}

}  // namespace
}  // namespace qv::controller
