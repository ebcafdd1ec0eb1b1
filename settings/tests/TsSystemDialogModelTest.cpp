// System Parameters for transport streams: the PID edits and their check on leaving, the PID conflicts by the
// number of audios, the enabling of audio 2, the rate with VBR video and automatic adjustment, the PAT interval,
// OK and Cancel.

#include "settings/dialogs/TsSystemDialogModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scripted/ScriptedUi.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using qv::settings::DialogId;
using qv::settings::SettingsDialog;
using Model = qv::settings::TsSystemDialogModel;

// Index i names the same PID here, in kPidLabels and in the conflict test's pids arrays, so the
// order PMT, video, audio 1, audio 2 must stay the same in all three.
constexpr std::array<int, 4> kPidEdits = {Model::kIdPmtPid, Model::kIdVideoPid, Model::kIdAudio1Pid,
                                          Model::kIdAudio2Pid};
constexpr std::array<int, 4> kPidLabels = {Model::kIdPmtHex, Model::kIdVideoHex, Model::kIdAudio1Hex,
                                           Model::kIdAudio2Hex};

// The dialog block and the scripted UI outlive each model: what one OK stores is what the next
// Open loads, and message boxes pile up until a test clears them. m_model is declared last so that
// it is destroyed before the services and the block it was given.
class TsSystemDialogModelTest : public qv::test::RootedTest {
 protected:
  // The starting block is one that OK accepts: both audios on, four different PIDs inside the
  // range, and a rate the edit can show. Each test changes only what it is about.
  TsSystemDialogModelTest() {
    m_dialog.id = DialogId::kSystemTs;
    SqvUiTsParam& ts = m_dialog.ioParam.tsParam;
    ts.udwSystemBitRate = 10000000;
    // Differs from the system rate above, so a test can tell which of the two rates the dialog
    // shows or stores.
    ts.udwAutoSystemBitRate = 8800000;
    ts.isAudio1 = 1;
    ts.isAudio2 = 1;
    ts.udwPMTPID = 256;
    ts.udwVideoPID = 4113;
    ts.udwAudio1PID = 4352;
    ts.udwAudio2PID = 4353;
    ts.udwPATCycle = 90000;
  }

  // Makes a new model over the same block, so the result, the focus count and any unsaved edits
  // start afresh. References from Control belong to the old model and must not be kept across this
  // call.
  Model& Open() {
    m_model = std::make_unique<Model>(m_dialog, m_ui.Services());
    m_model->OnInitDialog();
    return *m_model;
  }
  const qv::ui::ControlState& Control(int id) const { return m_model->Control(id); }
  // Types and then moves the focus away, which is when an edit is checked. UserSetText alone
  // leaves the text pending, as OkChecksAPidTypedButNeverLeft relies on.
  void Leave(int id, const std::string& text) {
    m_model->UserSetText(id, text);
    m_model->OnEditLeft(id);
  }
  std::vector<uint32_t> Shown() const { return m_ui.messages.Numbers(); }

  qv::ui::ScriptedUi m_ui;
  SettingsDialog m_dialog;
  std::unique_ptr<Model> m_model;
};

// The label is the same number in hex with a trailing h: 4113 = 4096 + 16 + 1 gives 1011h.
TEST_F(TsSystemDialogModelTest, PidEditsShowDecimalWithAHexLabel) {
  Open();
  const char* const kTexts[] = {"256", "4113", "4352", "4353"};
  const char* const kLabels[] = {"100h", "1011h", "1100h", "1101h"};
  for (size_t i = 0; i < kPidEdits.size(); ++i) {
    EXPECT_EQ(kTexts[i], Control(kPidEdits[i]).text);
    EXPECT_EQ(kLabels[i], Control(kPidLabels[i]).text);
  }
  EXPECT_EQ("( Audio 1 PID is always applied in case of single audio )",
            Control(Model::kIdSingleAudioNote).text);
  EXPECT_TRUE(Control(Model::kIdSingleAudioNote).visible);
}

