/*
 * Checks how an encoder error code and its detail turn into a message number, text and icon, and
 * where the dialog then delivers them. The early tests call ChooseErrorMessage directly and hand
 * its result to FormatErrorMessage; the later ones go through CEncodeErrorDlg::DoModal, with
 * scripted boxes and a fake remote control recording the outcome. The closing callback only counts
 * its calls, so a test can see whether a message would close the controller. Remote flags and
 * server are set on the dialog before DoModal, which picks between a box and the remote log.
 */
#include "controller/CEncodeErrorDlg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "controller/CommandLine.h"
#include "controller/RemoteControl.h"
#include "controller/tests/FakeRemoteControl.h"
#include "platform/ui/scripted/ScriptedMessageBoxes.h"

namespace qv::controller {
namespace {

// The icon doubles as the severity: the tests expect caption number 6001 and one closing call with
// kError, but 6002 and no closing call with kWarning.
constexpr ui::MessageIcon kError = ui::MessageIcon::kError;
constexpr ui::MessageIcon kWarning = ui::MessageIcon::kWarning;

// Some codes are matched exactly and the others by their thousands. For example, -31656 and -31642
// keep their own numbers, while -31999 falls back to 31000. The neighbours -11409 and -11415 pin
// the edges of the run of file errors from -11410 to -11414: both get the general 11000.
TEST(CEncodeErrorDlgTest, MessageByCodeAndDetail) {
  struct Case {
    int32_t code, detail;
    // The number belongs to the message and need not equal the negated code: -11204 shares 11203
    // with -11203, and -13001 gives 13450.
    uint32_t number;
    ui::MessageIcon icon;
  };
  // For -15000 the detail is a set of bits. Within a byte the lowest listed bit decides, so 0x06
  // (bits 2 and 4) gives 2002 and not 2004. Between bytes the highest one that is set decides, so
  // 0x010102 gives 4001. A detail of 0 has no bit to match and gives 2000. The -51000 rows work by
  // value instead: 0x20F still belongs to 51201, while 0x212 is already 51211.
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
    // The code is streamed before std::hex and so prints in decimal; a negative detail prints as
    // its 32-bit pattern.
    SCOPED_TRACE(testing::Message() << c.code << " detail 0x" << std::hex << c.detail);
    const ErrorMessageChoice choice = ChooseErrorMessage(c.code, c.detail);
    EXPECT_EQ(c.number, choice.number);
    EXPECT_EQ(c.icon, choice.icon);
  }
}

// FormatErrorMessage puts the number in front of the text, padded with zeros to six digits and
// followed by a colon: 31642 becomes "031642 : ".
TEST(CEncodeErrorDlgTest, TextsTakeTheDetail) {
  // The detail is passed twice because it has two uses: first it helps to choose the message, then
  // it fills the place left for it in the text.
  EXPECT_EQ("031642 : Failed to output file. (5)", FormatErrorMessage(ChooseErrorMessage(-31642, 5), 5));
  // This text shows the detail in decimal and in hex. The hex form is the 32-bit two's complement:
  // 65536 - 31999 = 33537 = 0x8301, with ffff above it.
  EXPECT_EQ("031000 : Internal Error ( -31999 : ffff8301 )",
            FormatErrorMessage(ChooseErrorMessage(-31999, -31999), -31999));
  // A message with no place for the detail comes out unchanged, whatever detail is given.
  EXPECT_EQ("016400 : Velmora Encoder is being used by another application.",
            FormatErrorMessage(ChooseErrorMessage(-16400, -16400), -16400));
}

// In a box the number travels apart from the text, in textNumber, so the text must lack the
// "031642 : " prefix that FormatErrorMessage produces.
TEST(CEncodeErrorDlgTest, ShowsWithoutTheNumberAndClosesOnlyAfterAnError) {
  ui::ScriptedMessageBoxes boxes;
  // The callback captures this counter by reference, so it is declared before the dialog and
  // outlives it.
  int closes = 0;
  CEncodeErrorDlg dlg(boxes, [&] { ++closes; });
  dlg.DoModal(-31642, 1, 5);
  // An ASSERT, because the next line indexes the list and must not run when no box was shown.
  ASSERT_EQ(1u, boxes.Boxes().size());
  // This reference points into the list of boxes and is not read again once the second DoModal has
  // added to that list.
  const ui::MessageRequest& warning = boxes.Boxes()[0].request;
  EXPECT_EQ("Failed to output file. (5)", warning.text);
  EXPECT_EQ("KR-Ruzozududi", warning.caption);
  EXPECT_EQ(6002u, warning.captionNumber);
  EXPECT_EQ(31642u, warning.textNumber);
  EXPECT_EQ(ui::MessageIcon::kWarning, warning.icon);
  EXPECT_EQ(ui::MessageButtons::kOk, warning.buttons);
  EXPECT_EQ(0, closes);

  dlg.DoModal(-16224, 0, -16224);
  // The scripted boxes pile up until Clear is called, so the second message is found at index 1.
  ASSERT_EQ(2u, boxes.Boxes().size());
  const ui::MessageRequest& error = boxes.Boxes()[1].request;
  EXPECT_EQ("Velmora Encoder hardware not found.\rVerify board is installed and reinstall Velmora Encoder software.",
            error.text);
  EXPECT_EQ(6001u, error.captionNumber);
  EXPECT_EQ(ui::MessageIcon::kError, error.icon);
  EXPECT_EQ(1, closes);
}

// Every row of the error table through the dialog: the box's text with the detail filled in, its caption and icon,
// and whether the controller closes after it.
TEST(CEncodeErrorDlgTest, EveryRowOfTheTableShownThroughTheBoxes) {
  struct Row {
    int32_t code, detail;
    uint32_t number;
    // A null text marks the VTR control rows, whose expected text is built in the loop from the
    // shared sentence and the row's detail.
    const char* text;
    ui::MessageIcon icon;
  };
  const std::string vtr =
      "Failed to control VTR.\rVerify the VTR settings, connection of VTR control cable and RS422/232C converter.";
  // The way a detail is printed depends on the message, so a row must match its own form: 0x10011
  // appears as 65553 in decimal, 0x10 as eight hex digits, 0x20F as plain "20f" and 0x30000 with a
  // "0x" prefix. Codes such as -15999 and -16100 stand for their whole group.
  const std::vector<Row> rows = {
      {-11410, 0, 11410, "Failed to create audio file. (PCM)", kWarning},
      {-11411, 0, 11411, "Failed to create audio file. (Dolby Digital)", kWarning},
      {-11412, 0, 11412, "Failed to create video file.", kWarning},
      {-11413, 0, 11413, "Failed to create VOB file.", kWarning},
      {-11414, 0, 11414, "Failed to create audio file. (MPEG-Audio)", kWarning},
      {-11203, 3, 11203, "Velmora Encoder program file not found. (3)\rReinstall Velmora Encoder software.", kError},
      {-11204, 4, 11203, "Velmora Encoder program file not found. (4)\rReinstall Velmora Encoder software.", kError},
      {-11999, 9, 11000, "Internal Error (9)", kError},
      {-13000, 1, 13450, "Disk Write Error or Capture Disk Full", kWarning},
      {-15000, 0x01, 2001, "Invalid video signal detected.\rCheck Velmora Encoder hardware.", kWarning},
      {-15000, 0x02, 2002, "No video input detected.\rCheck external video connection.", kWarning},
      {-15000, 0x04, 2004, "Failed to capture encoded data. (4)\rVerify PC hardware for minimum system requirement.",
       kWarning},
      {-15000, 0x08, 2008, "Check video format selected either NTSC or PAL.", kWarning},
      {-15000, 0x10, 2016, "Internal hardware error (00000010)", kError},
      {-15000, 0x20, 2000, "Invalid Error (G)", kError},
      {-15000, 0x100, 3001, "No audio signal detected.\rCheck external audio connection.", kWarning},
      {-15000, 0x200, 3002, "Internal Audio Error (00000200)", kError},
      {-15000, 0x8000, 3000, "Invalid Error (A)", kError},
      {-15999, 0x010000, 4001, "Internal Video Error (00010000)", kError},
      {-15000, 0x020000, 4002, "Internal Video Error (00020000)", kError},
      {-15000, 0x040000, 4004, "Internal Video Error (00040000)", kError},
      {-15000, 0x080000, 4008, "Internal Video Error (00080000)", kError},
      {-15000, 0x100000, 4016, "Internal Video Error (00100000)", kError},
      {-15000, 0x200000, 4032, "Internal Video Error (00200000)", kError},
      {-15000, 0x400000, 4064, "No video input detected.\rCheck external video connection. (00400000)", kWarning},
      {-15000, 0x800000, 4128, "Internal Video Error (00800000)", kError},
      // bits 1, 8 and 16: each byte replaces the choice of the one below it
      {-15000, 0x010102, 4001, "Internal Video Error (00010102)", kError},
      {-15000, 0x000102, 3001, "No audio signal detected.\rCheck external audio connection.", kWarning},
      {-16224, -16224, 16224,
       "Velmora Encoder hardware not found.\rVerify board is installed and reinstall Velmora Encoder software.", kError},
      {-16400, -16400, 16400, "Velmora Encoder is being used by another application.", kWarning},
      {-16100, 0x10011, 16001, "Failed to proceed with encoding. (65553)\rVerify PC hardware for minimum system "
                               "requirement.", kWarning},
      {-16100, 0x1001A, 16001, "Failed to proceed with encoding. (65562)\rVerify PC hardware for minimum system "
                               "requirement.", kWarning},
      {-16100, 0x100E0, 16002, "Velmora Encoder is not installed.", kError},
      {-16100, 77, 16000, "Invalid Error ( 77 : 0000004d )", kError},
      {-21000, 8, 21000, "System Memory Low\rClose other applications and retry. (8)", kWarning},
      {-22500, 9, 22000, "Memory processing error. ( 9 )", kWarning},
      {-31656, 2, 31656, "Failed to output file. (2)", kWarning},
      {-31642, 5, 31642, "Failed to output file. (5)", kWarning},
      {-31999, 255, 31000, "Internal Error ( 255 : 000000ff )", kError},
      {-40000, 0x1010000, 40002, nullptr, kWarning},
      {-40000, 0x1020000, 40002, nullptr, kWarning},
      {-40000, 0x2010000, 40002, nullptr, kWarning},
      {-40000, 0x2020000, 40002, nullptr, kWarning},
      {-40000, 0x2110000, 40002, nullptr, kWarning},
      {-40000, 0x4010000, 40002, nullptr, kWarning},
      {-40000, 0x4020000, 40002, nullptr, kWarning},
      {-40000, 0x8010000, 40002, nullptr, kWarning},
      {-40000, INT32_MIN, 40002, nullptr, kWarning},
      {-40000, 12, 40012, "It can't communicate with the VTR control program. ", kWarning},
      {-40000, 7, 40007, "VTR failed to forward / rewind until specified time-code.", kWarning},
      {-40999, 0x30000, 40000, "Invalid VTR Error (0x30000)", kWarning},
      {-51000, 0x100, 51100, "Internal error (100)", kError},
      {-51000, 0x200, 51100, "Internal error (200)", kError},
      {-51000, 0x201, 51201, "Failed to access WAVE file. (201)", kWarning},
      {-51000, 0x202, 51201, "Failed to access WAVE file. (202)", kWarning},
      {-51000, 0x203, 51201, "Failed to access WAVE file. (203)", kWarning},
      {-51000, 0x204, 51201, "Failed to access WAVE file. (204)", kWarning},
      {-51000, 0x20F, 51201, "Failed to access WAVE file. (20f)", kWarning},
      {-51000, 0x211, 51211, "System Memory Low\rClose other applications and retry. (211)", kWarning},
      {-51000, 0x212, 51211, "System Memory Low\rClose other applications and retry. (212)", kWarning},
      {-51000, 0x400, 51400, "KR-Ruzozududi AVI file access software internal error.", kWarning},
      {-51000, 0x800, 51800, "AVI audio format not supported. (PCM )", kWarning},
      {-51000, 0x801, 51801, "Specified WAVE file size is not supported.", kWarning},
      {-51000, 0x811, 51811, "The video codec or color depth of specified AVI file is not supported.\r"
                             "Verify the codec is installed on the system.", kWarning},
      {-51000, 0x81F, 51812, "The video color depth of the specified AVI file is not supported.\r"
                             "Please change the color depth to 24-bit.", kWarning},
      {-51000, 0x8000, 51880, "MCI driver error.", kWarning},
      {-51000, 0x8001, 51881, "The video codec for the specified AVI file could not be found.\r"
                              "Verify the codec is installed on the system.", kWarning},
      {-51000, 0x8002, 51882, "Video frame error detected on the video source.", kWarning},
      {-51000, 0x999, 51000, "Invalid error (999)", kError},
      // groups the table does not name
      {-12000, 3, 11000, "Internal Error (3)", kError},
      {-99999, 4, 11000, "Internal Error (4)", kError},
      {-999, 5, 11000, "Internal Error (5)", kError},
  };
  ui::ScriptedMessageBoxes boxes;
  int closes = 0;
  // One dialog serves all the rows, so a message that left something behind for the next one would
  // show up as a failure.
  CEncodeErrorDlg dlg(boxes, [&] { ++closes; });
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.code << " detail 0x" << std::hex << row.detail);
    // Clearing for each row keeps its box at index 0, whereas the count of closings runs on and
    // has to be compared with its value before the call.
    boxes.Clear();
    const int closesBefore = closes;
    dlg.DoModal(row.code, 1, row.detail);
    ASSERT_EQ(1u, boxes.Boxes().size());
    const ui::MessageRequest& box = boxes.Boxes()[0].request;
    // The longest result is " (0x80000000)", 13 characters and the terminator, which fits in 16.
    char vtrDetail[16];
    // The cast gives %x the unsigned argument it expects, so INT32_MIN prints as 80000000.
    std::snprintf(vtrDetail, sizeof vtrDetail, " (0x%08x)", static_cast<uint32_t>(row.detail));
    EXPECT_EQ(row.text ? std::string(row.text) : vtr + vtrDetail, box.text);
    EXPECT_EQ(row.number, box.textNumber);
    EXPECT_EQ(row.icon, box.icon);
    EXPECT_EQ(row.icon == kError ? 6001u : 6002u, box.captionNumber);
    EXPECT_EQ("KR-Ruzozududi", box.caption);
    EXPECT_EQ(ui::MessageButtons::kOk, box.buttons);
    // An error must close exactly once, and a warning not at all.
    EXPECT_EQ(row.icon == kError ? 1 : 0, closes - closesBefore);
  }
}

