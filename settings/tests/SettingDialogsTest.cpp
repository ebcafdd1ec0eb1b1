// qvUiSetting with the settings dialogs' real models behind a scripted user: the plug-ins' main dialog with its
// nested audio and Advanced Video dialogs, and the Dolby Digital, MPEG audio, Advanced Input and Advanced Video
// pages, edit the records only after OK.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "QvMpgUI.h"
#include "settings/tests/ModelDialogHost.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using qv::settings::AdvancedInputDialogModel;
using qv::settings::AdvancedVideoDialogModel;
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

  /// A KR-570CA (model 2) of hardware generation 3, live; the mode code.
  static uint32_t InitializeComponentBoard() {
    SqvUiInit init{};
    init.dwActionMode = 0;
    init.dwBoardType = 0;
    init.dwBoardOption3 = 1;
    init.dwHardwareGeneration = 3;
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

TEST_F(SettingDialogsTest, AdvancedInputAndAdvancedVideoPagesEditOnlyTheOutputRecord) {
  const uint32_t hUI = InitializeComponentBoard();
  struct Case {
    const char* name;
    uint32_t page;
    DialogId id;
    const char* title;
    const char* caption;
    std::function<void(DialogModel&)> edit;
    std::function<void(const SqvUiParam& before, SqvUiParam& out)> edited;  // puts the edited fields back
  };
  const Case kCases[] = {
      {"Advanced Input", kQvUiPageAdvancedInput, DialogId::kAdvancedInput, "", "Advanced Input",
       [](DialogModel& model) {
         // A component board in NTSC, generation 3: every control shows.
         EXPECT_TRUE(model.Control(AdvancedInputDialogModel::kIdVideoType).visible);
         EXPECT_TRUE(model.Control(AdvancedInputDialogModel::kIdBalance).visible);
         model.UserSetCheck(AdvancedInputDialogModel::kIdSVideo, true);
         model.UserSetSelection(AdvancedInputDialogModel::kIdSetupLevel, {1});
         model.UserSetCheck(AdvancedInputDialogModel::kIdBalance, true);
       },
       [](const SqvUiParam& before, SqvUiParam& out) {
         EXPECT_EQ(1u, Val(out.IoParam.isInSVideo));
         EXPECT_EQ(1, Val(out.IoParam.fuwInSetUp));
         EXPECT_EQ(1u, Val(out.IoParam.isInAudioBalance));
         out.IoParam.isInSVideo = before.IoParam.isInSVideo;
         out.IoParam.fuwInSetUp = before.IoParam.fuwInSetUp;
         out.IoParam.isInAudioBalance = before.IoParam.isInAudioBalance;
         // The combo that opened without a selection keeps its field.
         EXPECT_EQ(Val(before.IoParam.fuwInComponent), Val(out.IoParam.fuwInComponent));
       }},
      {"Advanced Video", kQvUiPageAdvancedVideo, DialogId::kAdvancedVideo, "Video", "Video",
       [](DialogModel& model) {
         // An elementary stream whose caller allows splicing; drop frame; live.
         EXPECT_TRUE(model.Control(AdvancedVideoDialogModel::kIdStartLine).enabled);
         model.UserSetCheck(AdvancedVideoDialogModel::kIdSplicing, true);
         model.UserSetCheck(AdvancedVideoDialogModel::kIdMiddle, true);
         model.UserSetCheck(AdvancedVideoDialogModel::kIdClosedGop, true);
       },
       [](const SqvUiParam& before, SqvUiParam& out) {
         EXPECT_EQ(1u, Val(out.avParam.isSplicingMode));
         EXPECT_EQ(1, Val(out.avParam.fuwStreamAttribute));
         EXPECT_EQ(160563u, Val(out.avParam.udwVBVInit));
         EXPECT_EQ(160563u, Val(out.avParam.udwVBVLast));
         EXPECT_EQ(1u, Val(out.avParam.isNoSequenceEndCode));
         EXPECT_EQ(1u, Val(out.avParam.isClosedGOP));
         // Everything else of avParam as it came: put the edited fields and the ones a choice keeps as 0 or 1 back.
         SqvUiAvParam& av = out.avParam;
         const SqvUiAvParam& was = before.avParam;
         av.isSplicingMode = was.isSplicingMode;
         av.fuwStreamAttribute = was.fuwStreamAttribute;
         av.udwVBVInit = was.udwVBVInit;
         av.udwVBVLast = was.udwVBVLast;
         av.isNoSequenceEndCode = was.isNoSequenceEndCode;
         av.isClosedGOP = was.isClosedGOP;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_host.Next(c.id, [&c](DialogModel& model) {
      EXPECT_EQ(c.caption, model.Caption());
      c.edit(model);
      model.OnOk();
    });
    SqvUiCustom request{};
    request.dwPage = c.page;
    request.isSplicingAllowed = 1;
    std::strcpy(request.szTitle, c.title);
    SqvUiParam in = Record();
    // Fields the two dialogs show as they stand.
    in.IoParam.fuwInSetUp = 0;
    in.IoParam.isInSVideo = 0;
    in.IoParam.isInAudioBalance = 0;
    SqvUiAvParam& av = in.avParam;
    av.isCtrlGtcCheck = 0;
    av.isOutTcGenerate = 1;
    av.tcOutInit = SqvTimeCode{1, 0, 0, 0};
    av.fuwOutTcMode = 1;
    av.fuwHorFilterMode = 2;
    av.fuwNTSCStartLine = 1;
    av.isClipping = av.isClosedGOP = av.isSceneChangeDetect = 0;
    av.fuwStreamAttribute = 0;
    av.udwVBVInit = av.udwVBVLast = 0x8002CCCC;
    av.isNoSequenceEndCode = 0;
    av.fuwAspectRatio = 1;
    av.entryPoint.isEntryPointList = 1;
    av.entryPoint.wNumTotalEntryCnt = 0;
    const SqvUiParam before = in;
    SqvUiParam out;
    std::memset(&out, 0x77, sizeof(out));
    SqvUiResult result{7, 7, 7};
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 2, &in, &out, &result, kQvUiTcDrop));
    EXPECT_TRUE(m_host.Done());
    EXPECT_EQ(0u, Val(result.isCancelled));
    EXPECT_EQ(0, Val(result.dwPosX));
    EXPECT_EQ(0, Val(result.dwPosY));
    EXPECT_EQ(0, std::memcmp(&before, &in, sizeof(in)));
    c.edited(before, out);
    EXPECT_EQ(0, std::memcmp(&before, &out, sizeof(out)));
  }
}

TEST_F(SettingDialogsTest, AdvancedInputAndAdvancedVideoCancelChangesNothing) {
  const uint32_t hUI = InitializeComponentBoard();
  for (const uint32_t page : {uint32_t{kQvUiPageAdvancedInput}, uint32_t{kQvUiPageAdvancedVideo}}) {
    SCOPED_TRACE(page);
    const DialogId id = page == kQvUiPageAdvancedInput ? DialogId::kAdvancedInput : DialogId::kAdvancedVideo;
    m_host.Next(id, [id](DialogModel& model) {
      if (id == DialogId::kAdvancedInput) {
        model.UserSetCheck(AdvancedInputDialogModel::kIdSVideo, true);
      } else {
        model.OnCommand(AdvancedVideoDialogModel::kIdDefault);
      }
      model.OnCancel();
    });
    SqvUiCustom request{};
    request.dwPage = page;
    SqvUiParam in = Record();
    in.IoParam.isInSVideo = 0;
    SqvUiParam out = Record();
    out.avParam.udwVideoBitRate = 1;
    const SqvUiParam inBefore = in;
    const SqvUiParam outBefore = out;
    SqvUiResult result{};
    EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 2, &in, &out, &result, kQvUiTcNonDrop));
    EXPECT_TRUE(m_host.Done());
    EXPECT_EQ(1u, Val(result.isCancelled));
    EXPECT_EQ(0, std::memcmp(&inBefore, &in, sizeof(in)));
    EXPECT_EQ(0, std::memcmp(&outBefore, &out, sizeof(out)));
  }
}

