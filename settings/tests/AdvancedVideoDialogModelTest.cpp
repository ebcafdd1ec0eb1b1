// Advanced Video: the time-code formats per time-code mode, splicing and its VBV values, where splicing and the
// entry points are not offered, the exclusive entry points and scene change detection, the adaptive preference,
// Default, Set... and Edit... on the nested dialogs, the start time-code check at OK, and what OK stores.

#include "settings/dialogs/AdvancedVideoDialogModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using qv::settings::AdvancedVideoDialogModel;
using qv::settings::DialogId;
using qv::settings::DialogResult;
using qv::settings::EntryPointDialog;
using qv::settings::SettingsDialog;
using qv::settings::TimeCodeDialog;
using Model = AdvancedVideoDialogModel;

// Exercises the Advanced Video model with a scripted UI and a scripted host for the nested
// dialogs, checking both the controls and the record that OK writes. The fixture prepares a record
// that can be accepted as it is; a test alters the fields it cares about, calls Open, acts as the
// user and ends with OnOk or OnCancel. Edits, including those brought back from nested dialogs,
// stay in the model until OK, which first checks the start time code and stores nothing if that is
// refused. Record, messages and nested host outlive each model, so loops reset what the previous
// pass changed.
constexpr uint32_t kNoSplicing = 0x8002CCCC;
// An output kind for which splicing is offered when the request allows it, unlike VOB, program
// stream and transport stream.
constexpr uint16_t kEs = 2;

// Narrows each part to a byte without checking it, so a test can build time codes that do not
// exist, such as hour 24 or frame 30. Arguments must fit in 0 to 255.
SqvTimeCode Tc(int h, int m, int s, int f) {
  return SqvTimeCode{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                     static_cast<uint8_t>(f)};
}