// With the batch flag and a server set, the client's status at the time of each DoModal decides
// the route. The remote log gets the text with its number in front, since it has no separate field
// for the number as a box has.
TEST(CEncodeErrorDlgTest, BatchModeWhileAnEncodeRunsSendsTheWholeTextToTheRemoteLog) {
  ui::ScriptedMessageBoxes boxes;
  FakeRemoteControl remote;
  int closes = 0;
  CEncodeErrorDlg dlg(boxes, [&] { ++closes; });
  dlg.SetRemoteFlags(kRemoteBatch);
  dlg.SetRemoteServer(&remote);

  remote.status = kRemoteStatusEncoding;
  dlg.DoModal(-31642, 1, 5);
  remote.status = kRemoteStatusStandbyEncode;
  dlg.DoModal(-31999, 1, 255);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Both messages are logged as kRemoteLogError, although the first is a warning; the severity
  // still shows in the closing, which happens once.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"031642 : Failed to output file. (5)", kRemoteLogError},
      {"031000 : Internal Error ( 255 : 000000ff )", kRemoteLogError}};
  EXPECT_EQ(expected, remote.sent);
  EXPECT_EQ(1, closes);  // the fatal one closes the controller all the same

  // While the client edits (or follows no status at all) the operator sees a box, and the client gets nothing.
  for (const uint32_t status : {kRemoteStatusNormal, kRemoteStatusHide, kRemoteStatusEndEncode, 0u}) {
    SCOPED_TRACE(status);
    remote.status = status;
    boxes.Clear();
    dlg.DoModal(-31642, 1, 5);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("Failed to output file. (5)", boxes.Boxes()[0].request.text);
  }
  // The count is still two, so none of the four statuses in the loop let a message through to the
  // client.
  EXPECT_EQ(2u, remote.sent.size());
}