TEST_F(SettingDialogsTest, ThePlugInsAdvancedButtonRunsAdvancedVideo) {
  const uint32_t hUI = Initialize(2);  // the elementary-stream plug-in
  m_host.Next(DialogId::kMain, [](DialogModel& model) {
    model.OnCommand(MainSettingsDialogModel::kIdAdvanced);
    model.OnOk();
  });
  m_host.Next(DialogId::kAdvancedVideo, [](DialogModel& model) {
    EXPECT_EQ("Advanced Video", model.Caption());
    // The plug-ins' time code is not fixed: all three formats, no entry points, generation fixed on, and
    // splicing whatever the request says.
    EXPECT_EQ(3u, model.Control(AdvancedVideoDialogModel::kIdTcFormat).items.size());
    EXPECT_FALSE(model.Control(AdvancedVideoDialogModel::kIdEntryPoints).visible);
    EXPECT_FALSE(model.Control(AdvancedVideoDialogModel::kIdGenerate).enabled);
    EXPECT_TRUE(model.Control(AdvancedVideoDialogModel::kIdSplicing).enabled);
    model.UserSetSelection(AdvancedVideoDialogModel::kIdTcFormat, {2});
    model.UserSetCheck(AdvancedVideoDialogModel::kIdSplicing, true);
    model.OnOk();
  });
  SqvUiCustom request{};
  SqvUiParam in = Record();
  in.avParam.tcOutInit = SqvTimeCode{1, 0, 0, 0};
  in.avParam.fuwOutTcMode = 0;
  in.avParam.fuwHorFilterMode = 0;
  in.avParam.fuwNTSCStartLine = 1;
  SqvUiParam out{};
  SqvUiResult result{};
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 2, &in, &out, &result, kQvUiTcNotFixed));
  EXPECT_TRUE(m_host.Done());
  EXPECT_EQ(0u, Val(result.isCancelled));
  EXPECT_EQ(2, Val(out.avParam.fuwOutTcMode));
  EXPECT_EQ(1u, Val(out.avParam.isSplicingMode));
  EXPECT_EQ(183500u, Val(out.avParam.udwVBVInit));
  EXPECT_EQ(1u, Val(out.avParam.isCtrlGtcCheck));
  EXPECT_EQ(1u, Val(out.avParam.isOutTcGenerate));
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof(in)));
}

}  // namespace
