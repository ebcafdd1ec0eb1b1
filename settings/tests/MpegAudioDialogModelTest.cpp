// MPEG Audio Parameters: the rate lists by coding mode and output kind with their offsets, the mode change that
// keeps the rate, the coding modes a VOB allows, what the live flag and the board allow, the defaults and what OK
// stores.

#include "settings/dialogs/MpegAudioDialogModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Packed.h"

namespace {

using qv::test::Val;
using qv::settings::DialogId;
using qv::settings::MpegAudioDialogModel;
using qv::settings::SettingsDialog;
using Model = MpegAudioDialogModel;

// These vectors hold the expected rate texts, padded on the left to six digits. All four lists
// share one scale of stored indexes: 56000 is 0, 64000 is 1, 112000 is 4, 128000 is 5 and 384000
// is 11. A list that starts higher on the scale therefore needs an offset: item 0 of this one is
// 64000, so it stores 1.
const std::vector<std::string> kSingleVob = {" 64000 bps", " 80000 bps", " 96000 bps", "112000 bps",
                                             "128000 bps", "160000 bps", "192000 bps"};
const std::vector<std::string> kSingle = {" 56000 bps", " 64000 bps", " 80000 bps", " 96000 bps",
                                          "112000 bps", "128000 bps", "160000 bps", "192000 bps"};
const std::vector<std::string> kTwoTs = {"128000 bps", "160000 bps", "192000 bps", "224000 bps",
                                         "256000 bps", "320000 bps", "384000 bps"};
const std::vector<std::string> kTwo = {"112000 bps", "128000 bps", "160000 bps", "192000 bps",
                                       "224000 bps", "256000 bps", "320000 bps", "384000 bps"};

// The tests put their starting values into m_dialog, open a model on it, act as the user and look
// at m_dialog.avParam after OnOk(). The model writes its result back there, so m_dialog has to
// outlive it; declaring m_model last destroys it first.
class MpegAudioDialogModelTest : public ::testing::Test {
 protected:
  // Starts from a stereo source and output kind 2, an elementary stream in the case tables below.
  // Tests that need something else overwrite these before Open().
  MpegAudioDialogModelTest() {
    m_dialog.id = DialogId::kMpegAudio;
    m_dialog.request.dwStereoSource = 1;
    m_dialog.context.outputKind = 2;
  }

  // Builds a fresh model from what m_dialog holds at that moment, so a test changes m_dialog first
  // and calls this again to see the effect. The earlier model is destroyed along with any edits
  // not yet stored by OK, and references to it become invalid.
  Model& Open() {
    m_model = std::make_unique<Model>(m_dialog, m_ui.Services());
    m_model->OnInitDialog();
    return *m_model;
  }
  int Selected(int id) const { return m_model->Selected(id); }
  // An empty text stands for no selection, which keeps the index of -1 away from the item vector.
  std::string SelectedText(int id) const {
    const int item = Selected(id);
    return item < 0 ? std::string() : m_model->Control(id).items[static_cast<size_t>(item)];
  }

