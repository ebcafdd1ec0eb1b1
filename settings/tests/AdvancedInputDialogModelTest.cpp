// Advanced Input: which controls each board model, hardware generation and video standard shows, the component
// type that follows the input choice, and what OK stores.

#include "settings/dialogs/AdvancedInputDialogModel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Packed.h"

namespace {

using qv::test::Val;
using qv::settings::AdvancedInputDialogModel;
using qv::settings::DialogId;
using qv::settings::SettingsDialog;
using Model = AdvancedInputDialogModel;

// Drives the Advanced Input model through scripted UI services and compares its controls and the
// record with what is expected. A test fills m_dialog first, then calls Open, which writes the
// board context, builds a new model on that record and initialises it. User actions go through the
// UserSet calls and change only the model; OnOk copies the result into m_dialog.ioParam, OnCancel
// does not. The record lives on in the fixture between Open calls, so a test that opens twice
// starts the second time from whatever the first left there.
class AdvancedInputDialogModelTest : public ::testing::Test {
 protected:
  AdvancedInputDialogModelTest() { m_dialog.id = DialogId::kAdvancedInput; }

  // Replaces the model of an earlier call, so a reference returned before is dead after the next
  // Open. Fields of the record that the controls should show must be set before the call.
  Model& Open(uint32_t modelIndex, uint32_t generation, uint16_t tcMode) {
    m_dialog.context.modelIndex = modelIndex;
    m_dialog.context.hardwareGeneration = generation;
    m_dialog.context.tcMode = tcMode;
    m_model = std::make_unique<Model>(m_dialog, m_ui.Services());
    m_model->OnInitDialog();
    return *m_model;
  }
  const qv::ui::ControlState& Control(int id) const { return m_model->Control(id); }

