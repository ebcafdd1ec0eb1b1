// System Parameters for program streams: the rate text and its checks, the slider, automatic adjustment, the
// stream-id items by board model and audio format, the multiplex settings carried through, OK and Cancel.

#include "settings/dialogs/PsSystemDialogModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using qv::settings::DialogId;
using qv::settings::SettingsDialog;
using Model = qv::settings::PsSystemDialogModel;

class PsSystemDialogModelTest : public qv::test::RootedTest {
 protected:
  PsSystemDialogModelTest() {
    m_dialog.id = DialogId::kSystemPs;
    m_dialog.context.modelIndex = 5;
    SqvUiPsParam& ps = m_dialog.ioParam.psParam;
    ps.udwSystemBitRate = 10000000;
    ps.udwAutoSystemBitRate = 9100000;
    ps.udwVideoID = 0xE0;
    ps.udwAudioID = 0xC0;
  }

  Model& Open() {
    m_model = std::make_unique<Model>(m_dialog, m_ui.Services());
    m_model->OnInitDialog();
    return *m_model;
  }
  const qv::ui::ControlState& Control(int id) const { return m_model->Control(id); }
  int Selected(int id) const { return m_model->Selected(id); }
  /// Types `text` into an edit and leaves it.
  void Leave(int id, const std::string& text) {
    m_model->UserSetText(id, text);
    m_model->OnEditLeft(id);
  }
  std::vector<uint32_t> Shown() const { return m_ui.messages.Numbers(); }

  qv::ui::ScriptedUi m_ui;
  SettingsDialog m_dialog;
  std::unique_ptr<Model> m_model;
};

TEST_F(PsSystemDialogModelTest, RateTextChecks) {
  struct Case {
    const char* text;
    uint32_t message;  // 0: taken
    uint32_t rate;
    int slider;
  };
  const Case kCases[] = {
      {"8", 0, 8000000, 80},
      {"0.7", 0, 700000, 7},
      {"14.0", 0, 14000000, 140},
      {"0.5", 8095, 0, 0},
      {"0.699992", 8095, 0, 0},
      {"14.1", 8095, 0, 0},
      {"14.000008", 8095, 0, 0},
      {"8.000001", 8099, 0, 0},  // not whole bytes a second; a rounding parser would take it as 8
      {"10.000004", 8099, 0, 0},
      {"10.000008", 0, 10000008, 100},
      {"1.23456x", 8095, 0, 0},
      {"9.5.1", 8095, 0, 0},
      {"", 8095, 0, 0},
      {"9 5", 8095, 0, 0},
      {"-9", 8095, 0, 0},
      {"    9.5", 0, 9500000, 95},  // right-aligned as the edit may hold it
      {"12.3 ", 0, 12300000, 123},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    m_ui.messages.Clear();
    Open();
    EXPECT_EQ("10.000000", Control(Model::kIdSystemRate).text);
    Leave(Model::kIdSystemRate, c.text);
    if (c.message == 0) {
      EXPECT_TRUE(Shown().empty());
      EXPECT_EQ(Val(c.rate), m_model->SystemRate());
      EXPECT_EQ(Val(c.slider), Control(Model::kIdSystemSlider).value);
      m_model->OnOk();
      EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
      EXPECT_EQ(Val(c.rate), Val(m_dialog.ioParam.psParam.udwSystemBitRate));
      m_dialog.ioParam.psParam.udwSystemBitRate = 10000000;
    } else {
      ASSERT_EQ(std::vector<uint32_t>{c.message}, Shown());
      EXPECT_EQ("KR-Ruzozududi", m_ui.messages.Boxes()[0].request.caption);
      EXPECT_EQ(10000000u, m_model->SystemRate());
      EXPECT_EQ(100, Control(Model::kIdSystemSlider).value);
    }
  }
}

TEST_F(PsSystemDialogModelTest, ARefusedRateKeepsTheDialogOpenUntilItIsMended) {
  Open();
  Leave(Model::kIdSystemRate, "14.1");
  // The OK click that took the focus from the edit does not close the dialog.
  m_model->OnOk();
  EXPECT_EQ(std::nullopt, m_model->Result());
  // Nor does the next: the refused text is still there and is checked again.
  m_model->OnOk();
  EXPECT_EQ(std::nullopt, m_model->Result());
  EXPECT_EQ((std::vector<uint32_t>{8095, 8095}), Shown());
  EXPECT_EQ(10000000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));

  // A text typed and never left is checked by OK, not dropped.
  m_model->UserSetText(Model::kIdSystemRate, "6.4");
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(6400000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
}

