// qvUiSetting with the settings dialogs' real models behind a scripted user: the plug-ins' main dialog with its
// nested audio dialogs, and the Dolby Digital and MPEG audio pages, edit the records only after OK.

#include <gtest/gtest.h>

#include <cstring>

#include "QvMpgUI.h"
#include "settings/tests/ModelDialogHost.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using qv::settings::DialogId;
using qv::settings::DolbyDigitalDialogModel;
using qv::settings::MainSettingsDialogModel;
using qv::settings::MpegAudioDialogModel;
using qv::settings::test::InstalledHost;
using qv::settings::test::ModelDialogHost;
using qv::ui::DialogModel;

class SettingDialogsTest : public qv::test::RootedTest {
 protected:
  SettingDialogsTest() : m_installed(m_host) {}

  /// A KR-790NN (model 5) for `actionMode`; the mode code.
  static uint32_t Initialize(uint32_t actionMode) {
    SqvUiInit init{};
    init.dwActionMode = actionMode;
    init.dwBoardType = 1;
    init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
    uint32_t hUI = 0;
    EXPECT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
    return hUI;
  }

  static SqvUiParam Record() {
    SqvUiParam param;
    std::memset(&param, 0x3C, sizeof(param));
    param.avParam.fuwPreference = 0;
    param.avParam.fuwEncodingForm = 0;
    param.avParam.udwVideoBitRate = 8000000;
    param.avParam.isSplicingMode = 0;
    param.avParam.fuwMaConfigration = 2;
    param.avParam.fuwMaBitRate = 7;
    param.avParam.fuwMaJointStereo = 0;
    param.avParam.fuwMaEmphasisItem = 0;
    param.avParam.fuwAudioCodingMode = 1;
    param.avParam.fuwAc3BitRate = 10;
    param.IoParam.psParam.isAutoSystemBitRate = 0;
    param.IoParam.psParam.udwSystemBitRate = 10000000;
    std::memset(param.IoParam.szOutputEsVideoExtension, 0, 8);
    std::strcpy(param.IoParam.szOutputEsVideoExtension, ".m2v");
    std::memset(param.IoParam.szOutputAudioFileName, 0, 260);
    return param;
  }

  ModelDialogHost m_host;
  InstalledHost m_installed;
};

TEST_F(SettingDialogsTest, ThePlugInsMainDialogEditsBothRecordsAfterOk) {
  const uint32_t hUI = Initialize(4);  // the program-stream plug-in
  m_host.Next(DialogId::kMain, [](DialogModel& model) {
    model.UserSetValue(MainSettingsDialogModel::kIdBitRateSlider, 60);
    model.UserSetCheck(MainSettingsDialogModel::kIdVbr, true);
    model.OnCommand(MainSettingsDialogModel::kIdMpegAudio);
    model.OnCommand(MainSettingsDialogModel::kIdDolbyDigital);
    model.OnOk();
  });
  m_host.Next(DialogId::kMpegAudio, [](DialogModel& model) {
    model.UserSetSelection(MpegAudioDialogModel::kIdBitRate, {7});  // 384000 bit/s
    model.OnOk();
  });
  m_host.Next(DialogId::kDolbyDigital, [](DialogModel& model) {
    model.UserSetSelection(DolbyDigitalDialogModel::kIdCodingMode, {0});
    model.OnCancel();
  });
  SqvUiCustom request{};
  request.dwPage = kQvUiPageDolbyDigital;  // not read for a plug-in
  SqvUiParam in = Record();
  SqvUiParam out{};
  const SqvUiParam before = in;
  SqvUiResult result{7, 7, 7};
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputPs, &in, &out, &result, kQvUiTcNotFixed));
  EXPECT_TRUE(m_host.Done());
  EXPECT_EQ(0u, Val(result.isCancelled));
  EXPECT_EQ(6000000u, Val(in.avParam.udwVideoBitRate));
  EXPECT_EQ(1, Val(in.avParam.fuwEncodingForm));
  EXPECT_EQ(11, Val(in.avParam.fuwMaBitRate));
  EXPECT_EQ(1, Val(in.avParam.fuwAudioCodingMode));  // the Dolby Digital dialog was cancelled
  EXPECT_EQ(0u, Val(in.IoParam.psParam.isSystemRateControl));
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof(in)));
  // What no dialog names is carried.
  EXPECT_EQ(0, std::memcmp(before.ubUnused1, out.ubUnused1, sizeof(out.ubUnused1)));
  EXPECT_EQ(Val(before.uwAudioInputGain), Val(out.uwAudioInputGain));
  EXPECT_EQ(0, std::memcmp(&before.IoParam.tsParam, &out.IoParam.tsParam, sizeof(out.IoParam.tsParam)));
}

