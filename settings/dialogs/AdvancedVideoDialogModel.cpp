/*
 * Moves the video settings between avParam and the dialog's controls. OnInitDialog loads the
 * controls, the start time code, the VBV values and the entry-point list; commands then change
 * only this working state, and OnOk checks the start time code before writing it back, so leaving
 * without OK changes nothing in avParam. The time-code mode of the context drives much of the
 * behaviour: it selects the format list, decides whether entry points are shown and takes part in
 * the splicing rule. Splicing values are recomputed when a splicing control changes, and
 * EnableExclusive must follow changes to the check boxes it reads.
 */
#include "settings/dialogs/AdvancedVideoDialogModel.h"

#include <algorithm>

#include "settings/dialogs/DialogMessages.h"
#include "settings/timecode/CTimeCode.h"

namespace qv::settings {
namespace {

using ui::MessageIcon;

/// Message-box captions of the time-code check: the plug-ins' parameters when the time code is not fixed, else the
/// format caption.
constexpr uint32_t kCaptionParameters = 7135;
constexpr uint32_t kInvalidStartTimeCode = 8085;

// A value of avParam's fuwPreference. kFilterAdaptive below has the same number but is an item
// index in the softness list, so the two are not interchangeable.
constexpr uint16_t kAdaptivePreference = 4;
constexpr int kFilterOff = 0;
constexpr int kFilterAdaptive = 4;
constexpr int kStartLine22 = 1;
constexpr uint16_t kTimeCodePurposeGenerate = 3;
constexpr const char* kDefaultStartTimeCode = "01:00:00:00";

/// What each splicing position sets: the initial and final VBV occupancy and whether the sequence end code is
/// left out.
struct SplicePosition {
  uint32_t vbvInit;
  uint32_t vbvLast;
  uint32_t noSequenceEndCode;
};
// Indexed by Position(), so the rows must stay in the order of the radio buttons and of the stored
// fuwStreamAttribute values 0 to 2. The occupancies meet at the joins: the beginning finishes at
// 160563, where the middle starts and finishes and where the end starts.
constexpr SplicePosition kSplicePositions[] = {
    {183500, 160563, 1},      // beginning
    {160563, 160563, 1},      // middle
    {160563, 0xFFFFFFFF, 0},  // end
};

}  // namespace

// The non-drop mode given to the start time code holds only until OnInitDialog sets the chosen
// format.
AdvancedVideoDialogModel::AdvancedVideoDialogModel(SettingsDialog& dialog, ui::UiServices services,
                                                   DialogHost& nested)
    : m_dialog(&dialog),
      m_messages(services.messages, SettingsMessageLookup()),
      m_nested(&nested),
      m_start(kQvUiTcNonDrop, timecode::TimeCodeEditOptions::Settings()) {}

bool AdvancedVideoDialogModel::AdaptivePreference() const {
  return m_dialog->avParam.fuwPreference == kAdaptivePreference;
}

bool AdvancedVideoDialogModel::EntryPointsShown() const { return m_dialog->context.tcMode != kQvUiTcNotFixed; }

uint16_t AdvancedVideoDialogModel::FormatOfItem(int item) const {
  // PAL lists its one format alone.
  if (m_dialog->context.tcMode == kQvUiTcPal) return kQvUiTcPal;
  // Outside PAL mode the item index is itself the format value, so the lists in OnInitDialog must
  // keep the order of the kQvUiTc constants.
  return static_cast<uint16_t>(item);
}

// The inverse of FormatOfItem, with -1 for a format the current list does not offer. For example,
// a stored PAL format in an NTSC mode gives -1, which OnInitDialog turns into item 0, and OK then
// stores non-drop.
int AdvancedVideoDialogModel::ItemOfFormat(uint16_t format) const {
  switch (m_dialog->context.tcMode) {
    case kQvUiTcPal:
      return 0;
    case kQvUiTcNonDrop:
    case kQvUiTcDrop:
      return format <= kQvUiTcDrop ? format : -1;
    default:
      return format <= kQvUiTcPal ? format : -1;
  }
}

uint16_t AdvancedVideoDialogModel::ChosenFormat() const {
  const int item = Selected(kIdTcFormat);
  if (item < 0) return m_dialog->context.tcMode == kQvUiTcPal ? kQvUiTcPal : kQvUiTcNonDrop;
  return FormatOfItem(item);
}

// Beginning is the fallback when neither of the other two is checked, so the result stays within 0
// to 2 and can index kSplicePositions.
uint16_t AdvancedVideoDialogModel::Position() const {
  if (Control(kIdMiddle).checked) return 1;
  if (Control(kIdEnd).checked) return 2;
  return 0;
}

void AdvancedVideoDialogModel::OnInitDialog() {
  const SqvUiAvParam& av = m_dialog->avParam;
  const SettingContext& context = m_dialog->context;
  if (const auto caption = DialogCaption(DialogId::kAdvancedVideo, m_dialog->request)) SetCaption(*caption);

  // When isCtrlGtcCheck is 1, generation is forced on and locked. A stored isOutTcGenerate of 0
  // then shows as checked, and OK writes it back as 1.
  const bool fixedGeneration = av.isCtrlGtcCheck == 1;
  SetCheck(kIdGenerate, fixedGeneration || av.isOutTcGenerate != 0);
  Enable(kIdGenerate, !fixedGeneration);
  switch (context.tcMode) {
    case kQvUiTcNonDrop:
    case kQvUiTcDrop:
      SetItems(kIdTcFormat, {"NTSC Non-Drop Time-Code", "NTSC Drop Time-Code"});
      break;
    case kQvUiTcPal:
      SetItems(kIdTcFormat, {"PAL"});
      break;
    default:
      SetItems(kIdTcFormat, {"NTSC Non-Drop Time-Code", "NTSC Drop Time-Code", "PAL"});
      break;
  }
  // A stored format the list lacks shows the list's first.
  SetSelection(kIdTcFormat, {std::max(ItemOfFormat(av.fuwOutTcMode), 0)});
  // ChosenFormat reads the combo, so the format list must be filled and selected before this
  // point.
  m_start.SetMode(ChosenFormat());
  m_start.SetText(CTimeCode::Format(av.tcOutInit));

  SetItems(kIdSoftness, {"Off", "Weak", "Medium", "Strong", "Adaptive"});
  SetSelection(kIdSoftness, {av.fuwHorFilterMode});
  SetItems(kIdStartLine, {"21", "22", "23"});
  SetSelection(kIdStartLine, {av.fuwNTSCStartLine});
  // The start line can be changed only for a live source in one of the two NTSC modes. A mode that
  // is not fixed leaves it disabled too.
  Enable(kIdStartLine, context.live && (context.tcMode == kQvUiTcNonDrop || context.tcMode == kQvUiTcDrop));
  SetCheck(kIdClipping, av.isClipping != 0);
  SetCheck(kIdClosedGop, av.isClosedGOP != 0);
  SetCheck(kIdSceneChange, av.isSceneChangeDetect != 0);
  SetCheck(kIdFadeDetect, av.isFadeinFadeoutDetect != 0);
  // Shown for information only: the box cannot be changed, and OnOk does not write its field, so
  // the stored value is kept.
  Enable(kIdFadeDetect, false);
  // A stored value other than 1 counts as 4:3, and OK writes it back as 0.
  SetCheck(kIdAspect4x3, av.fuwAspectRatio != 1);
  SetCheck(kIdAspect16x9, av.fuwAspectRatio == 1);

  // The stored values are taken as they are, not looked up from the position. Opening the dialog
  // and pressing OK therefore keeps VBV values that differ from the table, unless splicing is not
  // allowed or a splicing control is used.
  m_vbvInit = av.udwVBVInit;
  m_vbvLast = av.udwVBVLast;
  m_noSequenceEndCode = av.isNoSequenceEndCode;
  // An out-of-range position falls back to 0. The sum below relies on the three ids being
  // consecutive: position 2 gives 1166 + 2 = 1168, which is kIdEnd.
  const uint16_t position = av.fuwStreamAttribute <= 2 ? av.fuwStreamAttribute : 0;
  CheckRadio({kIdBeginning, kIdMiddle, kIdEnd}, kIdBeginning + position);
  SetCheck(kIdSplicing, av.isSplicingMode != 0);
  // VOB, program and transport streams cannot be spliced; nor can what the caller says not to, unless the time
  // code is not fixed (the plug-ins, which decide at OK of their main dialog).
  const uint16_t kind = context.outputKind;
  // The output kind outranks the request. A VOB output refuses splicing even with
  // isSplicingAllowed set, while another kind with the flag clear still allows it when the time
  // code is not fixed.
  m_splicingAllowed = kind != kQvUiOutputVob && kind != kQvUiOutputPs && kind != kQvUiOutputTs &&
                      (m_dialog->request.isSplicingAllowed != 0 || context.tcMode == kQvUiTcNotFixed);
  // Clearing the box alone would leave the stored splicing values in the members, and OK would
  // write them, so ApplySplicing replaces them with the no-splicing ones.
  if (!m_splicingAllowed) {
    SetCheck(kIdSplicing, false);
    ApplySplicing();
  }
  for (const int id : {kIdSplicing, kIdBeginning, kIdMiddle, kIdEnd}) Enable(id, m_splicingAllowed);

  // The stored count is capped at the array size, so a larger count cannot read past tcEntry.
  const size_t count = std::min<size_t>(av.entryPoint.wNumTotalEntryCnt, std::size(av.entryPoint.tcEntry));
  m_entries.assign(av.entryPoint.tcEntry, av.entryPoint.tcEntry + count);
  SetCheck(kIdEntryPoints, EntryPointsShown() && av.entryPoint.isEntryPointList != 0);
  for (const int id : {kIdEntryFrame, kIdEntryPoints, kIdEdit}) Show(id, EntryPointsShown());
  EnableExclusive();
}

// Only enables and disables; it does not change a check mark. With scene change checked, the
// entry-point box is greyed while scene change itself stays usable, so unchecking it frees both.
// The adaptive preference greys both and the softness list as well.
void AdvancedVideoDialogModel::EnableExclusive() {
  const bool adaptive = AdaptivePreference();
  Enable(kIdSoftness, !adaptive);
  Enable(kIdEntryPoints, !adaptive && !Control(kIdSceneChange).checked);
  Enable(kIdSceneChange, !adaptive && !Control(kIdEntryPoints).checked);
}

void AdvancedVideoDialogModel::ApplySplicing() {
  if (Control(kIdSplicing).checked) {
    const SplicePosition& position = kSplicePositions[Position()];
    m_vbvInit = position.vbvInit;
    m_vbvLast = position.vbvLast;
    m_noSequenceEndCode = position.noSequenceEndCode;
  } else {
    m_vbvInit = kNoSplicingVbv;
    m_vbvLast = kNoSplicingVbv;
    m_noSequenceEndCode = 0;
  }
}

void AdvancedVideoDialogModel::ChoosePosition(uint16_t position) {
  CheckRadio({kIdBeginning, kIdMiddle, kIdEnd}, kIdBeginning + position);
  // A position chosen while splicing is off only waits for splicing: the values stay the no-splicing ones.
  ApplySplicing();
}

void AdvancedVideoDialogModel::OnCommand(int id) {
  switch (id) {
    case kIdSplicing:
      ApplySplicing();
      break;
    case kIdBeginning:
      ChoosePosition(0);
      break;
    case kIdMiddle:
      ChoosePosition(1);
      break;
    case kIdEnd:
      ChoosePosition(2);
      break;
    case kIdAspect4x3:
    case kIdAspect16x9:
      CheckRadio({kIdAspect4x3, kIdAspect16x9}, id);
      break;
    case kIdSceneChange:
    case kIdEntryPoints:
      EnableExclusive();
      break;
    case kIdSetTimeCode:
      SetTimeCode();
      break;
    case kIdEdit:
      EditEntryPoints();
      break;
    case kIdDefault:
      Defaults();
      break;
    default:
      break;
  }
}

void AdvancedVideoDialogModel::OnSelectionChanged(int id) {
  // The start time code is typed and checked in the chosen format.
  if (id == kIdTcFormat) m_start.SetMode(ChosenFormat());
}

void AdvancedVideoDialogModel::SetTimeCode() {
  TimeCodeDialog prompt;
  prompt.purpose = kTimeCodePurposeGenerate;
  prompt.tcMode = ChosenFormat();
  prompt.vtrControl = m_dialog->context.vtrControl;
  prompt.deck = m_dialog->context.deck;
  // The prompt starts from the chosen format, but only its time code is taken back. Cancelling
  // leaves the text as it was.
  if (m_nested->RunTimeCode(prompt) == DialogResult::kOk) m_start.SetText(CTimeCode::Format(prompt.timeCode));
}

void AdvancedVideoDialogModel::EditEntryPoints() {
  // Hidden while the time code is not fixed: a list needs a time-code mode.
  if (!EntryPointsShown()) return;
  EntryPointDialog list;
  list.tcMode = m_dialog->context.tcMode;
  list.vtrControl = m_dialog->context.vtrControl;
  if (m_dialog->context.deck) list.deck = *m_dialog->context.deck;
  // The nested dialog gets a copy, so edits that are cancelled there do not touch m_entries.
  list.entries = m_entries;
  if (m_nested->RunEntryPoints(list) != DialogResult::kOk) return;
  m_entries = std::move(list.entries);
  // The list is cut to what avParam's fixed array can hold. OnOk copies m_entries without a check
  // of its own and depends on this limit and on the one in OnInitDialog.
  if (m_entries.size() > std::size(m_dialog->avParam.entryPoint.tcEntry)) {
    m_entries.resize(std::size(m_dialog->avParam.entryPoint.tcEntry));
  }
}

void AdvancedVideoDialogModel::Defaults() {
  const bool fixedGeneration = m_dialog->avParam.isCtrlGtcCheck == 1;
  SetCheck(kIdGenerate, fixedGeneration);
  Enable(kIdGenerate, !fixedGeneration);
  // Item 0 is non-drop in the NTSC and not-fixed lists, and PAL in the PAL list.
  SetSelection(kIdTcFormat, {0});
  m_start.SetMode(ChosenFormat());
  SetSelection(kIdSoftness, {kFilterOff});
  SetSelection(kIdStartLine, {kStartLine22});
  SetCheck(kIdClipping, false);
  SetCheck(kIdClosedGop, false);
  // Must come before ChoosePosition, which applies the VBV values for the current state of this
  // box. In the other order the beginning's 183500 and 160563 would remain although splicing is
  // off.
  SetCheck(kIdSplicing, false);
  ChoosePosition(0);
  SetCheck(kIdAspect4x3, true);
  SetCheck(kIdAspect16x9, false);
  SetCheck(kIdEntryPoints, false);
  m_entries.clear();
  SetCheck(kIdSceneChange, false);
  m_start.SetText(kDefaultStartTimeCode);
  // Overrides the plain defaults set above. EnableExclusive then locks these controls, so the user
  // could not set them by hand.
  if (AdaptivePreference()) {
    SetSelection(kIdSoftness, {kFilterAdaptive});
    SetCheck(kIdSceneChange, true);
  }
  EnableExclusive();
}

bool AdvancedVideoDialogModel::StartTimeCodeValid() {
  // Checked in the chosen format; a PAL format chosen while the time code is not fixed is checked as PAL too.
  const uint16_t format = ChosenFormat();
  const CTimeCode rules(format);
  SqvTimeCode tc{};
  // Check runs only on a time code that Parse has accepted, so text that cannot be read fails
  // before tc is used.
  return rules.Parse(m_start.Text().c_str(), &tc) == 1 && rules.Check(tc) == CTimeCode::kValid;
}

// Validation comes before the first write. On a bad start time code the dialog stays open and
// avParam is left wholly untouched.
void AdvancedVideoDialogModel::OnOk() {
  const SettingContext& context = m_dialog->context;
  if (!StartTimeCodeValid()) {
    const uint32_t caption = context.tcMode == kQvUiTcNotFixed ? kCaptionParameters : kCaptionFormat;
    (void)m_messages.Show(kInvalidStartTimeCode, caption, MessageIcon::kWarning);
    return;
  }
  SqvUiAvParam& av = m_dialog->avParam;
  av.isOutTcGenerate = Control(kIdGenerate).checked ? 1 : 0;
  const uint16_t format = ChosenFormat();
  (void)CTimeCode(format).Parse(m_start.Text().c_str(), &av.tcOutInit);
  if (Selected(kIdTcFormat) >= 0) av.fuwOutTcMode = format;
  // A combo that opened on a value outside its list selects nothing; the field then keeps what it held.
  if (const int softness = Selected(kIdSoftness); softness >= 0) av.fuwHorFilterMode = static_cast<uint16_t>(softness);
  if (const int line = Selected(kIdStartLine); line >= 0) av.fuwNTSCStartLine = static_cast<uint16_t>(line);
  av.isClipping = Control(kIdClipping).checked ? 1 : 0;
  av.isClosedGOP = Control(kIdClosedGop).checked ? 1 : 0;
  av.isSceneChangeDetect = Control(kIdSceneChange).checked ? 1 : 0;
  av.isSplicingMode = Control(kIdSplicing).checked ? 1 : 0;
  av.fuwStreamAttribute = Position();
  av.udwVBVInit = m_vbvInit;
  av.udwVBVLast = m_vbvLast;
  av.isNoSequenceEndCode = m_noSequenceEndCode;
  av.fuwAspectRatio = Control(kIdAspect16x9).checked ? 1 : 0;
  // Hidden entry points are stored as switched off, but the working entries and their count are
  // still written below.
  av.entryPoint.isEntryPointList = EntryPointsShown() && Control(kIdEntryPoints).checked ? 1 : 0;
  av.entryPoint.wNumTotalEntryCnt = static_cast<uint16_t>(m_entries.size());
  std::copy(m_entries.begin(), m_entries.end(), av.entryPoint.tcEntry);
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
