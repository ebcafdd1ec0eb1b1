#pragma once
// Set Time-Code: one time code chosen in an edit, from the history of recent values for the purpose, or from the
// deck. The model of the dialog; TimeCodeDialogView shows it.

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"
#include "settings/timecode/TimeCodeEditModel.h"

namespace qv::settings {

class TimeCodeDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdValue = 1501,
    kIdHistory = 1502,
    kIdGetCurrent = 1503,
  };

  /// `dialog` (purpose, mode, deck flag and callbacks) is borrowed; its time code is set after OK.
  TimeCodeDialogModel(TimeCodeDialog& dialog, ui::UiServices services);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnOk() override;

  [[nodiscard]] timecode::TimeCodeEditModel& Value() { return m_value; }

 private:
  void GetCurrent();

  TimeCodeDialog* m_dialog;
  ui::NumberedMessages m_messages;
  timecode::TimeCodeEditModel m_value;
};

}  // namespace qv::settings