TEST_F(SettingDialogsTest, ACancelLeavesBothRecordsAsTheyWere) {
  for (const uint32_t actionMode : {2u, 3u, 4u}) {
    SCOPED_TRACE(actionMode);
    const uint32_t hUI = Initialize(actionMode);
    m_host.Next(DialogId::kMain, [](DialogModel& model) {
      model.UserSetValue(MainSettingsDialogModel::kIdBitRateSlider, 30);
      model.OnCommand(MainSettingsDialogModel::kIdMpegAudio);
      model.OnCancel();
    });
    m_host.Next(DialogId::kMpegAudio, [](DialogModel& model) {
      model.OnCommand(MpegAudioDialogModel::kIdDefault);
      model.OnOk();
    });
    SqvUiCustom request{};
    SqvUiParam in = Record();
    SqvUiParam out = Record();
    out.avParam.udwVideoBitRate = 1;
    const SqvUiParam inBefore = in;
    const SqvUiParam outBefore = out;
    SqvUiResult result{};
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 2, &in, &out, &result, kQvUiTcNotFixed));
    EXPECT_TRUE(m_host.Done());
    EXPECT_EQ(1u, Val(result.isCancelled));
    EXPECT_EQ(0, std::memcmp(&inBefore, &in, sizeof(in)));
    EXPECT_EQ(0, std::memcmp(&outBefore, &out, sizeof(out)));
  }
}

TEST_F(SettingDialogsTest, TheAudioPagesEditOnlyTheOutputRecord) {
  struct Case {
    const char* name;
    uint32_t actionMode;
    uint32_t page;
    DialogId id;
    uint32_t stereoSource;
  };
  const Case kCases[] = {
      {"Dolby Digital, file input", 1, kQvUiPageDolbyDigital, DialogId::kDolbyDigital, 1},
      {"Dolby Digital, live", 0, kQvUiPageDolbyDigital, DialogId::kDolbyDigital, 0},
      {"MPEG audio, file input", 1, kQvUiPageMpegAudio, DialogId::kMpegAudio, 1},
      {"MPEG audio, live", 0, kQvUiPageMpegAudio, DialogId::kMpegAudio, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t hUI = Initialize(c.actionMode);
    const int defaults = c.id == DialogId::kDolbyDigital ? int{DolbyDigitalDialogModel::kIdDefault}
                                                         : int{MpegAudioDialogModel::kIdDefault};
    m_host.Next(c.id, [defaults](DialogModel& model) {
      model.OnCommand(defaults);
      model.OnOk();
    });
    SqvUiCustom request{};
    request.dwPage = c.page;
    request.dwStereoSource = c.stereoSource;
    SqvUiParam in = Record();
    in.avParam.fuwAc3BitRate = 18;
    in.avParam.fuwMaBitRate = 11;
    const SqvUiParam before = in;
    SqvUiParam out{};
    SqvUiResult result{};
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputTs, &in, &out, &result, kQvUiTcNonDrop));
    EXPECT_TRUE(m_host.Done());
    EXPECT_EQ(0u, Val(result.isCancelled));
    EXPECT_EQ(0, std::memcmp(&before, &in, sizeof(in)));
    // The defaults: list item 4 of 2/0 (code 10) for Dolby Digital; 2/0 item 3 for a transport stream (index 8).
    if (c.id == DialogId::kDolbyDigital) {
      EXPECT_EQ(10, Val(out.avParam.fuwAc3BitRate));
      EXPECT_EQ(1, Val(out.avParam.fuwAudioCodingMode));
      EXPECT_EQ(Val(before.avParam.fuwMaBitRate), Val(out.avParam.fuwMaBitRate));
    } else {
      EXPECT_EQ(8, Val(out.avParam.fuwMaBitRate));
      EXPECT_EQ(2, Val(out.avParam.fuwMaConfigration));
      EXPECT_EQ(Val(before.avParam.fuwAc3BitRate), Val(out.avParam.fuwAc3BitRate));
    }
    EXPECT_EQ(0, std::memcmp(&before.IoParam, &out.IoParam, sizeof(out.IoParam)));
  }
}

}  // namespace