TEST_F(TsSystemDialogModelTest, PidRangeCheckedOnLeavingEachEdit) {
  struct Case {
    const char* text;
    // When false, the two texts below stay null and are not read; the edit is compared with what
    // it held before.
    bool taken;
    const char* shown;  // the edit's text afterwards
    const char* label;
  };
  // Both ends of the range are valid: 16 (10h) and 8190 (1ffeh) pass, 15 and 8191 do not. "0032"
  // is taken and rewritten as "32". Empty text, a sign, a leading blank, a letter and a number too
  // large for 32 bits are all refused.
  const Case kCases[] = {
      {"16", true, "16", "10h"},       {"8190", true, "8190", "1ffeh"}, {"0032", true, "32", "20h"},
      {"4097", true, "4097", "1001h"}, {"15", false, nullptr, nullptr}, {"8191", false, nullptr, nullptr},
      {"0", false, nullptr, nullptr},  {"", false, nullptr, nullptr},   {"1a", false, nullptr, nullptr},
      {"-20", false, nullptr, nullptr}, {" 20", false, nullptr, nullptr},
      {"99999999999", false, nullptr, nullptr},
  };
  for (size_t edit = 0; edit < kPidEdits.size(); ++edit) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "edit " << edit << " text \"" << c.text << "\"");
      // Without this, a refusal from an earlier row would still be in the list, and the exact
      // comparisons below would fail.
      m_ui.messages.Clear();
      Open();
      // Copied as a string, because Control returns a reference whose text changes once the edit
      // is left.
      const std::string before = Control(kPidEdits[edit]).text;
      const std::string beforeLabel = Control(kPidLabels[edit]).text;
      // Taken after Open so that only requests caused by leaving the edit are counted.
      const uint32_t focusRequests = m_model->FocusRequests();
      Leave(kPidEdits[edit], c.text);
      if (c.taken) {
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(c.shown, Control(kPidEdits[edit]).text);
        EXPECT_EQ(c.label, Control(kPidLabels[edit]).text);
        EXPECT_EQ(focusRequests, m_model->FocusRequests());
      } else {
        // An ASSERT, because the next line indexes the first box and needs it to exist.
        ASSERT_EQ(std::vector<uint32_t>{8096}, Shown());
        EXPECT_EQ("KR-Ruzozududi", m_ui.messages.Boxes()[0].request.caption);
        // The last valid value comes back, and the focus with it.
        EXPECT_EQ(before, Control(kPidEdits[edit]).text);
        EXPECT_EQ(beforeLabel, Control(kPidLabels[edit]).text);
        EXPECT_EQ(focusRequests + 1, m_model->FocusRequests());
        EXPECT_EQ(kPidEdits[edit], m_model->Focus());
      }
    }
  }
}

// Each accepted value becomes the new fallback: 300 is taken, 9000 is above 8190, and the edit
// returns to 300 and not to the 4113 it opened with.
TEST_F(TsSystemDialogModelTest, ARefusedPidRestoresTheLastValidValueNotTheFirst) {
  Open();
  Leave(Model::kIdVideoPid, "300");
  Leave(Model::kIdVideoPid, "9000");
  EXPECT_EQ("300", Control(Model::kIdVideoPid).text);
  EXPECT_EQ("12ch", Control(Model::kIdVideoHex).text);
  // The OK click that took the focus from the refused edit keeps the dialog open; the next one stores.
  m_model->OnOk();
  // An empty result means that the dialog is still open.
  EXPECT_EQ(std::nullopt, m_model->Result());
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(300u, Val(m_dialog.ioParam.tsParam.udwVideoPID));
}

