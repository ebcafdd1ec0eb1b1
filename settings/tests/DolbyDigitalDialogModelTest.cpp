// Dolby Digital Parameters: the rate lists of the two coding modes and their codes, the mode change that keeps
// the rate, what a one-channel source and the live flag allow, the defaults and what OK stores.

#include "settings/dialogs/DolbyDigitalDialogModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Packed.h"

namespace {

using qv::test::Val;
using qv::settings::DialogId;
using qv::settings::DolbyDigitalDialogModel;
using qv::settings::SettingsDialog;
using Model = DolbyDigitalDialogModel;

// Typed from the rate table: 1/0 offers codes 3-18, 2/0 codes 6-18.
const std::vector<std::string> kMonoRates = {" 56000 bps", " 64000 bps", " 80000 bps", " 96000 bps",
                                             "112000 bps", "128000 bps", "160000 bps", "192000 bps",
                                             "224000 bps", "256000 bps", "320000 bps", "384000 bps",
                                             "448000 bps", "512000 bps", "576000 bps", "640000 bps"};
const std::vector<std::string> kStereoRates = {" 96000 bps", "112000 bps", "128000 bps", "160000 bps", "192000 bps",
                                               "224000 bps", "256000 bps", "320000 bps", "384000 bps", "448000 bps",
                                               "512000 bps", "576000 bps", "640000 bps"};

class DolbyDigitalDialogModelTest : public ::testing::Test {
 protected:
  DolbyDigitalDialogModelTest() {
    m_dialog.id = DialogId::kDolbyDigital;
    m_dialog.request.dwStereoSource = 1;
  }

  Model& Open() {
    m_model = std::make_unique<Model>(m_dialog, m_ui.Services());
    m_model->OnInitDialog();
    return *m_model;
  }
  int Selected(int id) const { return m_model->Selected(id); }
  std::string SelectedText(int id) const {
    const int item = Selected(id);
    return item < 0 ? std::string() : m_model->Control(id).items[static_cast<size_t>(item)];
  }