// Compares all the bytes of the two time codes, so equality means the same hour, minute, second
// and frame with no allowance for the format.
bool Same(const SqvTimeCode& a, const SqvTimeCode& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The constructor sets the common ground: an elementary stream on a non-drop source with splicing
// allowed, a start of 01:00:00:00, which is valid in drop, non-drop and PAL alike, and both VBV
// fields at the value they have while splicing is off. Tests that need another state change it
// before Open.
class AdvancedVideoDialogModelTest : public qv::test::RootedTest {
 protected:
  AdvancedVideoDialogModelTest() {
    m_dialog.id = DialogId::kAdvancedVideo;
    m_dialog.context.outputKind = kEs;
    m_dialog.context.tcMode = kQvUiTcNonDrop;
    m_dialog.request.isSplicingAllowed = 1;
    m_dialog.avParam.tcOutInit = Tc(1, 0, 0, 0);
    m_dialog.avParam.fuwNTSCStartLine = 1;
    m_dialog.avParam.udwVBVInit = kNoSplicing;
    m_dialog.avParam.udwVBVLast = kNoSplicing;
  }

  // Builds a fresh model on the current record, dropping unsaved edits of the one before. Calling
  // it again after OK therefore also shows how the stored values are read back.
  Model& Open() {
    m_model = std::make_unique<Model>(m_dialog, m_ui.Services(), m_nested);
    m_model->OnInitDialog();
    return *m_model;
  }
  const qv::ui::ControlState& Control(int id) const { return m_model->Control(id); }
  std::vector<int> Selection(int id) const { return Control(id).selection; }

  qv::ui::ScriptedUi m_ui;
  // A test queues a result, and optionally a function that edits the nested dialog, before the
  // command that opens it. The opened lists keep each dialog as it was on opening, before that
  // edit.
  qv::settings::test::ScriptedDialogHost m_nested;
  SettingsDialog m_dialog;
  std::unique_ptr<Model> m_model;
};

TEST_F(AdvancedVideoDialogModelTest, TimeCodeFormatsPerTimeCodeMode) {
  const std::string nonDrop = "NTSC Non-Drop Time-Code";
  const std::string drop = "NTSC Drop Time-Code";
  struct Case {
    const char* name;
    uint16_t tcMode;
    uint16_t stored;
    std::vector<std::string> items;
    // A position in the list, whereas stored and afterOk are format words: 0 for non-drop, 1 for
    // drop, 2 for PAL. The two differ on a PAL source, whose only item is at position 0 but stands
    // for word 2.
    int selected;
    uint16_t afterOk;
  };
  // A stored word that the list does not offer falls back to the first item: 2 on an NTSC source
  // and 7 on a source that is not fixed both end as 0. On a PAL source a stored 0 becomes 2.
  const Case kCases[] = {
      {"non-drop, drop stored", kQvUiTcNonDrop, 1, {nonDrop, drop}, 1, 1},
      {"drop, non-drop stored", kQvUiTcDrop, 0, {nonDrop, drop}, 0, 0},
      {"NTSC with PAL stored", kQvUiTcNonDrop, 2, {nonDrop, drop}, 0, 0},
      {"PAL", kQvUiTcPal, 0, {"PAL"}, 0, 2},
      {"not fixed, PAL stored", kQvUiTcNotFixed, 2, {nonDrop, drop, "PAL"}, 2, 2},
      {"not fixed, outside the list", kQvUiTcNotFixed, 7, {nonDrop, drop, "PAL"}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_dialog.context.tcMode = c.tcMode;
    // Must be set in each pass, since the OK of the pass before wrote its own format here.
    m_dialog.avParam.fuwOutTcMode = c.stored;
    Open();
    EXPECT_EQ(c.items, Control(Model::kIdTcFormat).items);
    EXPECT_EQ(std::vector<int>{c.selected}, Selection(Model::kIdTcFormat));
    // The start time code is typed in the chosen format.
    EXPECT_EQ(c.afterOk, m_model->StartTimeCode().Mode());
    m_model->OnOk();
    ASSERT_EQ(qv::ui::kEndOk, m_model->Result());
    EXPECT_EQ(c.afterOk, Val(m_dialog.avParam.fuwOutTcMode));
  }
  m_dialog.context.tcMode = kQvUiTcNotFixed;
  // The list choice alone has to switch the time-code field to drop, without an OK in between.
  Open().UserSetSelection(Model::kIdTcFormat, {1});
  EXPECT_EQ(kQvUiTcDrop, m_model->StartTimeCode().Mode());
}

TEST_F(AdvancedVideoDialogModelTest, SplicingPositionsSetTheVbvValues) {
  struct Step {
    const char* name;
    int control;
    bool check;  // for the splicing check box
    uint32_t vbvInit, vbvLast, noEndCode;
  };
  // The steps act on one open model, so their order matters. Beginning gives 183500 and 160563,
  // Middle gives 160563 twice, and End gives 160563 and 0xFFFFFFFF; only End leaves the
  // no-end-code flag at 0 while splicing is on. The last two steps show that End, chosen while
  // splicing is off, is remembered: switching splicing on brings its values without another click.
  const Step kSteps[] = {
      {"splicing on at Beginning", Model::kIdSplicing, true, 183500, 160563, 1},
      {"Middle", Model::kIdMiddle, true, 160563, 160563, 1},
      {"End", Model::kIdEnd, true, 160563, 0xFFFFFFFF, 0},
      {"Beginning", Model::kIdBeginning, true, 183500, 160563, 1},
      {"Middle again", Model::kIdMiddle, true, 160563, 160563, 1},
      {"splicing off", Model::kIdSplicing, false, kNoSplicing, kNoSplicing, 0},
      // A position chosen while splicing is off waits for it.
      {"End while off", Model::kIdEnd, true, kNoSplicing, kNoSplicing, 0},
      {"splicing on at End", Model::kIdSplicing, true, 160563, 0xFFFFFFFF, 0},
  };
  Open();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    m_model->UserSetCheck(step.control, step.check);
    EXPECT_EQ(step.vbvInit, m_model->VbvInit());
    EXPECT_EQ(step.vbvLast, m_model->VbvLast());
    EXPECT_EQ(step.noEndCode, m_model->NoSequenceEndCode());
  }
  EXPECT_TRUE(Control(Model::kIdEnd).checked);
  EXPECT_FALSE(Control(Model::kIdMiddle).checked);
  EXPECT_FALSE(Control(Model::kIdBeginning).checked);

  // Splicing on at Middle, then off: what OK stores.
  m_model->UserSetCheck(Model::kIdMiddle, true);
  // Switching off resets the VBV values and the flag but keeps the position, so OK still stores 1
  // for Middle in fuwStreamAttribute.
  m_model->UserSetCheck(Model::kIdSplicing, false);
  m_model->OnOk();
  // Refers to the record inside the fixture, so it stays usable after the next Open and shows what
  // the second OK stores.
  const SqvUiAvParam& av = m_dialog.avParam;
  EXPECT_EQ(0u, Val(av.isSplicingMode));
  EXPECT_EQ(1, Val(av.fuwStreamAttribute));
  EXPECT_EQ(kNoSplicing, Val(av.udwVBVInit));
  EXPECT_EQ(kNoSplicing, Val(av.udwVBVLast));
  EXPECT_EQ(0u, Val(av.isNoSequenceEndCode));

  // On at End: stored with its values.
  Open().UserSetCheck(Model::kIdSplicing, true);
  m_model->UserSetCheck(Model::kIdEnd, true);
  m_model->OnOk();
  EXPECT_EQ(1u, Val(av.isSplicingMode));
  EXPECT_EQ(2, Val(av.fuwStreamAttribute));
  EXPECT_EQ(160563u, Val(av.udwVBVInit));
  EXPECT_EQ(0xFFFFFFFFu, Val(av.udwVBVLast));
  EXPECT_EQ(0u, Val(av.isNoSequenceEndCode));
}

TEST_F(AdvancedVideoDialogModelTest, WhereSplicingIsOffered) {
  struct Case {
    const char* name;
    uint16_t outputKind;
    uint32_t allowed;  // isSplicingAllowed of the request
    uint16_t tcMode;
    bool offered;
  };
  // The output kind decides first: VOB, program and transport stream refuse splicing even when the
  // request allows it, and for VOB even when the time code is not fixed. For an elementary stream
  // the request decides, except that a time code that is not fixed offers splicing although the
  // request has 0.
  const Case kCases[] = {
      {"VOB", kQvUiOutputVob, 1, kQvUiTcNonDrop, false},
      {"program stream", kQvUiOutputPs, 1, kQvUiTcNonDrop, false},
      {"transport stream", kQvUiOutputTs, 1, kQvUiTcDrop, false},
      {"VOB, not fixed", kQvUiOutputVob, 1, kQvUiTcNotFixed, false},
      {"ES with audio file", kQvUiOutputEsWithAudioFile, 1, kQvUiTcPal, true},
      {"ES", kEs, 1, kQvUiTcNonDrop, true},
      {"ES, not allowed", kEs, 0, kQvUiTcNonDrop, false},
      {"ES, not allowed, PAL", kEs, 0, kQvUiTcPal, false},
      {"ES, not allowed, not fixed", kEs, 0, kQvUiTcNotFixed, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A record that splices at Middle.
    m_dialog.avParam.isSplicingMode = 1;
    m_dialog.avParam.fuwStreamAttribute = 1;
    m_dialog.avParam.udwVBVInit = 160563;
    m_dialog.avParam.udwVBVLast = 160563;
    m_dialog.avParam.isNoSequenceEndCode = 1;
    m_dialog.context.outputKind = c.outputKind;
    m_dialog.request.isSplicingAllowed = c.allowed;
    m_dialog.context.tcMode = c.tcMode;
    Open();
    for (const int id : {Model::kIdSplicing, Model::kIdBeginning, Model::kIdMiddle, Model::kIdEnd}) {
      EXPECT_EQ(c.offered, Control(id).enabled) << id;
    }
    EXPECT_EQ(c.offered, Control(Model::kIdSplicing).checked);
    m_model->OnOk();
    const SqvUiAvParam& av = m_dialog.avParam;
    // A record that asks for splicing where it is not offered must not keep half of it: the mode
    // goes to 0, both VBV values from 160563 to the off value, and the flag from 1 to 0.
    EXPECT_EQ(c.offered ? 1u : 0u, Val(av.isSplicingMode));
    EXPECT_EQ(c.offered ? 160563u : kNoSplicing, Val(av.udwVBVInit));
    EXPECT_EQ(c.offered ? 160563u : kNoSplicing, Val(av.udwVBVLast));
    EXPECT_EQ(c.offered ? 1u : 0u, Val(av.isNoSequenceEndCode));
  }
}

TEST_F(AdvancedVideoDialogModelTest, EntryPointsAreHiddenAndOffWhileTheTimeCodeIsNotFixed) {
  m_dialog.avParam.entryPoint.isEntryPointList = 1;
  m_dialog.avParam.entryPoint.wNumTotalEntryCnt = 1;
  m_dialog.avParam.entryPoint.tcEntry[0] = Tc(0, 0, 10, 0);
  for (const uint16_t tcMode : {kQvUiTcNonDrop, kQvUiTcDrop, kQvUiTcPal, kQvUiTcNotFixed}) {
    SCOPED_TRACE(tcMode);
    m_dialog.context.tcMode = tcMode;
    // Set again in each pass so that a flag cleared by an earlier OK cannot decide this one.
    m_dialog.avParam.entryPoint.isEntryPointList = 1;
    Open();
    const bool shown = tcMode != kQvUiTcNotFixed;
    for (const int id : {Model::kIdEntryFrame, Model::kIdEntryPoints, Model::kIdEdit}) {
      EXPECT_EQ(shown, Control(id).visible) << id;
    }
    EXPECT_EQ(shown, Control(Model::kIdEntryPoints).checked);
    // Queued only when Edit can open the dialog; in the hidden pass the result would be left over,
    // as nothing would use it.
    if (shown) m_nested.NextEntryPoints(DialogResult::kCancel);
    m_model->OnCommand(Model::kIdEdit);  // nothing opens while hidden
    m_model->OnOk();
    EXPECT_EQ(shown ? 1u : 0u, Val(m_dialog.avParam.entryPoint.isEntryPointList));
    // Only the list flag is cleared while the entry points are hidden; the entry count stays at 1.
    EXPECT_EQ(1, Val(m_dialog.avParam.entryPoint.wNumTotalEntryCnt));
  }
  // One opening for each of the three fixed modes and none for the hidden one.
  EXPECT_EQ(3u, m_nested.openedEntryPoints.size());
}

TEST_F(AdvancedVideoDialogModelTest, EntryPointsAndSceneChangeDetectionExcludeEachOther) {
  Open();
  EXPECT_TRUE(Control(Model::kIdEntryPoints).enabled);
  EXPECT_TRUE(Control(Model::kIdSceneChange).enabled);
  // The checked box disables its rival but stays enabled itself, or the user could never uncheck
  // it and get the other back.
  m_model->UserSetCheck(Model::kIdEntryPoints, true);
  EXPECT_FALSE(Control(Model::kIdSceneChange).enabled);
  EXPECT_TRUE(Control(Model::kIdEntryPoints).enabled);
  m_model->UserSetCheck(Model::kIdEntryPoints, false);
  EXPECT_TRUE(Control(Model::kIdSceneChange).enabled);
  m_model->UserSetCheck(Model::kIdSceneChange, true);
  EXPECT_FALSE(Control(Model::kIdEntryPoints).enabled);
  EXPECT_TRUE(Control(Model::kIdSceneChange).enabled);

  // As the record opens them.
  m_dialog.avParam.entryPoint.isEntryPointList = 1;
  Open();
  EXPECT_FALSE(Control(Model::kIdSceneChange).enabled);
  m_dialog.avParam.entryPoint.isEntryPointList = 0;
  m_dialog.avParam.isSceneChangeDetect = 1;
  Open();
  EXPECT_FALSE(Control(Model::kIdEntryPoints).enabled);
  // Scene change detection blocks the entry points only; the filter choice is locked by the
  // adaptive preference, not by this box.
  EXPECT_TRUE(Control(Model::kIdSoftness).enabled);
}

TEST_F(AdvancedVideoDialogModelTest, TheAdaptivePreferenceFixesFilterEntryPointsAndSceneChange) {
  // Preference 4 is the adaptive one: the three controls are locked but still show their values,
  // here filter item 4 and a checked scene change box.
  m_dialog.avParam.fuwPreference = 4;
  m_dialog.avParam.fuwHorFilterMode = 4;
  m_dialog.avParam.isSceneChangeDetect = 1;
  Open();
  for (const int id : {Model::kIdSoftness, Model::kIdEntryPoints, Model::kIdSceneChange}) {
    EXPECT_FALSE(Control(id).enabled) << id;
  }
  EXPECT_EQ(std::vector<int>{4}, Selection(Model::kIdSoftness));
  EXPECT_TRUE(Control(Model::kIdSceneChange).checked);
  // Unchecking the other one does not free them.
  m_model->UserSetCheck(Model::kIdEntryPoints, false);
  EXPECT_FALSE(Control(Model::kIdSceneChange).enabled);
}

TEST_F(AdvancedVideoDialogModelTest, DefaultSetsEveryControl) {
  struct Case {
    const char* name;
    uint16_t preference;
    // When set, Generate is checked and locked, so Default may not clear it; with 0, Default turns
    // it off.
    uint32_t fixedGeneration;  // isCtrlGtcCheck
    int softness;
    bool sceneChange;
    bool generate;
  };
  const Case kCases[] = {
      {"preference 0", 0, 0, 0, false, false},
      {"generation fixed on", 2, 1, 0, false, true},
      {"adaptive preference", 4, 0, 4, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Nearly every field below starts away from its default, so a control that Default forgets
    // keeps a wrong value and fails. The fields are written in each pass because the OK at its end
    // stores the defaults.
    SqvUiAvParam& av = m_dialog.avParam;
    av.fuwPreference = c.preference;
    av.isCtrlGtcCheck = c.fixedGeneration;
    av.isOutTcGenerate = 1;
    av.fuwOutTcMode = 1;
    av.fuwHorFilterMode = 2;
    av.fuwNTSCStartLine = 2;
    av.isClipping = av.isClosedGOP = 1;
    av.isSceneChangeDetect = 0;
    av.isSplicingMode = 1;
    av.fuwStreamAttribute = 2;
    av.udwVBVInit = 160563;
    av.udwVBVLast = 0xFFFFFFFF;
    av.fuwAspectRatio = 1;
    av.entryPoint.isEntryPointList = c.preference == 4 ? 0 : 1;
    av.entryPoint.wNumTotalEntryCnt = 2;
    av.tcOutInit = Tc(2, 30, 0, 0);
    Open().OnCommand(Model::kIdDefault);
    EXPECT_EQ(c.generate, Control(Model::kIdGenerate).checked);
    EXPECT_EQ(c.fixedGeneration == 0, Control(Model::kIdGenerate).enabled);
    EXPECT_EQ(std::vector<int>{0}, Selection(Model::kIdTcFormat));
    // Default depends on the preference: filter 2 in the record becomes 0, but 4 under the
    // adaptive preference, which also turns scene change detection on from 0.
    EXPECT_EQ(std::vector<int>{c.softness}, Selection(Model::kIdSoftness));
    EXPECT_EQ(std::vector<int>{1}, Selection(Model::kIdStartLine));
    EXPECT_FALSE(Control(Model::kIdClipping).checked);
    EXPECT_FALSE(Control(Model::kIdClosedGop).checked);
    EXPECT_FALSE(Control(Model::kIdSplicing).checked);
    EXPECT_TRUE(Control(Model::kIdBeginning).checked);
    EXPECT_FALSE(Control(Model::kIdEnd).checked);
    EXPECT_TRUE(Control(Model::kIdAspect4x3).checked);
    EXPECT_FALSE(Control(Model::kIdAspect16x9).checked);
    EXPECT_FALSE(Control(Model::kIdEntryPoints).checked);
    EXPECT_EQ(c.sceneChange, Control(Model::kIdSceneChange).checked);
    const bool adaptive = c.preference == 4;
    EXPECT_EQ(!adaptive, Control(Model::kIdSoftness).enabled);
    EXPECT_EQ(!adaptive, Control(Model::kIdEntryPoints).enabled);
    EXPECT_EQ(!adaptive, Control(Model::kIdSceneChange).enabled);
    EXPECT_EQ("01:00:00:00", m_model->StartTimeCode().Text());
    // Checks the same defaults again in the record, since Default itself only changes the model.
    m_model->OnOk();
    EXPECT_EQ(c.generate ? 1u : 0u, Val(av.isOutTcGenerate));
    EXPECT_EQ(0, Val(av.fuwOutTcMode));
    EXPECT_EQ(c.softness, Val(av.fuwHorFilterMode));
    EXPECT_EQ(1, Val(av.fuwNTSCStartLine));
    EXPECT_EQ(0u, Val(av.isClipping));
    EXPECT_EQ(0u, Val(av.isClosedGOP));
    EXPECT_EQ(0u, Val(av.isSplicingMode));
    EXPECT_EQ(0, Val(av.fuwStreamAttribute));
    EXPECT_EQ(kNoSplicing, Val(av.udwVBVInit));
    EXPECT_EQ(kNoSplicing, Val(av.udwVBVLast));
    EXPECT_EQ(0u, Val(av.isNoSequenceEndCode));
    EXPECT_EQ(0, Val(av.fuwAspectRatio));
    EXPECT_EQ(0u, Val(av.entryPoint.isEntryPointList));
    // Default empties the list as well as clearing its check box: the count of 2 goes to 0.
    EXPECT_EQ(0, Val(av.entryPoint.wNumTotalEntryCnt));
    EXPECT_EQ(c.sceneChange ? 1u : 0u, Val(av.isSceneChangeDetect));
    EXPECT_TRUE(Same(Tc(1, 0, 0, 0), av.tcOutInit));
  }
}

TEST_F(AdvancedVideoDialogModelTest, OkChecksTheStartTimeCode) {
  struct Case {
    const char* name;
    uint16_t tcMode;
    uint16_t format;  // fuwOutTcMode of the record
    SqvTimeCode start;
    // A refusal uses caption 7135 when the source time code is not fixed and 6002 otherwise; the
    // message number is 8085 in both cases.
    uint32_t caption;  // 0: accepted
  };
  // Frames run to 29 in NTSC and to 24 in PAL. Drop frame skips frames 0 and 1 in the first second
  // of each minute not divisible by ten, so 00:11:00:01 is refused while 00:11:00:02, 00:11:01:00
  // and 00:10:00:00 pass. The chosen format sets the rule, even drop on a non-drop source. On a
  // PAL source the format word 0 does not help: frame 25, valid in NTSC, is still refused.
  const Case kCases[] = {
      {"non-drop 29", kQvUiTcNonDrop, 0, Tc(0, 11, 0, 29), 0},
      {"non-drop frame 0 of minute 11", kQvUiTcNonDrop, 0, Tc(0, 11, 0, 0), 0},
      {"non-drop 30", kQvUiTcNonDrop, 0, Tc(0, 0, 0, 30), 6002},
      {"drop 00:10:00:00", kQvUiTcDrop, 1, Tc(0, 10, 0, 0), 0},
      {"drop 00:11:00:01", kQvUiTcDrop, 1, Tc(0, 11, 0, 1), 6002},
      {"drop 00:11:00:00", kQvUiTcDrop, 1, Tc(0, 11, 0, 0), 6002},
      {"drop 00:11:00:02", kQvUiTcDrop, 1, Tc(0, 11, 0, 2), 0},
      {"drop 00:11:01:00", kQvUiTcDrop, 1, Tc(0, 11, 1, 0), 0},
      {"drop 30", kQvUiTcNonDrop, 1, Tc(0, 10, 0, 30), 6002},
      {"drop format on a non-drop source", kQvUiTcNonDrop, 1, Tc(1, 1, 0, 0), 6002},
      {"PAL 24", kQvUiTcPal, 2, Tc(0, 0, 0, 24), 0},
      {"PAL frame 25", kQvUiTcPal, 2, Tc(0, 0, 0, 25), 6002},
      {"PAL frame 25, format word 0", kQvUiTcPal, 0, Tc(0, 0, 0, 25), 6002},
      {"not fixed, drop 00:11:00:01", kQvUiTcNotFixed, 1, Tc(0, 11, 0, 1), 7135},
      {"not fixed, non-drop 00:11:00:01", kQvUiTcNotFixed, 0, Tc(0, 11, 0, 1), 0},
      {"not fixed, PAL frame 25", kQvUiTcNotFixed, 2, Tc(0, 0, 0, 25), 7135},
      {"hour 24", kQvUiTcNonDrop, 0, Tc(24, 0, 0, 0), 6002},
      {"minute 60", kQvUiTcPal, 2, Tc(0, 60, 0, 0), 6002},
      {"last of a day", kQvUiTcNonDrop, 0, Tc(23, 59, 59, 29), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The messages outlive the model, so a box from the pass before would otherwise be counted
    // here.
    m_ui.messages.Clear();
    m_dialog.context.tcMode = c.tcMode;
    m_dialog.avParam.fuwOutTcMode = c.format;
    m_dialog.avParam.tcOutInit = c.start;
    // Serves as a probe for storing: the record has 0 and the user checks the box, so it ends at 1
    // after an accepted OK and remains 0 after a refused one.
    m_dialog.avParam.isClosedGOP = 0;
    Open().UserSetCheck(Model::kIdClosedGop, true);
    m_model->OnOk();
    if (c.caption == 0) {
      EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
      EXPECT_TRUE(m_ui.messages.Numbers().empty());
      EXPECT_EQ(1u, Val(m_dialog.avParam.isClosedGOP));
    } else {
      // Refused: the dialog stays open and nothing is stored.
      EXPECT_FALSE(m_model->Result().has_value());
      ASSERT_EQ(std::vector<uint32_t>{8085}, m_ui.messages.Numbers());
      EXPECT_EQ(c.caption, m_ui.messages.Boxes()[0].request.captionNumber);
      EXPECT_EQ("Invalid time-code found for generate start time-code.", m_ui.messages.Boxes()[0].request.text);
      EXPECT_EQ(0u, Val(m_dialog.avParam.isClosedGOP));
    }
    // Holds in both outcomes: an accepted time code is stored without being adjusted, and a
    // refused one is not replaced.
    EXPECT_TRUE(Same(c.start, m_dialog.avParam.tcOutInit));
  }
}

TEST_F(AdvancedVideoDialogModelTest, ARefusedTimeCodeCanBeMendedBeforeTheNextOk) {
  m_dialog.context.tcMode = kQvUiTcNotFixed;
  m_dialog.avParam.fuwOutTcMode = 0;
  // Valid as non-drop, the format it opens with, so the refusal below comes from the change of
  // format alone.
  m_dialog.avParam.tcOutInit = Tc(0, 11, 0, 0);
  Open();
  // Drop frame makes the start time code one that does not exist.
  m_model->UserSetSelection(Model::kIdTcFormat, {1});
  m_model->OnOk();
  EXPECT_FALSE(m_model->Result().has_value());
  EXPECT_EQ(std::vector<uint32_t>{8085}, m_ui.messages.Numbers());
  // Position 10, counted from 0, is the last digit of the eleven characters in "00:11:00:00";
  // typing 2 there gives the first frame that exists in that minute with drop frame.
  m_model->StartTimeCode().Click(10);
  EXPECT_TRUE(m_model->StartTimeCode().Type('2'));
  EXPECT_EQ("00:11:00:02", m_model->StartTimeCode().Text());
  // The same model is used again: a refused OK must leave it open with its edits, so the drop
  // format chosen earlier is stored along with the mended time code.
  m_model->OnOk();
  EXPECT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_TRUE(Same(Tc(0, 11, 0, 2), m_dialog.avParam.tcOutInit));
  EXPECT_EQ(1, Val(m_dialog.avParam.fuwOutTcMode));
}

TEST_F(AdvancedVideoDialogModelTest, SetAsksSetTimeCodeForTheGenerationStart) {
  struct Case {
    const char* name;
    uint16_t tcMode;
    int formatItem;
    // The format word handed to the nested dialog. It follows the format chosen in the list, not
    // the source, so drop chosen on a non-drop source passes 1, and the sole PAL item at position
    // 0 passes 2.
    uint16_t promptMode;
  };
  const Case kCases[] = {
      {"non-drop", kQvUiTcNonDrop, 0, 0},
      {"drop chosen on a non-drop source", kQvUiTcNonDrop, 1, 1},
      {"PAL", kQvUiTcPal, 0, 2},
      {"not fixed, PAL chosen", kQvUiTcNotFixed, 2, 2},
  };
  qv::settings::DeckCallbacks deck;
  m_dialog.context.deck = &deck;
  m_dialog.context.vtrControl = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The host keeps what earlier passes opened; clearing it makes entry 0 the dialog of this
    // pass.
    m_nested.openedTimeCodes.clear();
    m_dialog.context.tcMode = c.tcMode;
    Open().UserSetSelection(Model::kIdTcFormat, {c.formatItem});
    // Plays the user typing a time code. It must be queued before the command, which runs the
    // nested dialog to its end and takes over the time code on OK.
    m_nested.NextTimeCode(DialogResult::kOk, [](TimeCodeDialog& d) { d.timeCode = Tc(2, 10, 20, 12); });
    m_model->OnCommand(Model::kIdSetTimeCode);
    ASSERT_EQ(1u, m_nested.openedTimeCodes.size());
    const TimeCodeDialog& opened = m_nested.openedTimeCodes[0];
    EXPECT_EQ(3, opened.purpose);
    EXPECT_EQ(c.promptMode, opened.tcMode);
    EXPECT_EQ(1u, opened.vtrControl);
    EXPECT_EQ(&deck, opened.deck);
    EXPECT_EQ("02:10:20:12", m_model->StartTimeCode().Text());
    // The nested dialog does change its time code, but Cancel must discard it, so the field keeps
    // 02:10:20:12.
    m_nested.NextTimeCode(DialogResult::kCancel, [](TimeCodeDialog& d) { d.timeCode = Tc(3, 0, 0, 0); });
    m_model->OnCommand(Model::kIdSetTimeCode);
    EXPECT_EQ("02:10:20:12", m_model->StartTimeCode().Text());
  }
}

TEST_F(AdvancedVideoDialogModelTest, EditRunsSettingEntryPointsOnTheWorkingList) {
  qv::settings::DeckCallbacks deck;
  m_dialog.context.deck = &deck;
  m_dialog.context.vtrControl = 1;
  m_dialog.context.tcMode = kQvUiTcDrop;
  SqvUiAvParam& av = m_dialog.avParam;
  av.entryPoint.isEntryPointList = 1;
  av.entryPoint.wNumTotalEntryCnt = 2;
  av.entryPoint.tcEntry[0] = Tc(0, 0, 10, 0);
  av.entryPoint.tcEntry[1] = Tc(0, 0, 20, 0);
  // Must not reach the nested dialog: the count of 2 limits the list, not the contents of the
  // array.
  av.entryPoint.tcEntry[2] = Tc(9, 9, 9, 9);  // beyond the count
  Open();
  m_nested.NextEntryPoints(DialogResult::kOk, [](EntryPointDialog& d) { d.entries.push_back(Tc(0, 1, 30, 5)); });
  m_model->OnCommand(Model::kIdEdit);
  ASSERT_EQ(1u, m_nested.openedEntryPoints.size());
  const EntryPointDialog& opened = m_nested.openedEntryPoints[0];
  EXPECT_EQ(kQvUiTcDrop, opened.tcMode);
  EXPECT_EQ(1u, opened.vtrControl);
  // The dialog was recorded on opening, so it shows the two entries of the record and not the
  // third that the queued function adds.
  ASSERT_EQ(2u, opened.entries.size());
  EXPECT_TRUE(Same(Tc(0, 0, 20, 0), opened.entries[1]));
  ASSERT_EQ(3u, m_model->Entries().size());
  // Not stored before OK.
  EXPECT_EQ(2, Val(av.entryPoint.wNumTotalEntryCnt));

  // Emptying the list and then cancelling must leave the three working entries alone.
  m_nested.NextEntryPoints(DialogResult::kCancel, [](EntryPointDialog& d) { d.entries.clear(); });
  m_model->OnCommand(Model::kIdEdit);
  EXPECT_EQ(3u, m_model->Entries().size());
  m_model->OnOk();
  EXPECT_EQ(3, Val(av.entryPoint.wNumTotalEntryCnt));
  EXPECT_TRUE(Same(Tc(0, 0, 10, 0), av.entryPoint.tcEntry[0]));
  // The new entry takes the third place of the array, over the time code that lay beyond the old
  // count.
  EXPECT_TRUE(Same(Tc(0, 1, 30, 5), av.entryPoint.tcEntry[2]));
  EXPECT_EQ(1u, Val(av.entryPoint.isEntryPointList));

  // A Cancel of the whole dialog keeps the caller's list.
  Open();
  // Here the nested OK does empty the working list, but only the outer OK would carry that into
  // the record, so the count stays at 3 after OnCancel.
  m_nested.NextEntryPoints(DialogResult::kOk, [](EntryPointDialog& d) { d.entries.clear(); });
  m_model->OnCommand(Model::kIdEdit);
  EXPECT_TRUE(m_model->Entries().empty());
  m_model->OnCancel();
  EXPECT_EQ(3, Val(av.entryPoint.wNumTotalEntryCnt));
}

TEST_F(AdvancedVideoDialogModelTest, ControlsShowTheRecordAndOkStoresThemAlone) {
  SqvUiAvParam& av = m_dialog.avParam;
  // The filler makes writes outside the named fields visible, among them writes to the entry array
  // beyond a count of 0. Fields that the dialog reads then get proper values, so that each control
  // has something valid to show.
  std::memset(&av, 0x3C, sizeof(av));
  av.fuwPreference = 0;
  av.isCtrlGtcCheck = 0;
  av.isOutTcGenerate = 0;
  av.tcOutInit = Tc(1, 2, 3, 4);
  av.fuwOutTcMode = 0;
  av.fuwHorFilterMode = 3;
  av.fuwNTSCStartLine = 2;
  av.isClipping = 1;
  av.isClosedGOP = 0;
  av.isSplicingMode = 0;
  av.fuwStreamAttribute = 0;
  av.isNoSequenceEndCode = 0;
  av.isSceneChangeDetect = 0;
  av.isFadeinFadeoutDetect = 1;
  av.udwVBVInit = kNoSplicing;
  av.udwVBVLast = kNoSplicing;
  av.fuwAspectRatio = 0;
  av.entryPoint.isEntryPointList = 0;
  av.entryPoint.wNumTotalEntryCnt = 0;
  // Taken before Open, so the compare at the end covers the opening of the dialog as well as OK.
  const SqvUiAvParam before = av;
  m_dialog.context.live = true;
  Open();
  EXPECT_EQ("Advanced Video", m_model->Caption());
  EXPECT_EQ("01:02:03:04", m_model->StartTimeCode().Text());
  EXPECT_EQ((std::vector<std::string>{"Off", "Weak", "Medium", "Strong", "Adaptive"}),
            Control(Model::kIdSoftness).items);
  EXPECT_EQ(std::vector<int>{3}, Selection(Model::kIdSoftness));
  EXPECT_EQ((std::vector<std::string>{"21", "22", "23"}), Control(Model::kIdStartLine).items);
  EXPECT_EQ(std::vector<int>{2}, Selection(Model::kIdStartLine));
  EXPECT_TRUE(Control(Model::kIdStartLine).enabled);
  EXPECT_TRUE(Control(Model::kIdClipping).checked);
  EXPECT_TRUE(Control(Model::kIdFadeDetect).checked);
  // The box shows the record, here checked, but the user cannot change it.
  EXPECT_FALSE(Control(Model::kIdFadeDetect).enabled);
  EXPECT_TRUE(Control(Model::kIdGenerate).enabled);

  m_model->UserSetCheck(Model::kIdGenerate, true);
  // The start 01:02:03:04 stays valid in drop frame because its second is not 0, so the OK below
  // is not refused.
  m_model->UserSetSelection(Model::kIdTcFormat, {1});
  m_model->UserSetSelection(Model::kIdSoftness, {1});
  m_model->UserSetSelection(Model::kIdStartLine, {0});
  m_model->UserSetCheck(Model::kIdClipping, false);
  m_model->UserSetCheck(Model::kIdClosedGop, true);
  m_model->UserSetCheck(Model::kIdSceneChange, true);
  m_model->UserSetCheck(Model::kIdAspect16x9, true);
  m_model->OnOk();
  ASSERT_EQ(qv::ui::kEndOk, m_model->Result());
  EXPECT_EQ(1u, Val(av.isOutTcGenerate));
  EXPECT_EQ(1, Val(av.fuwOutTcMode));
  EXPECT_EQ(1, Val(av.fuwHorFilterMode));
  EXPECT_EQ(0, Val(av.fuwNTSCStartLine));
  EXPECT_EQ(0u, Val(av.isClipping));
  EXPECT_EQ(1u, Val(av.isClosedGOP));
  EXPECT_EQ(1u, Val(av.isSceneChangeDetect));
  EXPECT_EQ(1, Val(av.fuwAspectRatio));
  // Fade detection is never stored; nor is anything the dialog does not name.
  SqvUiAvParam rest = av;
  rest.isOutTcGenerate = before.isOutTcGenerate;
  rest.fuwOutTcMode = before.fuwOutTcMode;
  rest.fuwHorFilterMode = before.fuwHorFilterMode;
  rest.fuwNTSCStartLine = before.fuwNTSCStartLine;
  rest.isClipping = before.isClipping;
  rest.isClosedGOP = before.isClosedGOP;
  rest.isSceneChangeDetect = before.isSceneChangeDetect;
  rest.fuwAspectRatio = before.fuwAspectRatio;
  EXPECT_EQ(0, std::memcmp(&before, &rest, sizeof(rest)));
}

TEST_F(AdvancedVideoDialogModelTest, StartLineOnlyLiveInNtscAndGenerationFixedOn) {
  struct Case {
    bool live;
    uint16_t tcMode;
    bool enabled;
  };
  // Both conditions must hold: a live source and a fixed NTSC mode, drop or non-drop. PAL and a
  // time code that is not fixed disable the start line even when live.
  const Case kCases[] = {{true, kQvUiTcNonDrop, true},  {true, kQvUiTcDrop, true},    {true, kQvUiTcPal, false},
                         {true, kQvUiTcNotFixed, false}, {false, kQvUiTcNonDrop, false}, {false, kQvUiTcDrop, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.live << " " << c.tcMode);
    m_dialog.context.live = c.live;
    m_dialog.context.tcMode = c.tcMode;
    Open();
    EXPECT_EQ(c.enabled, Control(Model::kIdStartLine).enabled);
  }
  // The forced setting wins over the record: Generate opens checked and locked although the record
  // has 0, and OK then stores 1.
  m_dialog.avParam.isCtrlGtcCheck = 1;
  m_dialog.avParam.isOutTcGenerate = 0;
  Open();
  EXPECT_TRUE(Control(Model::kIdGenerate).checked);
  EXPECT_FALSE(Control(Model::kIdGenerate).enabled);
  m_model->OnOk();
  EXPECT_EQ(1u, Val(m_dialog.avParam.isOutTcGenerate));
}

}  // namespace