// No OnEditLeft happens here, so OnOk itself has to check the pending text. As the refusal comes
// from within OnOk, the next OnOk is not swallowed, unlike the one after a refusal on leaving.
TEST_F(TsSystemDialogModelTest, OkChecksAPidTypedButNeverLeft) {
  Open();
  m_model->UserSetText(Model::kIdAudio1Pid, "8191");
  m_model->OnOk();
  EXPECT_EQ(std::nullopt, m_model->Result());
  EXPECT_EQ(std::vector<uint32_t>{8096}, Shown());
  EXPECT_EQ("4352", Control(Model::kIdAudio1Pid).text);
  m_model->UserSetText(Model::kIdAudio1Pid, "500");
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(500u, Val(m_dialog.ioParam.tsParam.udwAudio1PID));
}

// PMT and video must always differ. Audio 1 joins the comparison when either audio is on, even if
// that is only audio 2. Audio 2 joins only when both audio words are 1.
TEST_F(TsSystemDialogModelTest, PidConflictsByTheNumberOfAudios) {
  struct Case {
    const char* name;
    // Words and not bools, so that the last row can pass a 2, which does not count as a second
    // audio.
    uint32_t audio1;
    uint32_t audio2;
    std::array<uint32_t, 4> pids;  // PMT, video, audio 1, audio 2
    bool refused;
  };
  const Case kCases[] = {
      {"no audio, PMT = video", 0, 0, {100, 100, 200, 300}, true},
      {"no audio, PMT = audio 1", 0, 0, {100, 200, 100, 100}, false},
      {"no audio, distinct", 0, 0, {100, 200, 300, 400}, false},
      {"audio 1, PMT = video", 1, 0, {100, 100, 200, 300}, true},
      {"audio 1, PMT = audio 1", 1, 0, {100, 200, 100, 300}, true},
      {"audio 1, video = audio 1", 1, 0, {100, 200, 200, 300}, true},
      {"audio 1, audio 2 = PMT", 1, 0, {100, 200, 300, 100}, false},
      {"audio 1, audio 2 = audio 1", 1, 0, {100, 200, 300, 300}, false},
      {"audio 2 only, PMT = audio 1", 0, 1, {100, 200, 100, 300}, true},
      {"audio 2 only, audio 2 = video", 0, 1, {100, 200, 300, 200}, false},
      {"two audios, audio 2 = PMT", 1, 1, {100, 200, 300, 100}, true},
      {"two audios, audio 2 = video", 1, 1, {100, 200, 300, 200}, true},
      {"two audios, audio 2 = audio 1", 1, 1, {100, 200, 300, 300}, true},
      {"two audios, PMT = audio 1", 1, 1, {100, 200, 100, 300}, true},
      {"two audios, distinct", 1, 1, {16, 8190, 300, 301}, false},
      {"audio 2 word 2 is no second audio", 1, 2, {100, 200, 300, 100}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_ui.messages.Clear();
    SqvUiTsParam& ts = m_dialog.ioParam.tsParam;
    ts.isAudio1 = c.audio1;
    ts.isAudio2 = c.audio2;
    // These three values differ from each other and from all the PIDs in the table, so finding
    // 1000 in the block after a refusal shows that OK stored nothing there.
    ts.udwPMTPID = 1000;
    ts.udwVideoPID = 1001;
    ts.udwAudio1PID = 1002;
    ts.udwAudio2PID = c.pids[3];  // the edit may be disabled: the block gives its value
    Open();
    // Passing through equal PIDs on the way must raise no message, which the ASSERT on Shown
    // checks: conflicts are looked for at OK, not on leaving an edit.
    for (size_t i = 0; i < 3; ++i) Leave(kPidEdits[i], std::to_string(c.pids[i]));
    if (Control(Model::kIdAudio2Pid).enabled) Leave(Model::kIdAudio2Pid, std::to_string(c.pids[3]));
    ASSERT_TRUE(Shown().empty());
    m_model->OnOk();
    if (c.refused) {
      EXPECT_EQ(std::nullopt, m_model->Result());
      ASSERT_EQ(std::vector<uint32_t>{8097}, Shown());
      EXPECT_EQ("KR-Ruzozududi", m_ui.messages.Boxes()[0].request.caption);
      EXPECT_EQ(1000u, Val(ts.udwPMTPID));
    } else {
      EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
      EXPECT_TRUE(Shown().empty());
      // All four PIDs are stored, including those of audios that are off and took no part in the
      // comparison.
      EXPECT_EQ(c.pids[0], Val(ts.udwPMTPID));
      EXPECT_EQ(c.pids[1], Val(ts.udwVideoPID));
      EXPECT_EQ(c.pids[2], Val(ts.udwAudio1PID));
      EXPECT_EQ(c.pids[3], Val(ts.udwAudio2PID));
    }
  }
}

// The clash is already in the block when the dialog opens, so OK must compare loaded values as
// well as typed ones. The same model then accepts OK once the PID is changed.
TEST_F(TsSystemDialogModelTest, AConflictMendedThenTaken) {
  m_dialog.ioParam.tsParam.udwAudio2PID = 256;  // the PMT's
  Open();
  m_model->OnOk();
  EXPECT_EQ(std::nullopt, m_model->Result());
  EXPECT_EQ(std::vector<uint32_t>{8097}, Shown());
  Leave(Model::kIdAudio2Pid, "4354");
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(4354u, Val(m_dialog.ioParam.tsParam.udwAudio2PID));
}

TEST_F(TsSystemDialogModelTest, AudioTwoAndTheSelectionOnlyWithBothAudios) {
  struct Case {
    uint32_t audio1;
    uint32_t audio2;
    bool enabled;
  };
  // The 2/1 row shows that a word must be exactly 1 to count as on; any nonzero value is not
  // enough.
  const Case kCases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, false}, {2, 1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.audio1 << "/" << c.audio2);
    m_dialog.ioParam.tsParam.isAudio1 = c.audio1;
    m_dialog.ioParam.tsParam.isAudio2 = c.audio2;
    Open();
    for (const int id : {int{Model::kIdAudio2Pid}, int{Model::kIdSelectionGroup}, int{Model::kIdSelectMpeg},
                         int{Model::kIdSelectDolby}}) {
      EXPECT_EQ(c.enabled, Control(id).enabled) << id;
    }
    // These are always there.
    EXPECT_TRUE(Control(Model::kIdPmtPid).enabled);
    EXPECT_TRUE(Control(Model::kIdAudio1Pid).enabled);
    EXPECT_TRUE(Control(Model::kIdSingleAudioNote).visible);
  }
}

