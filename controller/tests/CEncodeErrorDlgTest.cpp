#include "controller/CEncodeErrorDlg.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "controller/CommandLine.h"
#include "platform/ui/scripted/ScriptedMessageBoxes.h"

namespace qv::controller {
namespace {

constexpr ui::MessageIcon kError = ui::MessageIcon::kError;
constexpr ui::MessageIcon kWarning = ui::MessageIcon::kWarning;

TEST(CEncodeErrorDlgTest, MessageByCodeAndDetail) {
  struct Case {
    int32_t code, detail;
    uint32_t number;
    ui::MessageIcon icon;
  };
  const Case cases[] = {
      {-11410, 0, 11410, kWarning},   {-11414, 0, 11414, kWarning}, {-11409, 0, 11000, kError},
      {-11203, 0, 11203, kError},     {-11204, 0, 11203, kError},   {-11415, 0, 11000, kError},
      {-13001, 0, 13450, kWarning},
      {-15000, 0x01, 2001, kWarning}, {-15000, 0x06, 2002, kWarning}, {-15000, 0x04, 2004, kWarning},
      {-15000, 0x08, 2008, kWarning}, {-15000, 0x10, 2016, kError},   {-15000, 0x20, 2000, kError},
      {-15000, 0x100, 3001, kWarning}, {-15000, 0x200, 3002, kError}, {-15000, 0x400, 3000, kError},
      {-15000, 0x010102, 4001, kError}, {-15000, 0x400000, 4064, kWarning}, {-15000, 0x800000, 4128, kError},
      {-15000, 0x200000, 4032, kError}, {-15000, 0, 2000, kError},
      {-16224, 0, 16224, kError},     {-16400, 0, 16400, kWarning}, {-16001, 0x10011, 16001, kWarning},
      {-16001, 0x1001A, 16001, kWarning}, {-16001, 0x100E0, 16002, kError}, {-16001, 5, 16000, kError},
      {-21131, 0, 21000, kWarning},   {-22000, 0, 22000, kWarning},
      {-31656, 0, 31656, kWarning},   {-31642, 5, 31642, kWarning}, {-31999, 0, 31000, kError},
      {-40000, 0x2110000, 40002, kWarning}, {-40000, INT32_MIN, 40002, kWarning}, {-40000, 12, 40012, kWarning},
      {-40000, 7, 40007, kWarning},   {-40000, 3, 40000, kWarning},
      {-51000, 0x100, 51100, kError}, {-51000, 0x20F, 51201, kWarning}, {-51000, 0x212, 51211, kWarning},
      {-51000, 0x400, 51400, kWarning}, {-51000, 0x81F, 51812, kWarning}, {-51000, 0x8002, 51882, kWarning},
      {-51000, 0x999, 51000, kError},
      {-12103, 0, 11000, kError},     {-99000, 0, 11000, kError},   {5, 0, 11000, kError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " detail 0x" << std::hex << c.detail);
    const ErrorMessageChoice choice = ChooseErrorMessage(c.code, c.detail);
    EXPECT_EQ(c.number, choice.number);
    EXPECT_EQ(c.icon, choice.icon);
  }
}

TEST(CEncodeErrorDlgTest, TextsTakeTheDetail) {
  EXPECT_EQ("031642 : Failed to output file. (5)", FormatErrorMessage(ChooseErrorMessage(-31642, 5), 5));
  EXPECT_EQ("031000 : Internal Error ( -31999 : ffff8301 )",
            FormatErrorMessage(ChooseErrorMessage(-31999, -31999), -31999));
  EXPECT_EQ("016400 : Velmora Encoder is being used by another application.",
            FormatErrorMessage(ChooseErrorMessage(-16400, -16400), -16400));
}

TEST(CEncodeErrorDlgTest, ShowsWithoutTheNumberAndClosesOnlyAfterAnError) {
  ui::ScriptedMessageBoxes boxes;
  int closes = 0;
  CEncodeErrorDlg dlg(boxes, [&] { ++closes; });
  dlg.DoModal(-31642, 1, 5);
  ASSERT_EQ(1u, boxes.Boxes().size());
  const ui::MessageRequest& warning = boxes.Boxes()[0].request;
  EXPECT_EQ("Failed to output file. (5)", warning.text);
  EXPECT_EQ("KR-Ruzozududi", warning.caption);
  EXPECT_EQ(6002u, warning.captionNumber);
  EXPECT_EQ(31642u, warning.textNumber);
  EXPECT_EQ(ui::MessageIcon::kWarning, warning.icon);
  EXPECT_EQ(ui::MessageButtons::kOk, warning.buttons);
  EXPECT_EQ(0, closes);

  dlg.DoModal(-16224, 0, -16224);
  ASSERT_EQ(2u, boxes.Boxes().size());
  const ui::MessageRequest& error = boxes.Boxes()[1].request;
  EXPECT_EQ("Velmora Encoder hardware not found.\rVerify board is installed and reinstall Velmora Encoder software.",
            error.text);
  EXPECT_EQ(6001u, error.captionNumber);
  EXPECT_EQ(ui::MessageIcon::kError, error.icon);
  EXPECT_EQ(1, closes);
}

TEST(CEncodeErrorDlgTest, BatchModeWithoutServerShowsNothingButStillCloses) {
  ui::ScriptedMessageBoxes boxes;
  int closes = 0;
  CEncodeErrorDlg dlg(boxes, [&] { ++closes; });
  dlg.SetRemoteFlags(kRemoteBatch);
  dlg.DoModal(-31999, 1, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(1, closes);
}

}  // namespace
}  // namespace qv::controller
