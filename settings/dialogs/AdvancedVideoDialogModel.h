#pragma once
// Advanced Video (page 8, and the main dialog's Advanced...): time-code generation with its format and start time
// code, softness filter, NTSC start line, clipping, closed GOP, scene change detection, splicing with its VBV
// values, aspect ratio and the entry-point list, as avParam keeps them. Set... asks Set Time-Code for the start
// time code and Edit runs Setting Entry Points on the list, both on the nested host. The model of the dialog;
// AdvancedVideoDialogView shows it.

#include <cstdint>
#include <vector>

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"
#include "settings/timecode/TimeCodeEditModel.h"

namespace qv::settings {

class AdvancedVideoDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdDefault = 1117,
    kIdSpin = 1118,
    kIdGenerate = 1151,
    kIdTcFormat = 1154,
    kIdSetTimeCode = 1156,
    kIdSoftness = 1157,
    kIdStartLine = 1158,
    kIdClipping = 1161,
    kIdClosedGop = 1162,
    kIdSceneChange = 1163,
    kIdFadeDetect = 1164,
    kIdSplicing = 1165,
    kIdBeginning = 1166,
    kIdMiddle = 1167,
    kIdEnd = 1168,
    kIdEdit = 1169,
    kIdEntryPoints = 1222,
    kIdAspect4x3 = 1223,
    kIdAspect16x9 = 1224,
    kIdStartTimeCode = 1225,
    // The frame of the entry-point controls.
    kIdEntryFrame = 1901,
  };

  /// VBV occupancies that mean "no splicing", with the top bit set.
  static constexpr uint32_t kNoSplicingVbv = 0x8002CCCC;

  /// `dialog` is borrowed: its avParam is the working copy, written only by OK; the request's isSplicingAllowed
  /// and the context's output kind, time-code mode, VTR control flag, live flag and deck are read. Set
  /// Time-Code and Setting Entry Points run on `nested`, which is borrowed.
  AdvancedVideoDialogModel(SettingsDialog& dialog, ui::UiServices services, DialogHost& nested);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnOk() override;

  /// The start time code's edit control.
  [[nodiscard]] timecode::TimeCodeEditModel& StartTimeCode() { return m_start; }
  /// The working VBV values and end-code flag that the splicing controls set.
  [[nodiscard]] uint32_t VbvInit() const { return m_vbvInit; }
  [[nodiscard]] uint32_t VbvLast() const { return m_vbvLast; }
  [[nodiscard]] uint32_t NoSequenceEndCode() const { return m_noSequenceEndCode; }
  /// The working entry-point list.
  [[nodiscard]] const std::vector<SqvTimeCode>& Entries() const { return m_entries; }

 private:
  [[nodiscard]] bool AdaptivePreference() const;
  [[nodiscard]] bool EntryPointsShown() const;
  /// fuwOutTcMode of the chosen format item.
  [[nodiscard]] uint16_t FormatOfItem(int item) const;
  [[nodiscard]] int ItemOfFormat(uint16_t format) const;
  /// The chosen format, or the time-code mode the start time code is read in.
  [[nodiscard]] uint16_t ChosenFormat() const;
  /// The splicing position of the checked radio button.
  [[nodiscard]] uint16_t Position() const;
  void ChoosePosition(uint16_t position);
  /// Applies the position's VBV values while splicing is on, the no-splicing values while it is off.
  void ApplySplicing();
  /// Entry points and scene change detection exclude each other; the adaptive preference fixes both.
  void EnableExclusive();
  void SetTimeCode();
  void EditEntryPoints();
  void Defaults();
  [[nodiscard]] bool StartTimeCodeValid();

  SettingsDialog* m_dialog;
  ui::NumberedMessages m_messages;
  DialogHost* m_nested;
  timecode::TimeCodeEditModel m_start;
  bool m_splicingAllowed = true;
  uint32_t m_vbvInit = kNoSplicingVbv;
  uint32_t m_vbvLast = kNoSplicingVbv;
  uint32_t m_noSequenceEndCode = 0;
  std::vector<SqvTimeCode> m_entries;
};

}  // namespace qv::settings