// The two choices exclude each other: checking Dolby clears MPEG. MPEG is stored as 0 and Dolby as
// 1.
TEST_F(TsSystemDialogModelTest, AudioSelectionIsStored) {
  Open();
  EXPECT_TRUE(Control(Model::kIdSelectMpeg).checked);
  EXPECT_FALSE(Control(Model::kIdSelectDolby).checked);
  m_model->UserSetCheck(Model::kIdSelectDolby, true);
  EXPECT_FALSE(Control(Model::kIdSelectMpeg).checked);
  m_model->OnOk();
  EXPECT_EQ(1u, Val(m_dialog.ioParam.tsParam.udwAudioSelect));

  // The block now holds the 1 stored above, so this also tests that the stored choice is loaded.
  Open();
  EXPECT_TRUE(Control(Model::kIdSelectDolby).checked);
  m_model->UserSetCheck(Model::kIdSelectMpeg, true);
  m_model->OnOk();
  EXPECT_EQ(0u, Val(m_dialog.ioParam.tsParam.udwAudioSelect));
}

// Each item stores 90000 divided by its text, so "4" gives 22500. A stored value that matches no
// item, such as 0 or 12345, opens as the first item.
TEST_F(TsSystemDialogModelTest, PatIntervalMapping) {
  struct Case {
    uint32_t stored;
    int item;
  };
  const Case kOpen[] = {{90000, 0}, {45000, 1}, {22500, 2}, {0, 0}, {12345, 0}};
  for (const Case& c : kOpen) {
    SCOPED_TRACE(c.stored);
    m_dialog.ioParam.tsParam.udwPATCycle = c.stored;
    Open();
    EXPECT_EQ((std::vector<std::string>{"1", "2", "4"}), Control(Model::kIdPatInterval).items);
    EXPECT_EQ(std::vector<int>{c.item}, Control(Model::kIdPatInterval).selection);
  }
  const uint32_t kTicks[] = {90000, 45000, 22500};
  for (int item = 0; item < 3; ++item) {
    SCOPED_TRACE(item);
    // Matches no item, so the value found after OK can only come from the selection.
    m_dialog.ioParam.tsParam.udwPATCycle = 12345;
    Open();
    m_model->UserSetSelection(Model::kIdPatInterval, {item});
    m_model->OnOk();
    EXPECT_EQ(kTicks[item], Val(m_dialog.ioParam.tsParam.udwPATCycle));
  }
}