TEST_F(PsSystemDialogModelTest, SliderSetsTheRateInStepsOf100000) {
  Open();
  EXPECT_EQ(7, Control(Model::kIdSystemSlider).minimum);
  EXPECT_EQ(140, Control(Model::kIdSystemSlider).maximum);
  EXPECT_EQ(100, Control(Model::kIdSystemSlider).value);
  m_model->UserSetValue(Model::kIdSystemSlider, 95);
  EXPECT_EQ(9500000u, m_model->SystemRate());
  EXPECT_EQ("9.500000", Control(Model::kIdSystemRate).text);
  m_model->UserSetValue(Model::kIdSystemSlider, 140);
  EXPECT_EQ("14.000000", Control(Model::kIdSystemRate).text);
  m_model->OnOk();
  EXPECT_EQ(14000000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
}

TEST_F(PsSystemDialogModelTest, AutomaticAdjustmentShowsTheAdjustedRateLocked) {
  m_dialog.ioParam.psParam.isAutoSystemBitRate = 1;
  Open();
  EXPECT_TRUE(Control(Model::kIdAutoAdjust).checked);
  EXPECT_FALSE(Control(Model::kIdSystemRate).enabled);
  EXPECT_FALSE(Control(Model::kIdSystemSlider).enabled);
  EXPECT_EQ("9.100000", Control(Model::kIdSystemRate).text);
  EXPECT_EQ(91, Control(Model::kIdSystemSlider).value);
  EXPECT_EQ(9100000u, m_model->SystemRate());

  m_model->UserSetCheck(Model::kIdAutoAdjust, false);
  EXPECT_TRUE(Control(Model::kIdSystemRate).enabled);
  EXPECT_TRUE(Control(Model::kIdSystemSlider).enabled);
  Leave(Model::kIdSystemRate, "11");
  m_model->UserSetCheck(Model::kIdAutoAdjust, true);
  EXPECT_EQ("9.100000", Control(Model::kIdSystemRate).text);
  EXPECT_FALSE(Control(Model::kIdSystemSlider).enabled);
  m_model->OnOk();
  EXPECT_EQ(1u, Val(m_dialog.ioParam.psParam.isAutoSystemBitRate));
  EXPECT_EQ(9100000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
  EXPECT_EQ(9100000u, Val(m_dialog.ioParam.psParam.udwAutoSystemBitRate));

  m_dialog.ioParam.psParam.isAutoSystemBitRate = 1;
  Open();
  m_model->UserSetCheck(Model::kIdAutoAdjust, false);
  m_model->UserSetValue(Model::kIdSystemSlider, 120);
  m_model->OnOk();
  EXPECT_EQ(0u, Val(m_dialog.ioParam.psParam.isAutoSystemBitRate));
  EXPECT_EQ(12000000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
}

TEST_F(PsSystemDialogModelTest, StreamIdItemsByModelAndAudioFormat) {
  struct Case {
    const char* name;
    uint32_t model;
    uint16_t audioFormat;
    uint32_t videoId;
    uint32_t audioId;
    size_t audioItems;
    int videoItem;
    int audioItem;
    bool audioEnabled;
    uint32_t storedAudioId;
  };
  const Case kCases[] = {
      {"790, MPEG audio", 5, 0, 0xE7, 0xD1, 32, 7, 17, true, 0xD1},
      {"790, MPEG audio, stored 0xBD", 5, 0, 0xE0, 0xBD, 32, 0, 0, true, 0xC0},
      {"790, Dolby Digital", 5, 2, 0xEF, 0xC3, 33, 15, 32, false, 0xBD},
      {"790, Dolby Digital, stored 0xBD", 9, 2, 0xE1, 0xBD, 33, 1, 32, false, 0xBD},
      {"790, format 1", 6, 1, 0xE2, 0xBD, 32, 2, 0, true, 0xC0},
      {"570, Dolby Digital asked", 4, 2, 0xE3, 0xBD, 32, 3, 0, true, 0xC0},
      {"570, MPEG audio", 0, 0, 0xE4, 0xDF, 32, 4, 31, true, 0xDF},
      {"540, ids outside the ranges", 10, 0, 0xF0, 0xE0, 32, 0, 0, true, 0xC0},
      {"all zero", 0, 0, 0x00, 0x00, 32, 0, 0, true, 0xC0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_dialog.context.modelIndex = c.model;
    m_dialog.context.audioFormat = c.audioFormat;
    m_dialog.ioParam.psParam.udwVideoID = c.videoId;
    m_dialog.ioParam.psParam.udwAudioID = c.audioId;
    Open();
    const auto& video = Control(Model::kIdVideoId).items;
    ASSERT_EQ(16u, video.size());
    EXPECT_EQ("E0 h", video.front());
    EXPECT_EQ("EA h", Val(video[10]));
    EXPECT_EQ("EF h", video.back());
    const auto& audio = Control(Model::kIdAudioId).items;
    ASSERT_EQ(c.audioItems, audio.size());
    EXPECT_EQ("C0 h", audio.front());
    EXPECT_EQ("DF h", Val(audio[31]));
    if (c.audioItems == 33) {
      EXPECT_EQ("BD h", Val(audio[32]));
    }
    EXPECT_EQ(Val(c.videoItem), Selected(Model::kIdVideoId));
    EXPECT_EQ(Val(c.audioItem), Selected(Model::kIdAudioId));
    EXPECT_EQ(c.audioEnabled, Control(Model::kIdAudioId).enabled);
    m_model->OnOk();
    EXPECT_EQ(0xE0u + static_cast<uint32_t>(c.videoItem), Val(m_dialog.ioParam.psParam.udwVideoID));
    EXPECT_EQ(c.storedAudioId, Val(m_dialog.ioParam.psParam.udwAudioID));
  }

  // The user's choice is stored.
  m_dialog.context.modelIndex = 5;
  m_dialog.context.audioFormat = 0;
  Open();
  m_model->UserSetSelection(Model::kIdVideoId, {12});
  m_model->UserSetSelection(Model::kIdAudioId, {9});
  m_model->OnOk();
  EXPECT_EQ(0xECu, Val(m_dialog.ioParam.psParam.udwVideoID));
  EXPECT_EQ(0xC9u, Val(m_dialog.ioParam.psParam.udwAudioID));
}

TEST_F(PsSystemDialogModelTest, OkCarriesWhatThePageDoesNotOffer) {
  // Values no control of the page could have made: they must come out as they went in.
  std::memset(&m_dialog.ioParam, 0x5A, sizeof(m_dialog.ioParam));
  SqvUiPsParam& ps = m_dialog.ioParam.psParam;
  ps.isAutoSystemBitRate = 0;
  ps.udwSystemBitRate = 10000000;
  ps.udwVideoID = 0xE3;
  ps.udwAudioID = 0xC4;
  ps.isSystemRateControl = 7;
  ps.isCopyright = 1;
  ps.wPackSize = 2048;
  ps.isUserParam = 3;
  const SqvUiIoParam before = m_dialog.ioParam;
  Open();
  for (const int id : {Model::kIdRateControl, Model::kIdCopyright, Model::kIdPackSize, Model::kIdStreamType,
                       Model::kIdProgramStream, Model::kIdTransportStream}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Control(id).visible);
    EXPECT_FALSE(Control(id).enabled);
  }
  EXPECT_TRUE(Control(Model::kIdRateControl).checked);
  EXPECT_TRUE(Control(Model::kIdCopyright).checked);
  EXPECT_FALSE(Control(Model::kIdPackSize).checked);
  EXPECT_TRUE(Control(Model::kIdProgramStream).checked);
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(0, std::memcmp(&before, &m_dialog.ioParam, sizeof(before)));

  // The pack size goes back through its check box: 4096 when checked, else 2048, whatever came in.
  const std::pair<int16_t, int16_t> kPackSizes[] = {{4096, 4096}, {2048, 2048}, {0, 2048}, {1234, 2048}, {-1, 2048}};
  for (const auto& [in, out] : kPackSizes) {
    SCOPED_TRACE(in);
    ps.wPackSize = in;
    Open();
    EXPECT_EQ(in == 4096, Control(Model::kIdPackSize).checked);
    m_model->OnOk();
    EXPECT_EQ(out, Val(ps.wPackSize));
  }
}

TEST_F(PsSystemDialogModelTest, CancelStoresNothing) {
  const SqvUiIoParam before = m_dialog.ioParam;
  Open();
  Leave(Model::kIdSystemRate, "12");
  m_model->UserSetSelection(Model::kIdAudioId, {3});
  m_model->UserSetCheck(Model::kIdAutoAdjust, true);
  m_model->OnCancel();
  EXPECT_EQ(qv::ui::kEndCancel, m_model->Result());
  EXPECT_EQ(0, std::memcmp(&before, &m_dialog.ioParam, sizeof(before)));
}

TEST_F(PsSystemDialogModelTest, CaptionIsTheTitleOrItsOwn) {
  Open();
  EXPECT_EQ("System Parameters", m_model->Caption());
  std::strcpy(m_dialog.request.szTitle, "Program Stream");
  Open();
  EXPECT_EQ("Program Stream", m_model->Caption());
}

TEST_F(PsSystemDialogModelTest, AllZeroRecordOpensAndCloses) {
  std::memset(&m_dialog.ioParam, 0, sizeof(m_dialog.ioParam));
  m_dialog.context = {};
  Open();
  EXPECT_EQ("0.000000", Control(Model::kIdSystemRate).text);
  EXPECT_EQ(7, Control(Model::kIdSystemSlider).value);
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(0u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
  EXPECT_EQ(0xE0u, Val(m_dialog.ioParam.psParam.udwVideoID));
  EXPECT_EQ(0xC0u, Val(m_dialog.ioParam.psParam.udwAudioID));
}

}  // namespace