  qv::ui::ScriptedUi m_ui;
  SettingsDialog m_dialog;
  std::unique_ptr<Model> m_model;
};

TEST_F(MpegAudioDialogModelTest, ListsByCodingModeAndOutputKindWithTheirOffsets) {
  struct Case {
    const char* name;
    uint16_t kind;
    uint16_t config;
    const std::vector<std::string>* items;
    uint16_t firstIndex;  // the index item 0 stores
  };
  // Output kind 0 shortens the one-channel list by its 56000 entry, and kind 5 shortens the
  // two-channel list by its 112000 entry. Configurations 1 and 2 share the two-channel lists.
  const Case kCases[] = {
      {"1/0 VOB", 0, 0, &kSingleVob, 1},   {"1/0 ES", 2, 0, &kSingle, 0},   {"1/0 PS", 4, 0, &kSingle, 0},
      {"1/0 TS", 5, 0, &kSingle, 0},       {"1+1 TS", 5, 1, &kTwoTs, 5},    {"2/0 TS", 5, 2, &kTwoTs, 5},
      {"1+1 ES", 1, 1, &kTwo, 4},          {"2/0 PS", 4, 2, &kTwo, 4},      {"2/0 VOB", 0, 2, &kTwo, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_dialog.context.outputKind = c.kind;
    m_dialog.avParam.fuwMaConfigration = c.config;
    // Storing the index of the list's first rate makes item 0 the expected selection, for example
    // 5 - 5 = 0 for a two-channel transport stream.
    m_dialog.avParam.fuwMaBitRate = c.firstIndex;
    Open();
    EXPECT_EQ(*c.items, m_model->Control(Model::kIdBitRate).items);
    EXPECT_EQ(0, Selected(Model::kIdBitRate));
    // The last item stores the list's last rate: 192000 (7) for one channel, 384000 (11) for two.
    m_model->UserSetSelection(Model::kIdBitRate, {static_cast<int>(c.items->size()) - 1});
    // OK adds the offset back: the last of seven items in the 1/0 VOB list gives 6 + 1 = 7, and
    // the last of eight in the 2/0 PS list gives 7 + 4 = 11.
    m_model->OnOk();
    EXPECT_EQ(c.config == 0 ? 7 : 11, Val(m_dialog.avParam.fuwMaBitRate));
    // The same model goes on working after OK, so a second selection and a second OK overwrite the
    // value just stored.
    m_model->UserSetSelection(Model::kIdBitRate, {0});
    m_model->OnOk();
    EXPECT_EQ(Val(c.firstIndex), Val(m_dialog.avParam.fuwMaBitRate));
  }
}

// Without the dual entry the item number and the stored mode part ways: for a VOB item 1 means
// mode 2, while in the three-item list item and mode are equal. Storing the bare item number would
// turn stereo into dual.
TEST_F(MpegAudioDialogModelTest, AVobListsNoDualModeAndStoresStereoAsTwo) {
  m_dialog.context.outputKind = 0;
  m_dialog.avParam.fuwMaConfigration = 2;
  m_dialog.avParam.fuwMaBitRate = 7;
  Open();
  EXPECT_EQ((std::vector<std::string>{"1/0 Single (C)", "2/0 Stereo (L,R)"}),
            m_model->Control(Model::kIdCodingMode).items);
  EXPECT_EQ(1, Selected(Model::kIdCodingMode));
  m_model->OnOk();
  EXPECT_EQ(2, Val(m_dialog.avParam.fuwMaConfigration));
  // A stored 1+1 has no item: nothing selected, and OK keeps it.
  m_dialog.avParam.fuwMaConfigration = 1;
  // The model reads the stored mode only when it is opened, so the changed value needs a new one.
  Open();
  EXPECT_EQ(-1, Selected(Model::kIdCodingMode));
  m_model->OnOk();
  EXPECT_EQ(1, Val(m_dialog.avParam.fuwMaConfigration));

  // The stored mode is still 1 here; only the output kind changes, and the dual entry comes back.
  m_dialog.context.outputKind = 5;
  Open();
  EXPECT_EQ((std::vector<std::string>{"1/0 Single (C)", "1+1 Dual (Ch1,Ch2)", "2/0 Stereo (L,R)"}),
            m_model->Control(Model::kIdCodingMode).items);
}

// A mode change can swap the rate list, so the selection has to be found again by rate and not by
// item number. A rate outside the new list moves to its nearer end: 80000 (index 2) lies below the
// 2/0 list's 112000 and becomes item 0, stored as 4, while 224000 (index 8) lies above the 1/0
// list's 192000 and becomes 7.
TEST_F(MpegAudioDialogModelTest, ChangingBetweenOneAndTwoChannelsKeepsTheRateWhereTheListHasIt) {
  struct Case {
    const char* name;
    uint16_t kind;
    uint16_t from;
    uint16_t fromIndex;
    // This is a list position, not a stored mode: 2/0 is item 1 for a VOB and item 2 for the other
    // kinds.
    int toItem;  // coding-mode item chosen
    std::string shown;
    uint16_t storedIndex;
  };
  const Case kCases[] = {
      {"ES 1/0 128000 to 2/0", 2, 0, 5, 2, "128000 bps", 5},
      {"ES 1/0 80000 to 2/0: the lowest", 2, 0, 2, 2, "112000 bps", 4},
      {"ES 1/0 192000 to 1+1", 2, 0, 7, 1, "192000 bps", 7},
      {"ES 2/0 192000 to 1/0", 2, 2, 7, 0, "192000 bps", 7},
      {"ES 2/0 224000 to 1/0: the highest", 2, 2, 8, 0, "192000 bps", 7},
      {"ES 1+1 320000 to 2/0: same list", 2, 1, 10, 2, "320000 bps", 10},
      {"TS 1/0 160000 to 2/0", 5, 0, 6, 2, "160000 bps", 6},
      {"TS 1/0 64000 to 2/0: the lowest", 5, 0, 1, 2, "128000 bps", 5},
      {"TS 2/0 128000 to 1/0", 5, 2, 5, 0, "128000 bps", 5},
      {"VOB 1/0 112000 to 2/0", 0, 0, 4, 1, "112000 bps", 4},
      {"VOB 1/0 64000 to 2/0: the lowest", 0, 0, 1, 1, "112000 bps", 4},
      {"VOB 2/0 160000 to 1/0", 0, 2, 6, 0, "160000 bps", 6},
      {"VOB 2/0 384000 to 1/0: the highest", 0, 2, 11, 0, "192000 bps", 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_dialog.context.outputKind = c.kind;
    m_dialog.avParam.fuwMaConfigration = c.from;
    m_dialog.avParam.fuwMaBitRate = c.fromIndex;
    // The rate list follows the selection at once; the text is checked before OK, the stored index
    // after it.
    Open().UserSetSelection(Model::kIdCodingMode, {c.toItem});
    EXPECT_EQ(Val(c.shown), SelectedText(Model::kIdBitRate));
    m_model->OnOk();
    EXPECT_EQ(Val(c.storedIndex), Val(m_dialog.avParam.fuwMaBitRate));
  }
}

// Walks one open model through 2/0, 1+1 and 1/0. The joint stereo control is usable only in the
// first of these, and the channel choice is closed there but opens for 1+1.
TEST_F(MpegAudioDialogModelTest, JointStereoAndChannelsFollowTheMode) {
  m_dialog.avParam.fuwMaConfigration = 2;
  m_dialog.avParam.fuwMaJointStereo = 1;
  Open();
  EXPECT_TRUE(m_model->Control(Model::kIdJointStereo).enabled);
  EXPECT_FALSE(m_model->Control(Model::kIdChannelL).enabled);
  m_model->OnOk();
  EXPECT_EQ(1, Val(m_dialog.avParam.fuwMaJointStereo));

  // With output kind 2 the mode list has three items, so item 1 is 1+1.
  m_model->UserSetSelection(Model::kIdCodingMode, {1});
  EXPECT_FALSE(m_model->Control(Model::kIdJointStereo).enabled);
  EXPECT_TRUE(m_model->Control(Model::kIdChannelL).enabled);
  EXPECT_EQ("Ch1", m_model->Control(Model::kIdChannelFirstLabel).text);
  EXPECT_EQ("Ch2", m_model->Control(Model::kIdChannelSecondLabel).text);
  EXPECT_EQ("R", m_model->Control(Model::kIdChannelSecondSide).text);
  // The two channel checks act as a pair: checking R clears L, and the side shown for the second
  // channel flips from R to L. OK then stores 1 as the channel selection.
  m_model->UserSetCheck(Model::kIdChannelR, true);
  EXPECT_FALSE(m_model->Control(Model::kIdChannelL).checked);
  EXPECT_EQ("L", m_model->Control(Model::kIdChannelSecondSide).text);
  m_model->OnOk();
  // Joint stereo is stored as Off outside 2/0.
  EXPECT_EQ(2, Val(m_dialog.avParam.fuwMaJointStereo));
  EXPECT_EQ(1, Val(m_dialog.avParam.fuwMaChannelSel));
  EXPECT_EQ(1, Val(m_dialog.avParam.fuwMaConfigration));

  // With a single channel the first label turns to C and the second is emptied, so no text from
  // the dual mode stays behind.
  m_model->UserSetSelection(Model::kIdCodingMode, {0});
  EXPECT_EQ("C", m_model->Control(Model::kIdChannelFirstLabel).text);
  EXPECT_EQ("", m_model->Control(Model::kIdChannelSecondLabel).text);
}

// Off line, a source without stereo leaves nothing to choose, so the mode and channel controls are
// disabled. Live encoding lifts this although dwStereoSource is still 0.
TEST_F(MpegAudioDialogModelTest, AOneChannelSourceOffLineFixesTheModeControls) {
  m_dialog.request.dwStereoSource = 0;
  m_dialog.avParam.fuwMaConfigration = 0;
  Open();
  EXPECT_FALSE(m_model->Control(Model::kIdCodingMode).enabled);
  EXPECT_FALSE(m_model->Control(Model::kIdChannelL).enabled);
  EXPECT_FALSE(m_model->Control(Model::kIdChannelR).enabled);
  m_dialog.context.live = true;
  Open();
  EXPECT_TRUE(m_model->Control(Model::kIdCodingMode).enabled);
  EXPECT_TRUE(m_model->Control(Model::kIdChannelL).enabled);
}

// The fourth emphasis item needs both conditions. Model 5 fails on the board even when live, and
// model 3 fails when not live.
TEST_F(MpegAudioDialogModelTest, AutomaticEmphasisOnlyLiveOnBoardsWithADigitalInput) {
  struct Case {
    bool live;
    uint32_t model;
    bool offered;
  };
  const Case kCases[] = {{true, 3, true}, {true, 4, true},   {true, 8, true},   {true, 9, true},
                         {true, 5, false}, {true, 0, false}, {false, 3, false}, {false, 9, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "live " << c.live << " model " << c.model);
    m_dialog.context.live = c.live;
    m_dialog.context.modelIndex = c.model;
    // Value 3 is the fourth item, so it can be selected only where the list has four entries.
    m_dialog.avParam.fuwMaEmphasisItem = 3;
    Open();
    EXPECT_EQ(c.offered ? 4u : 3u, m_model->Control(Model::kIdEmphasis).items.size());
    // A stored "Auto" the list lacks shows no selection.
    EXPECT_EQ(c.offered ? 3 : -1, Selected(Model::kIdEmphasis));
  }
}

// Presses Default and then OK, and checks the result through the stored fields, so both the
// control values and their conversion on storing are covered.
TEST_F(MpegAudioDialogModelTest, DefaultsMatrix) {
  struct Case {
    const char* name;
    uint16_t kind;
    bool live;
    uint32_t stereoSource;
    uint32_t model;
    uint16_t config;
    uint16_t rateIndex;  // list item 4, or 3 for a transport stream
    uint16_t emphasis;
    uint16_t joint;
  };
  // The stored rate is the default item plus the list's offset: 4 + 4 = 8 for two channels, 3 + 5
  // = 8 for two channels in a transport stream, 4 + 1 = 5 for one channel in a VOB. The live cases
  // have a stereo source of 0 and still default to 2/0. Emphasis 3 is the default for the
  // elementary stream on the digital board but not for the VOB.
  const Case kCases[] = {
      {"ES off-line stereo", 2, false, 1, 5, 2, 8, 0, 0},
      {"ES off-line one channel", 2, false, 0, 5, 0, 4, 0, 2},
      {"TS off-line stereo", 5, false, 1, 5, 2, 8, 0, 0},
      {"TS off-line one channel", 5, false, 0, 5, 0, 3, 0, 2},
      {"VOB off-line stereo", 0, false, 1, 3, 2, 8, 0, 0},
      {"VOB off-line one channel", 0, false, 0, 3, 0, 5, 0, 2},
      {"ES live digital board", 2, true, 0, 3, 2, 8, 3, 0},
      {"VOB live digital board", 0, true, 0, 9, 2, 8, 0, 0},
      {"PS live other board", 4, true, 0, 5, 2, 8, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case stored, so that the values checked below come from this round.
    m_dialog.avParam = {};
    m_dialog.context.outputKind = c.kind;
    m_dialog.context.live = c.live;
    m_dialog.context.modelIndex = c.model;
    m_dialog.request.dwStereoSource = c.stereoSource;
    Open().OnCommand(Model::kIdDefault);
    m_model->OnOk();
    const SqvUiAvParam& av = m_dialog.avParam;
    EXPECT_EQ(Val(c.config), Val(av.fuwMaConfigration));
    EXPECT_EQ(0, Val(av.fuwMaChannelSel));
    EXPECT_EQ(Val(c.rateIndex), Val(av.fuwMaBitRate));
    EXPECT_EQ(1u, Val(av.isMaCRC));
    EXPECT_EQ(0u, Val(av.isMaPrivateBit));
    EXPECT_EQ(1u, Val(av.isMaCopyrightBit));
    EXPECT_EQ(1u, Val(av.isMaOriginalBitStream));
    EXPECT_EQ(Val(c.emphasis), Val(av.fuwMaEmphasisItem));
    EXPECT_EQ(0u, Val(av.isMaBandwidthLowpass));
    EXPECT_EQ(Val(c.joint), Val(av.fuwMaJointStereo));
  }
}

TEST_F(MpegAudioDialogModelTest, OkStoresEveryControlAndCancelNothing) {
  SqvUiAvParam& av = m_dialog.avParam;
  // Fills the record with a nonzero pattern, so the zeros expected after OK cannot be left over
  // from the start. The fields that select a list item are then given values their lists contain.
  std::memset(&av, 0x5A, sizeof(av));
  av.fuwMaConfigration = 2;
  av.fuwMaChannelSel = 0;
  av.fuwMaBitRate = 4;
  av.fuwMaJointStereo = 0;
  av.fuwMaEmphasisItem = 0;
  const SqvUiAvParam before = av;

  // Item 7 of the two-channel list is 384000, stored as 7 + 4 = 11.
  Open().UserSetSelection(Model::kIdBitRate, {7});
  m_model->UserSetSelection(Model::kIdJointStereo, {1});
  m_model->UserSetCheck(Model::kIdLowpass, false);
  m_model->UserSetCheck(Model::kIdCrc, false);
  m_model->UserSetCheck(Model::kIdPrivateBit, false);
  m_model->UserSetCheck(Model::kIdCopyright, false);
  m_model->UserSetCheck(Model::kIdOriginal, false);
  m_model->UserSetSelection(Model::kIdEmphasis, {2});
  // Cancel leaves the whole record as it was, byte for byte. The model keeps the edits, which is
  // why the OK further down can still store them.
  m_model->OnCancel();
  EXPECT_EQ(0, std::memcmp(&before, &av, sizeof(av)));

  m_model->OnOk();
  EXPECT_EQ(2, Val(av.fuwMaConfigration));
  EXPECT_EQ(11, Val(av.fuwMaBitRate));
  EXPECT_EQ(1, Val(av.fuwMaJointStereo));
  EXPECT_EQ(0u, Val(av.isMaBandwidthLowpass));
  EXPECT_EQ(0u, Val(av.isMaCRC));
  EXPECT_EQ(0u, Val(av.isMaPrivateBit));
  EXPECT_EQ(0u, Val(av.isMaCopyrightBit));
  EXPECT_EQ(0u, Val(av.isMaOriginalBitStream));
  EXPECT_EQ(2, Val(av.fuwMaEmphasisItem));
  // This field and the unused bytes still hold the pattern: OK leaves them alone.
  EXPECT_EQ(Val(before.fuwAc3BitRate), Val(av.fuwAc3BitRate));
  EXPECT_EQ(0, std::memcmp(before.ubUnused12, av.ubUnused12, sizeof(av.ubUnused12)));
  EXPECT_EQ("MPEG Audio Parameters", m_model->Caption());
}

}  // namespace
