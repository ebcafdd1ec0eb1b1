// The About box: its texts, and its layout by board model.

#include "settings/dialogs/AboutDialogModel.h"

#include <gtest/gtest.h>

namespace {

using qv::settings::AboutDialogModel;
using Model = AboutDialogModel;

// Checks what the About box shows and how it closes: each test builds a model from a board index,
// a model text and a version, runs OnInitDialog, then reads the controls or the result. The texts
// appear as given, so an empty version ends the line right after the space.
TEST(AboutDialogModel, ShowsTheModelTextAndTheInstalledVersion) {
  Model model(5, "KR-790NN (S/N : 00042)", "4.00.12");
  model.OnInitDialog();
  EXPECT_EQ("KR-790NN (S/N : 00042)", model.Control(Model::kIdModelText).text);
  EXPECT_EQ("DA-Rararudi  Version 4.00.12", model.Control(Model::kIdVersion).text);
  Model missing(0, "1-1-0-0)", "");
  missing.OnInitDialog();
  EXPECT_EQ("1-1-0-0)", missing.Control(Model::kIdModelText).text);
  EXPECT_EQ("DA-Rararudi  Version ", missing.Control(Model::kIdVersion).text);
}

TEST(AboutDialogModel, LayoutByModel) {
  // The range crosses both edges of the picture layout: 4 and 10 must come out compact, 5 and 9
  // with the picture.
  for (uint32_t index = 0; index <= 10; ++index) {
    SCOPED_TRACE(index);
    // The 790 series shows its picture and the OK button under it; the others shrink to the frame.
    const bool picture = index >= 5 && index <= 9;
    Model model(index, "model", "1.0");
    model.OnInitDialog();
    EXPECT_EQ(!picture, model.Compact());
    EXPECT_EQ(picture, model.Control(Model::kIdBitmap).visible);
    EXPECT_EQ(picture, model.Control(qv::ui::kEndOk).visible);
    EXPECT_EQ(!picture, model.Control(Model::kIdCompactOk).visible);
    EXPECT_TRUE(model.Control(Model::kIdFrame).visible);
  }
}

TEST(AboutDialogModel, EitherOkButtonCloses) {
  Model compact(2, "model", "1.0");
  compact.OnInitDialog();
  compact.OnCommand(Model::kIdCompactOk);
  EXPECT_EQ(qv::ui::kEndOk, compact.Result());
  Model large(7, "model", "1.0");
  large.OnInitDialog();
  large.OnOk();
  EXPECT_EQ(qv::ui::kEndOk, large.Result());
}

}  // namespace
