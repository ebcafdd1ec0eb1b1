#pragma once
// The system bit-rate controls that both System Parameters dialogs have: the automatic-adjust check box, the rate
// edit in megabits per second and its slider in steps of 100000 bit/s. The dialog model owns the controls; this
// keeps their rules in one place: what they show, when they are enabled, the edit's check and the working rate.

#include <cstdint>
#include <string>

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"

namespace qv::settings {

class SystemRateEdit {
 public:
  struct Ids {
    int automatic;
    int edit;
    int slider;
  };

  /// `model` and `messages` are borrowed. The slider runs from 7 to `maximumUnits`.
  SystemRateEdit(ui::DialogModel& model, ui::NumberedMessages& messages, Ids ids, int maximumUnits);

  /// Shows the block's values: the rate, or with automatic adjustment on the automatically adjusted rate, which
  /// then becomes the working rate and the edit and slider are disabled.
  void Open(uint32_t rate, bool automatic, uint32_t automaticRate);
  /// The caller's video is VBR: the edit shows "VBR" and the three controls are disabled; the rate stays.
  void ShowVbr();

  /// The check box was toggled.
  void AutomaticToggled();
  /// The slider moved: the working rate is its position and the edit shows it.
  void SliderMoved();
  /// The edit was left: its text (blanks around it allowed) is checked; a refusal shows message 8095 or 8099 and
  /// keeps the working rate. True when the text was taken.
  bool Leave();
  /// The edit holds a text that was neither shown by the dialog nor checked yet.
  [[nodiscard]] bool Pending() const;

  [[nodiscard]] uint32_t Rate() const { return m_rate; }
  [[nodiscard]] bool Automatic() const;

 private:
  void Show(uint32_t rate);
  void Enable();

  ui::DialogModel* m_model;
  ui::NumberedMessages* m_messages;
  Ids m_ids;
  int m_maximumUnits;
  uint32_t m_automaticRate = 0;
  uint32_t m_rate = 0;
  std::string m_text;  // what the edit showed or took last
  bool m_vbr = false;
};

}  // namespace qv::settings