  qv::ui::ScriptedUi m_ui;
  SettingsDialog m_dialog;
  // Declared last so that it is destroyed first, before the record and the UI services it was
  // built on.
  std::unique_ptr<Model> m_model;
};

TEST_F(AdvancedInputDialogModelTest, ControlsShownByModelGenerationAndStandard) {
  struct Case {
    const char* name;
    uint32_t model;
    uint32_t generation;
    uint16_t tcMode;
    uint32_t sVideo;  // isInSVideo of the record
    bool input;       // S-Video / Component and their frame
    bool setup;       // Setup Level and its label
    bool type;        // Video Type and its label
    // Checked even where the type is hidden: a 570CA of generation 0 hides Video Type but still
    // expects it enabled.
    bool typeEnabled;
    bool audio;  // BALANCE / UNBALANCE and the Audio frame
  };
  // In these rows the input choice appears for models 2 and 7 alone, and the audio group for
  // generation 3 alone. Video Type needs model 2, 3, 7 or 8 and a generation of at least 1. PAL
  // takes away Setup Level and Video Type only on models 2 and 7: the 790CD and 790SA rows with
  // PAL keep their Setup Level.
  const Case kCases[] = {
      {"570CA generation 0", 2, 0, kQvUiTcNonDrop, 0, true, true, false, true, false},
      {"570CA generation 1, component", 2, 1, kQvUiTcNonDrop, 0, true, true, true, true, false},
      {"570CA generation 1, S-Video", 2, 1, kQvUiTcDrop, 1, true, true, true, false, false},
      {"570CA generation 1, PAL", 2, 1, kQvUiTcPal, 0, true, false, false, true, false},
      {"570CA generation 0, PAL", 2, 0, kQvUiTcPal, 0, true, false, false, true, false},
      {"790CA generation 3", 7, 3, kQvUiTcNonDrop, 0, true, true, true, true, true},
      {"790CA generation 3, PAL", 7, 3, kQvUiTcPal, 1, true, false, false, false, true},
      {"790CA not fixed", 7, 1, kQvUiTcNotFixed, 0, true, true, true, true, false},
      {"570CD generation 0", 3, 0, kQvUiTcNonDrop, 0, false, true, false, true, false},
      {"570CD generation 1", 3, 1, kQvUiTcNonDrop, 0, false, true, true, true, false},
      {"790CD generation 1, PAL", 8, 1, kQvUiTcPal, 0, false, true, true, true, false},
      // Only the boards with the input choice follow it.
      {"790CD generation 3, S-Video in the record", 8, 3, kQvUiTcNonDrop, 1, false, true, true, true, true},
      {"570NN generation 3", 0, 3, kQvUiTcNonDrop, 0, false, true, false, true, true},
      {"570SA generation 1", 1, 1, kQvUiTcNonDrop, 0, false, true, false, true, false},
      {"570DD generation 1", 4, 1, kQvUiTcNonDrop, 0, false, true, false, true, false},
      {"790NN generation 1", 5, 1, kQvUiTcNonDrop, 0, false, true, false, true, false},
      {"790SA generation 3, PAL", 6, 3, kQvUiTcPal, 0, false, true, false, true, true},
      {"790DD generation 0", 9, 0, kQvUiTcNonDrop, 0, false, true, false, true, false},
      {"540C generation 1", 10, 1, kQvUiTcNonDrop, 0, false, true, false, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Written before Open because the opening state comes from it: on models 2 and 7 a value of 1
    // disables Video Type, while the 790CD row with 1 keeps it enabled.
    m_dialog.ioParam.isInSVideo = c.sVideo;
    Open(c.model, c.generation, c.tcMode);
    for (const int id : {Model::kIdInputFrame, Model::kIdSVideo, Model::kIdComponent}) {
      EXPECT_EQ(c.input, Control(id).visible) << id;
    }
    for (const int id : {Model::kIdSetupLevelLabel, Model::kIdSetupLevel}) {
      EXPECT_EQ(c.setup, Control(id).visible) << id;
    }
    for (const int id : {Model::kIdVideoTypeLabel, Model::kIdVideoType}) {
      EXPECT_EQ(c.type, Control(id).visible) << id;
      EXPECT_EQ(c.typeEnabled, Control(id).enabled) << id;
    }
    for (const int id : {Model::kIdAudioFrame, Model::kIdBalance, Model::kIdUnbalance}) {
      EXPECT_EQ(c.audio, Control(id).visible) << id;
    }
  }
}

TEST_F(AdvancedInputDialogModelTest, ChoosingTheInputSwitchesTheVideoType) {
  // The record has isInSVideo at 0 here, which opens with Component chosen.
  Open(2, 1, kQvUiTcNonDrop);
  EXPECT_TRUE(Control(Model::kIdComponent).checked);
  EXPECT_FALSE(Control(Model::kIdSVideo).checked);
  // One click has three effects to check: the other radio goes off, and both the Video Type combo
  // and its label become disabled. Choosing Component again must undo all of them.
  m_model->UserSetCheck(Model::kIdSVideo, true);
  EXPECT_TRUE(Control(Model::kIdSVideo).checked);
  EXPECT_FALSE(Control(Model::kIdComponent).checked);
  EXPECT_FALSE(Control(Model::kIdVideoType).enabled);
  EXPECT_FALSE(Control(Model::kIdVideoTypeLabel).enabled);
  m_model->UserSetCheck(Model::kIdComponent, true);
  EXPECT_FALSE(Control(Model::kIdSVideo).checked);
  EXPECT_TRUE(Control(Model::kIdVideoType).enabled);
  EXPECT_TRUE(Control(Model::kIdVideoTypeLabel).enabled);
  // A radio pressed again stays on.
  m_model->UserSetCheck(Model::kIdComponent, false);
  EXPECT_TRUE(Control(Model::kIdComponent).checked);

  m_model->UserSetCheck(Model::kIdBalance, true);
  EXPECT_TRUE(Control(Model::kIdBalance).checked);
  EXPECT_FALSE(Control(Model::kIdUnbalance).checked);
  m_model->UserSetCheck(Model::kIdUnbalance, true);
  EXPECT_FALSE(Control(Model::kIdBalance).checked);
}

TEST_F(AdvancedInputDialogModelTest, CombosShowTheirItemsAndTheRecord) {
  // The combo fields hold item positions, not the values shown: fuwInSetUp 1 selects the second
  // item, which reads "0", and fuwInComponent 1 selects "MII".
  m_dialog.ioParam.fuwInSetUp = 1;
  m_dialog.ioParam.fuwInComponent = 1;
  m_dialog.ioParam.isInAudioBalance = 1;
  Open(7, 3, kQvUiTcNonDrop);
  EXPECT_EQ((std::vector<std::string>{"7.5", "0"}), Control(Model::kIdSetupLevel).items);
  EXPECT_EQ((std::vector<std::string>{"Beta", "MII"}), Control(Model::kIdVideoType).items);
  EXPECT_EQ(std::vector<int>{1}, Control(Model::kIdSetupLevel).selection);
  EXPECT_EQ(std::vector<int>{1}, Control(Model::kIdVideoType).selection);
  EXPECT_TRUE(Control(Model::kIdBalance).checked);
  EXPECT_EQ("Advanced Input", m_model->Caption());
  // The caption was the built-in one while the request carried no title; a title in the request
  // takes its place at the next Open.
  std::strcpy(m_dialog.request.szTitle, "Input");
  Open(7, 3, kQvUiTcNonDrop);
  EXPECT_EQ("Input", m_model->Caption());
}

TEST_F(AdvancedInputDialogModelTest, OkStoresTheFourFieldsAndNothingElse) {
  // Fills the record with a known non-zero byte so that a stray write to another field shows up in
  // the final compare. The four fields under test then start at 0, so each must visibly turn into
  // 1.
  std::memset(&m_dialog.ioParam, 0x3C, sizeof(m_dialog.ioParam));
  m_dialog.ioParam.fuwInSetUp = 0;
  m_dialog.ioParam.fuwInComponent = 0;
  m_dialog.ioParam.isInSVideo = 0;
  m_dialog.ioParam.isInAudioBalance = 0;
  // Copied before Open, so a write made while the dialog opens would be caught as well as one made
  // by OK.
  const SqvUiIoParam before = m_dialog.ioParam;
  Open(2, 3, kQvUiTcNonDrop);
  m_model->UserSetSelection(Model::kIdSetupLevel, {1});
  m_model->UserSetSelection(Model::kIdVideoType, {1});
  m_model->UserSetCheck(Model::kIdSVideo, true);
  m_model->UserSetCheck(Model::kIdBalance, true);
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  const SqvUiIoParam& io = m_dialog.ioParam;
  EXPECT_EQ(1, Val(io.fuwInSetUp));
  EXPECT_EQ(1, Val(io.fuwInComponent));
  EXPECT_EQ(1u, Val(io.isInSVideo));
  EXPECT_EQ(1u, Val(io.isInAudioBalance));
  // Puts the four old values back into a copy of the result; whatever still differs from the first
  // copy was changed without leave.
  SqvUiIoParam rest = io;
  rest.fuwInSetUp = before.fuwInSetUp;
  rest.fuwInComponent = before.fuwInComponent;
  rest.isInSVideo = before.isInSVideo;
  rest.isInAudioBalance = before.isInAudioBalance;
  EXPECT_EQ(0, std::memcmp(&before, &rest, sizeof(rest)));
}

TEST_F(AdvancedInputDialogModelTest, HiddenControlsStoreWhatTheyOpenedWith) {
  // A 570NN of generation 0: only the setup level shows; the rest goes back as it came, a choice being 1 or 0.
  m_dialog.ioParam.fuwInSetUp = 0;
  m_dialog.ioParam.fuwInComponent = 1;
  m_dialog.ioParam.isInSVideo = 1;
  // Neither 0 nor 1, and on this board the audio radios are hidden. It does not count as Balance,
  // so OK writes 0 rather than handing back the 7, while isInSVideo, which is 1, returns as 1.
  m_dialog.ioParam.isInAudioBalance = 7;
  Open(0, 0, kQvUiTcNonDrop);
  m_model->OnOk();
  EXPECT_EQ(0, Val(m_dialog.ioParam.fuwInSetUp));
  EXPECT_EQ(1, Val(m_dialog.ioParam.fuwInComponent));
  EXPECT_EQ(1u, Val(m_dialog.ioParam.isInSVideo));
  EXPECT_EQ(0u, Val(m_dialog.ioParam.isInAudioBalance));

  // A combo value outside the list selects nothing and keeps the field.
  m_dialog.ioParam.fuwInSetUp = 0x3C3C;
  m_dialog.ioParam.fuwInComponent = 9;
  Open(3, 1, kQvUiTcNonDrop);
  // With no item selected there is no position to store, so OK must leave 0x3C3C and 9 as they
  // were instead of writing 0 or -1.
  EXPECT_TRUE(Control(Model::kIdSetupLevel).selection.empty());
  m_model->OnOk();
  EXPECT_EQ(0x3C3C, Val(m_dialog.ioParam.fuwInSetUp));
  EXPECT_EQ(9, Val(m_dialog.ioParam.fuwInComponent));
}

TEST_F(AdvancedInputDialogModelTest, CancelStoresNothing) {
  m_dialog.ioParam.fuwInSetUp = 0;
  Open(2, 1, kQvUiTcNonDrop);
  m_model->UserSetSelection(Model::kIdSetupLevel, {1});
  m_model->UserSetCheck(Model::kIdSVideo, true);
  m_model->OnCancel();
  EXPECT_EQ(qv::ui::kEndCancel, m_model->Result());
  // Both edits would have stored 1, so finding 0 proves that they stayed in the model.
  EXPECT_EQ(0, Val(m_dialog.ioParam.fuwInSetUp));
  EXPECT_EQ(0u, Val(m_dialog.ioParam.isInSVideo));
}

}  // namespace