// A server that is set and encoding is not enough: without kRemoteBatch the message goes to a box,
// even with the flag that turns the encode dialogs off.
TEST(CEncodeErrorDlgTest, OutsideBatchModeAServerIsNotUsed) {
  ui::ScriptedMessageBoxes boxes;
  FakeRemoteControl remote;
  remote.status = kRemoteStatusEncoding;
  // No callback is needed, because -13000 is a warning and does not ask for closing.
  CEncodeErrorDlg dlg(boxes, nullptr);
  dlg.SetRemoteFlags(kRemoteEncodeDialogsOff);
  dlg.SetRemoteServer(&remote);
  dlg.DoModal(-13000, 1, 0);
  // Comparing the whole list checks the number and also that just one box was shown.
  EXPECT_EQ(std::vector<uint32_t>{13450}, boxes.Numbers());
  EXPECT_TRUE(remote.sent.empty());
}

// The batch flag alone suppresses the box, so nobody is asked to press OK. Closing does not depend
// on the message having been delivered.
TEST(CEncodeErrorDlgTest, BatchModeWithoutServerShowsNothingButStillCloses) {
  ui::ScriptedMessageBoxes boxes;
  int closes = 0;
  CEncodeErrorDlg dlg(boxes, [&] { ++closes; });
  dlg.SetRemoteFlags(kRemoteBatch);
  // The code has to be one with the error icon, as a warning would leave the counter at 0 in any
  // case.
  dlg.DoModal(-31999, 1, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(1, closes);
}

}  // namespace
}  // namespace qv::controller