TEST_F(TsSystemDialogModelTest, RateTextChecks) {
  struct Case {
    const char* text;
    uint32_t message;
    uint32_t rate;
  };
  const Case kCases[] = {
      {"0.7", 0, 700000},     {"12.0", 0, 12000000}, {"8", 0, 8000000},    {"0.5", 8095, 0},
      {"12.1", 8095, 0},      {"14.0", 8095, 0},     {"8.000001", 8099, 0}, {"1.23456x", 8095, 0},
      {"  11.5", 0, 11500000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    m_ui.messages.Clear();
    Open();
    // One slider step is 0.1, so the top rate of 12.0 is position 120.
    EXPECT_EQ(120, Control(Model::kIdSystemSlider).maximum);
    Leave(Model::kIdSystemRate, c.text);
    if (c.message == 0) {
      EXPECT_TRUE(Shown().empty());
      m_model->OnOk();
      EXPECT_EQ(c.rate, Val(m_dialog.ioParam.tsParam.udwSystemBitRate));
      // The OK above changed the block. The next row opens from it, and a refused row expects to
      // find 10000000 still in force.
      m_dialog.ioParam.tsParam.udwSystemBitRate = 10000000;
    } else {
      ASSERT_EQ(std::vector<uint32_t>{c.message}, Shown());
      EXPECT_EQ("KR-Ruzozududi", m_ui.messages.Boxes()[0].request.caption);
      EXPECT_EQ(10000000u, m_model->SystemRate());
    }
  }
}

// Automatic adjustment is on as well, to show that VBR wins: the edit reads "VBR" and not the
// adjusted rate, and OK writes neither the rate nor the flag.
TEST_F(TsSystemDialogModelTest, VbrVideoLocksTheRate) {
  m_dialog.request.isVideoVBR = 1;
  m_dialog.ioParam.tsParam.isAutoSystemBitRate = 1;
  m_dialog.ioParam.tsParam.udwSystemBitRate = 123;  // no slider position: must survive untouched
  Open();
  EXPECT_EQ("VBR", Control(Model::kIdSystemRate).text);
  for (const int id : {Model::kIdAutoAdjust, Model::kIdSystemRate, Model::kIdSystemSlider}) {
    EXPECT_FALSE(Control(id).enabled) << id;
  }
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(123u, Val(m_dialog.ioParam.tsParam.udwSystemBitRate));
  EXPECT_EQ(1u, Val(m_dialog.ioParam.tsParam.isAutoSystemBitRate));

  // CBR video: the rate controls are the user's.
  m_dialog.request.isVideoVBR = 0;
  m_dialog.ioParam.tsParam.isAutoSystemBitRate = 0;
  m_dialog.ioParam.tsParam.udwSystemBitRate = 10000000;
  Open();
  // Six decimals show the rate down to a single unit of the stored number.
  EXPECT_EQ("10.000000", Control(Model::kIdSystemRate).text);
  EXPECT_TRUE(Control(Model::kIdSystemRate).enabled);
  EXPECT_TRUE(Control(Model::kIdAutoAdjust).enabled);
}

// Ticking the box shows udwAutoSystemBitRate in place of the user's rate: 8800000 becomes
// "8.800000" and slider position 88. OK then copies that rate into udwSystemBitRate.
TEST_F(TsSystemDialogModelTest, AutomaticAdjustmentShowsTheAdjustedRateLocked) {
  Open();
  m_model->UserSetCheck(Model::kIdAutoAdjust, true);
  EXPECT_EQ("8.800000", Control(Model::kIdSystemRate).text);
  EXPECT_EQ(88, Control(Model::kIdSystemSlider).value);
  EXPECT_FALSE(Control(Model::kIdSystemRate).enabled);
  EXPECT_FALSE(Control(Model::kIdSystemSlider).enabled);
  m_model->OnOk();
  EXPECT_EQ(1u, Val(m_dialog.ioParam.tsParam.isAutoSystemBitRate));
  EXPECT_EQ(8800000u, Val(m_dialog.ioParam.tsParam.udwSystemBitRate));
}

TEST_F(TsSystemDialogModelTest, OkKeepsTheRestOfTheBlockAndCancelStoresNothing) {
  // Fills the whole block with a pattern, so the memcmp below notices a write to any field the
  // dialog should leave alone.
  std::memset(&m_dialog.ioParam, 0xA5, sizeof(m_dialog.ioParam));
  SqvUiTsParam& ts = m_dialog.ioParam.tsParam;
  ts.isAutoSystemBitRate = 0;
  ts.udwSystemBitRate = 10000000;
  ts.isAudio1 = 1;
  // With audio 2 off, its PID can keep the fill pattern, which is far above 8190. OK must neither
  // refuse it nor change it.
  ts.isAudio2 = 0;
  ts.udwAudioSelect = 0;
  ts.udwPMTPID = 256;
  ts.udwVideoPID = 4113;
  ts.udwAudio1PID = 4352;
  ts.udwPATCycle = 45000;
  const SqvUiIoParam before = m_dialog.ioParam;
  Open();
  Leave(Model::kIdVideoPid, "4114");
  m_model->OnOk();
  ASSERT_EQ(qv::ui::kEndOk, m_model->Result());
  // Built from the copy taken before Open, with the one edited field changed; every other byte has
  // to match.
  SqvUiIoParam expected = before;
  expected.tsParam.udwVideoPID = 4114;
  EXPECT_EQ(0, std::memcmp(&expected, &m_dialog.ioParam, sizeof(expected)));

  // Taken after the first OK, so Cancel is measured against the stored 4114. The PID typed next
  // passes its check on leaving, yet must stay in the model only.
  const SqvUiIoParam edited = m_dialog.ioParam;
  Open();
  Leave(Model::kIdPmtPid, "300");
  m_model->UserSetSelection(Model::kIdPatInterval, {2});
  m_model->UserSetCheck(Model::kIdAutoAdjust, true);
  m_model->OnCancel();
  EXPECT_EQ(qv::ui::kEndCancel, m_model->Result());
  EXPECT_EQ(0, std::memcmp(&edited, &m_dialog.ioParam, sizeof(edited)));
}

// With no title in the request the dialog uses its own caption; a title in the request replaces
// it.
TEST_F(TsSystemDialogModelTest, CaptionIsTheTitleOrItsOwn) {
  Open();
  EXPECT_EQ("System Parameters", m_model->Caption());
  std::strcpy(m_dialog.request.szTitle, "Transport Stream");
  Open();
  EXPECT_EQ("Transport Stream", m_model->Caption());
}

}  // namespace