  qv::ui::ScriptedUi m_ui;
  SettingsDialog m_dialog;
  std::unique_ptr<Model> m_model;
};

TEST_F(DolbyDigitalDialogModelTest, EachCodingModeListsItsRatesAndShowsTheStoredCode) {
  struct Case {
    uint16_t mode;
    uint16_t code;
    const std::vector<std::string>* items;
    int item;
  };
  const Case kCases[] = {
      {0, 3, &kMonoRates, 0},   {0, 7, &kMonoRates, 4},    {0, 18, &kMonoRates, 15},
      {1, 6, &kStereoRates, 0}, {1, 10, &kStereoRates, 4}, {1, 18, &kStereoRates, 12},
      // A code below the list's first shows no rate.
      {1, 3, &kStereoRates, -1}, {0, 0, &kMonoRates, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " code " << c.code);
    m_dialog.avParam.fuwAudioCodingMode = c.mode;
    m_dialog.avParam.fuwAc3BitRate = c.code;
    Open();
    EXPECT_EQ(*c.items, m_model->Control(Model::kIdBitRate).items);
    EXPECT_EQ(Val(c.item), Selected(Model::kIdBitRate));
    EXPECT_EQ(Val(c.mode), Selected(Model::kIdCodingMode));
  }
}

TEST_F(DolbyDigitalDialogModelTest, TwoZeroAt192000IsStoredAsCode10AndReopensOnItem4) {
  m_dialog.avParam.fuwAudioCodingMode = 1;
  Open().UserSetSelection(Model::kIdBitRate, {4});
  m_model->OnOk();
  EXPECT_EQ(10, Val(m_dialog.avParam.fuwAc3BitRate));
  Open();
  EXPECT_EQ(4, Selected(Model::kIdBitRate));
  EXPECT_EQ("192000 bps", SelectedText(Model::kIdBitRate));
}

TEST_F(DolbyDigitalDialogModelTest, ChangingTheModeKeepsTheRate) {
  struct Case {
    const char* name;
    uint16_t fromMode;
    uint16_t fromCode;
    std::string shown;  // the rate selected after the change
    bool refused;       // message 8040 shown
    uint16_t storedCode;
  };
  const Case kCases[] = {
      {"1/0 192000 to 2/0", 0, 10, "192000 bps", false, 10},
      {"1/0 96000 to 2/0", 0, 6, " 96000 bps", false, 6},
      {"1/0 80000 to 2/0: not available", 0, 5, " 96000 bps", true, 6},
      {"1/0 56000 to 2/0: not available", 0, 3, " 96000 bps", true, 6},
      {"2/0 96000 to 1/0", 1, 6, " 96000 bps", false, 6},
      {"2/0 640000 to 1/0", 1, 18, "640000 bps", false, 18},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_ui.messages.Clear();
    m_dialog.avParam.fuwAudioCodingMode = c.fromMode;
    m_dialog.avParam.fuwAc3BitRate = c.fromCode;
    Open().UserSetSelection(Model::kIdCodingMode, {c.fromMode == 0 ? 1 : 0});
    EXPECT_EQ(Val(c.shown), SelectedText(Model::kIdBitRate));
    if (c.refused) {
      ASSERT_EQ(1u, m_ui.messages.Boxes().size());
      const auto& box = m_ui.messages.Boxes()[0].request;
      EXPECT_EQ(8040u, Val(box.textNumber));
      EXPECT_EQ("Audio Bit-Rate under 96kbps is not available for 2ch Audio Coding Mode.", Val(box.text));
      EXPECT_EQ("Velmora Encoder Parameters", Val(box.caption));
    } else {
      EXPECT_TRUE(m_ui.messages.Boxes().empty());
    }
    m_model->OnOk();
    EXPECT_EQ(Val(c.storedCode), Val(m_dialog.avParam.fuwAc3BitRate));
    EXPECT_EQ(c.fromMode == 0 ? 1 : 0, Val(m_dialog.avParam.fuwAudioCodingMode));
  }
}

TEST_F(DolbyDigitalDialogModelTest, TheModeDecidesWhichControlsAreEnabled) {
  m_dialog.avParam.fuwAudioCodingMode = 0;
  Open();
  EXPECT_TRUE(m_model->Control(Model::kIdChannelL).enabled);
  EXPECT_TRUE(m_model->Control(Model::kIdChannelR).enabled);
  EXPECT_FALSE(m_model->Control(Model::kIdSurround).enabled);
  m_model->UserSetSelection(Model::kIdCodingMode, {1});
  EXPECT_FALSE(m_model->Control(Model::kIdChannelL).enabled);
  EXPECT_FALSE(m_model->Control(Model::kIdChannelR).enabled);
  EXPECT_TRUE(m_model->Control(Model::kIdSurround).enabled);

  // Production information enables its two lists.
  EXPECT_FALSE(m_model->Control(Model::kIdMixLevel).enabled);
  m_model->UserSetCheck(Model::kIdProductionInfo, true);
  EXPECT_TRUE(m_model->Control(Model::kIdMixLevel).enabled);
  EXPECT_TRUE(m_model->Control(Model::kIdRoomType).enabled);
  m_model->UserSetCheck(Model::kIdProductionInfo, false);
  EXPECT_FALSE(m_model->Control(Model::kIdRoomType).enabled);
}

TEST_F(DolbyDigitalDialogModelTest, AOneChannelSourceOffLineAllowsOneZeroWithChannelLOnly) {
  m_dialog.request.dwStereoSource = 0;
  m_dialog.avParam.fuwAudioCodingMode = 1;
  m_dialog.avParam.fuwAudioCodingCenterChannelMode = 1;
  m_dialog.avParam.fuwAc3BitRate = 10;
  Open();
  EXPECT_EQ(0, Selected(Model::kIdCodingMode));
  EXPECT_FALSE(m_model->Control(Model::kIdCodingMode).enabled);
  EXPECT_FALSE(m_model->Control(Model::kIdChannelL).enabled);
  EXPECT_FALSE(m_model->Control(Model::kIdChannelR).enabled);
  EXPECT_TRUE(m_model->Control(Model::kIdChannelL).checked);
  EXPECT_EQ(kMonoRates, m_model->Control(Model::kIdBitRate).items);
  m_model->OnOk();
  EXPECT_EQ(0, Val(m_dialog.avParam.fuwAudioCodingMode));
  EXPECT_EQ(0, Val(m_dialog.avParam.fuwAudioCodingCenterChannelMode));
  EXPECT_EQ(10, Val(m_dialog.avParam.fuwAc3BitRate));

  // Live, the source word is not read.
  m_dialog.avParam.fuwAudioCodingMode = 1;
  m_dialog.context.live = true;
  Open();
  EXPECT_EQ(1, Selected(Model::kIdCodingMode));
  EXPECT_TRUE(m_model->Control(Model::kIdCodingMode).enabled);
}

TEST_F(DolbyDigitalDialogModelTest, AutomaticDeemphasisOnlyLiveOnBoardsWithADigitalInput) {
  struct Case {
    bool live;
    bool autoModel;
    uint16_t stored;
    std::vector<std::string> items;
    int shown;
  };
  const Case kCases[] = {
      {true, true, 2, {"off", "on", "auto"}, 2},
      {true, false, 2, {"off", "on"}, -1},  // not offered: nothing selected
      {false, true, 2, {"off", "on"}, 0},   // off-line "auto" becomes "off"
      {false, false, 1, {"off", "on"}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "live " << c.live << " model " << c.autoModel << " stored " << c.stored);
    m_dialog.context.live = c.live;
    m_dialog.context.autoDeemphasisModel = c.autoModel;
    m_dialog.avParam.fuwDigitalDeempasis = c.stored;
    Open();
    EXPECT_EQ(Val(c.items), m_model->Control(Model::kIdDeemphasis).items);
    EXPECT_EQ(Val(c.shown), Selected(Model::kIdDeemphasis));
  }
}

TEST_F(DolbyDigitalDialogModelTest, ListsHoldTheirItems) {
  Open();
  const auto& mix = m_model->Control(Model::kIdMixLevel).items;
  ASSERT_EQ(32u, mix.size());
  EXPECT_EQ("0 ( 80 dB )", mix.front());
  EXPECT_EQ("25 ( 105 dB )", Val(mix[25]));
  EXPECT_EQ("31 ( 111 dB )", mix.back());
  const auto& norm = m_model->Control(Model::kIdDialogNormalization).items;
  ASSERT_EQ(31u, norm.size());
  EXPECT_EQ("-1 dB", norm.front());
  EXPECT_EQ("-27 dB", Val(norm[26]));
  EXPECT_EQ("-31 dB", norm.back());
  EXPECT_EQ(8u, m_model->Control(Model::kIdBitStreamMode).items.size());
  EXPECT_EQ("voice over (VO) / karaoke", m_model->Control(Model::kIdBitStreamMode).items.back());
  EXPECT_EQ((std::vector<std::string>{"None", "Film Standard", "Film Light", "Music Standard", "Music Light",
                                      "Speech"}),
            m_model->Control(Model::kIdCompression).items);
}

TEST_F(DolbyDigitalDialogModelTest, DefaultsFollowTheSourceAndTheBoard) {
  struct Case {
    const char* name;
    bool live;
    uint32_t stereoSource;
    bool autoModel;
    int mode;
    uint16_t code;  // list item 4 of that mode's list
    uint16_t deemphasis;
  };
  const Case kCases[] = {
      {"off-line stereo", false, 1, false, 1, 10, 0},
      {"off-line one channel", false, 0, true, 0, 7, 0},
      {"live on a digital-input board", true, 0, true, 1, 10, 2},
      {"live on another board", true, 1, false, 1, 10, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_dialog.avParam = {};
    m_dialog.context.live = c.live;
    m_dialog.request.dwStereoSource = c.stereoSource;
    m_dialog.context.autoDeemphasisModel = c.autoModel;
    Open().OnCommand(Model::kIdDefault);
    m_model->OnOk();
    const SqvUiAvParam& av = m_dialog.avParam;
    EXPECT_EQ(Val(c.mode), Val(av.fuwAudioCodingMode));
    EXPECT_EQ(0, Val(av.fuwAudioCodingCenterChannelMode));
    EXPECT_EQ(0, Val(av.fuwBitStreamMode));
    EXPECT_EQ(Val(c.code), Val(av.fuwAc3BitRate));
    EXPECT_EQ(1, Val(av.fuwDRangeCompMode));
    EXPECT_EQ(1u, Val(av.isDRangeCompRF));
    EXPECT_EQ(1u, Val(av.isCHBWLowpassFilter));
    EXPECT_EQ(1u, Val(av.isDCHighpassFilter));
    EXPECT_EQ(Val(c.deemphasis), Val(av.fuwDigitalDeempasis));
    EXPECT_EQ(0, Val(av.fuwSurroundMode));
    EXPECT_EQ(1u, Val(av.isCopyrightProtected));
    EXPECT_EQ(1u, Val(av.isOriginal));
    EXPECT_EQ(0u, Val(av.isCh1ProductionInfoExist));
    EXPECT_EQ(25, Val(av.fuwCh1MixLevel));
    EXPECT_EQ(2, Val(av.fuwCh1RoomType));
    EXPECT_EQ(26, Val(av.fuwCh1DialogNormalization));
  }
}

TEST_F(DolbyDigitalDialogModelTest, OkStoresEveryControlAndCancelNothing) {
  SqvUiAvParam& av = m_dialog.avParam;
  std::memset(&av, 0xA5, sizeof(av));  // the unnamed bytes must survive
  av.fuwAudioCodingMode = 0;
  av.fuwAc3BitRate = 3;
  av.fuwBitStreamMode = 0;
  av.fuwDRangeCompMode = 0;
  av.fuwDigitalDeempasis = 0;
  av.fuwSurroundMode = 0;
  av.fuwCh1MixLevel = 0;
  av.fuwCh1RoomType = 0;
  av.fuwCh1DialogNormalization = 0;
  const SqvUiAvParam before = av;

  Open().UserSetCheck(Model::kIdChannelR, true);
  m_model->UserSetSelection(Model::kIdBitStreamMode, {7});
  m_model->UserSetSelection(Model::kIdBitRate, {15});
  m_model->UserSetSelection(Model::kIdCompression, {5});
  m_model->UserSetCheck(Model::kIdRfProtection, false);
  m_model->UserSetCheck(Model::kIdLowpass, false);
  m_model->UserSetCheck(Model::kIdDcFilter, false);
  m_model->UserSetSelection(Model::kIdDeemphasis, {1});
  m_model->UserSetCheck(Model::kIdCopyright, false);
  m_model->UserSetCheck(Model::kIdOriginal, false);
  m_model->UserSetCheck(Model::kIdProductionInfo, false);
  m_model->UserSetSelection(Model::kIdMixLevel, {31});
  m_model->UserSetSelection(Model::kIdRoomType, {1});
  m_model->UserSetSelection(Model::kIdDialogNormalization, {30});
  m_model->OnCancel();
  EXPECT_EQ(0, std::memcmp(&before, &av, sizeof(av)));
  EXPECT_EQ(qv::ui::kEndCancel, m_model->Result());

  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(0, Val(av.fuwAudioCodingMode));
  EXPECT_EQ(1, Val(av.fuwAudioCodingCenterChannelMode));
  EXPECT_EQ(7, Val(av.fuwBitStreamMode));
  EXPECT_EQ(18, Val(av.fuwAc3BitRate));
  EXPECT_EQ(5, Val(av.fuwDRangeCompMode));
  EXPECT_EQ(0u, Val(av.isDRangeCompRF));
  EXPECT_EQ(0u, Val(av.isCHBWLowpassFilter));
  EXPECT_EQ(0u, Val(av.isDCHighpassFilter));
  EXPECT_EQ(1, Val(av.fuwDigitalDeempasis));
  EXPECT_EQ(0u, Val(av.isCopyrightProtected));
  EXPECT_EQ(0u, Val(av.isOriginal));
  EXPECT_EQ(0u, Val(av.isCh1ProductionInfoExist));
  EXPECT_EQ(31, Val(av.fuwCh1MixLevel));
  EXPECT_EQ(1, Val(av.fuwCh1RoomType));
  EXPECT_EQ(30, Val(av.fuwCh1DialogNormalization));
  // Fields the dialog has no control for stay.
  EXPECT_EQ(Val(before.isLFELowpassFilter), Val(av.isLFELowpassFilter));
  EXPECT_EQ(Val(before.fuwCh2MixLevel), Val(av.fuwCh2MixLevel));
  EXPECT_EQ(Val(before.fuwMaBitRate), Val(av.fuwMaBitRate));
  EXPECT_EQ(0, std::memcmp(before.ubUnused9, av.ubUnused9, sizeof(av.ubUnused9)));
}

TEST_F(DolbyDigitalDialogModelTest, CaptionIsTheTitleOrTheDialogsOwn) {
  Open();
  EXPECT_EQ("Dolby Digital Parameters", m_model->Caption());
  std::strcpy(m_dialog.request.szTitle, "Audio");
  Open();
  EXPECT_EQ("Audio", m_model->Caption());
}

}  // namespace
