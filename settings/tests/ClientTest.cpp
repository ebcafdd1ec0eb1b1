// A client of the shared library, built as one: it reaches the settings library through the client header only.

#include "QvMpgUI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using ClientTest = qv::test::RootedTest;

TEST_F(ClientTest, MessagesProfileAndProjectHeadsThroughTheSharedLibrary) {
  SqvUiInit init{};
  // Action mode 3 comes back as the VOB plug-in mode: the handle is itself the mode code that
  // later calls take.
  init.dwActionMode = 3;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  EXPECT_EQ(kQvUiModeVobPlugIn, hUI);

  char text[kQvUiMessageBufferSize];
  // The message number is the sum of both arguments, 16000 + 400, printed with six digits.
  ASSERT_EQ(kQvUiOk, qvUiGetMes(hUI, 16000, 400, text));
  EXPECT_STREQ("016400 : Velmora Encoder is being used by another application.", text);
  EXPECT_EQ(kQvUiNoMessage, qvUiGetMes(hUI, 2000, 3, text));

  EXPECT_EQ(1, qvUiPutIniPara("Video", "Prefer-Item", "", "2"));
  char value[8];
  qvUiGetIniPara("Video", "Prefer-Item", "0", sizeof(value), value);
  EXPECT_STREQ("2", value);

  char image[kQvUiProjectImageSize];
  EXPECT_EQ(kQvUiCannotOpen, qvUiReadVelFile("c:\\missing.vel", image));
}

TEST_F(ClientTest, TheShippedLibraryHasNoDialogBuiltYet) {
  // The arguments are complete, so the refusal is about the dialog alone. The result is also
  // marked as cancelled, so a caller that looks only there takes no settings from it.
  SqvUiCustom request{};
  request.dwPage = kQvUiPageAdvancedInput;
  SqvUiParam param{};
  SqvUiResult result{};
  EXPECT_EQ(kQvUiNotAvailable, qvUiSetting(nullptr, kQvUiModeLive, &request, 0, &param, &param, &result, 0));
  EXPECT_EQ(1u, qv::test::Val(result.isCancelled));
  EXPECT_EQ(nullptr, qvUiGetParentH());
}

TEST_F(ClientTest, ConvertedSettingsThroughTheParameterIniFile) {
  SqvUiInit init{};
  init.dwActionMode = 2;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  SqvUiClientParam client{};
  // Frame size 2 is PAL, which shows in the record as a frame delay of 10 where NTSC has 12.
  client.fuwOutFrameSize = 2;
  SqvUiParam settings{};
  settings.avParam.udwVideoBitRate = 6000000;
  SqvAllParam param{};
  ASSERT_EQ(kQvUiOk, qvUiConvert(nullptr, hUI, &client, &settings, &param));
  EXPECT_EQ(10, qv::test::Val(param.defEnc.videoParam.uwVPPFrameDelay)) << "PAL";

  ASSERT_EQ(0, qvInitIniFile("c:\\qv-param.ini"));
  ASSERT_EQ(0, qvSetOutputFileToIni("c:\\qv-param.ini", 0x0001, "c:\\out.m2v", "", ""));
  ASSERT_EQ(0, qvSetParamToIni("c:\\qv-param.ini", &param));
  // The record starts zeroed, so a non-zero value lost on the way through the file shows up in the
  // byte comparison.
  SqvAllParam back{};
  ASSERT_EQ(0, qvGetParamFromIni("c:\\qv-param.ini", &back));
  EXPECT_EQ(0, std::memcmp(&param, &back, sizeof(param)));
  char video[260];
  // Null stands for each item the caller does not want; only the video name is fetched.
  ASSERT_EQ(0, qvGetOutputFileFromIni("c:\\qv-param.ini", nullptr, video, nullptr, nullptr));
  EXPECT_STREQ("c:\\out.m2v", video);
  // This file was never created, so the read must report an error.
  EXPECT_EQ(kQvUiErrParamIniRead, qvGetParamFromIni("c:\\offline.ini", &back));
}

}  // namespace
