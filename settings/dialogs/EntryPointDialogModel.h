#pragma once
// Setting Entry Points: the caller's list of entry points edited in a list with a time-code value, import and
// export of list files, and a deck seek on a double-click. The model of the dialog; EntryPointDialogView shows it.

#include <functional>
#include <optional>

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"
#include "settings/dialogs/EntryPointList.h"
#include "settings/timecode/TimeCodeEditModel.h"

namespace qv::settings {

class EntryPointDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdList = 1230,
    kIdCount = 1231,  // the count, "%.3d"
    kIdValue = 1232,
    kIdSet = 1233,
    kIdAdd = 1234,
    kIdRemove = 1235,
    kIdClearAll = 1236,
    kIdImport = 1237,
    kIdExport = 1238,
  };

  /// Runs Set Time-Code for `purpose` and answers the chosen time code, or none after Cancel.
  using TimeCodePrompt =
      std::function<std::optional<SqvTimeCode>(uint16_t purpose, uint16_t tcMode, uint32_t vtrControl)>;

  /// `dialog` (the caller's list, the mode and the deck) is borrowed; its entries are replaced after OK.
  EntryPointDialogModel(EntryPointDialog& dialog, ui::UiServices services, TimeCodePrompt prompt);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnDoubleClick(int id, int item) override;
  void OnOk() override;

  /// Plain text dropped on the list: added as the Add button would, without its messages for a duplicate.
  void DropOnList(const std::string& text);

  [[nodiscard]] timecode::TimeCodeEditModel& Value() { return m_value; }
  [[nodiscard]] const EntryPointList& List() const { return m_list; }

 private:
  void Add();
  void ClearAll();
  void Import();
  void Export();
  void Seek(int item);
  /// Shows the list's items, selection and count.
  void ShowList();

  EntryPointDialog* m_dialog;
  ui::UiServices m_services;
  ui::NumberedMessages m_messages;
  TimeCodePrompt m_prompt;
  EntryPointList m_list;
  timecode::TimeCodeEditModel m_value;
};

}  // namespace qv::settings
