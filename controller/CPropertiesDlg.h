#pragma once
// The Properties dialog (dialog 148): the fields the main window fills before running it and reads back
// afterwards, which of its controls are shown, the length check of the video extension and the folder choice.

#include <cstdint>
#include <string>

#include "platform/ui/DialogModel.h"
#include "platform/ui/UiServices.h"

namespace qv::controller {

// Control ids.
constexpr int kIdcBatchFolder = 1042;
constexpr int kIdcBrowse = 1043;
constexpr int kIdcVtrControl = 1046;
constexpr int kIdcActionMode = 1063;
constexpr int kIdcExtension = 1006;
constexpr int kIdcAllowVobOver1G = 1097;
constexpr int kIdcNtsc = 1121;
constexpr int kIdcPal = 1122;
constexpr int kIdcAc3TimeCode = 1155;
constexpr int kIdcInfoFile = 1166;

/// The extensions the box offers in its list.
inline constexpr const char* kPropertiesExtensions[] = {"*.m2v", "*.vbs", "*.mpg", "*.mp2"};

class CPropertiesDlg : public ui::DialogModel {
 public:
  /// `ui` gives the message boxes and the folder dialog; borrowed.
  explicit CPropertiesDlg(ui::UiServices ui) : m_ui(ui) {}

  // Filled by the main window before the dialog runs, read back after it.
  uint16_t boardType = 0;
  uint32_t isPalOffered = 1;
  std::string batchFolder;  // at most 259 characters; its controls stay hidden
  uint32_t isVtrControl = 0;
  uint32_t actionMode = 0;  // the hidden "Action Mode" combo's selection
  std::string videoExtension;
  uint32_t isAllowVobOver1G = 0;
  uint32_t videoStandard = 0;  // 0 NTSC, 1 PAL
  uint32_t isAc3TimeCode = 0;
  uint32_t isInfoFile = 0;

  /// The controls take the fields; the PAL button shows only when offered, the Dolby Digital time-code box only
  /// above type code 4; the batch folder's and the action mode's controls stay hidden.
  void OnInitDialog() override;
  /// An edit of the extension (1006): a text over its limit (8 after "*.", 7 after ".", else 6) shows 6900 with
  /// the limit and the previous text comes back.
  void OnTextEdited(int id) override;
  /// "Browse..." (1043) chooses the batch folder; the radio buttons keep each other's state; 1097 saves the
  /// controls into the fields.
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  /// Both save the controls into the fields before the dialog ends.
  void OnOk() override;
  void OnCancel() override;

 private:
  void SaveControls();

  ui::UiServices m_ui;
  std::string m_acceptedExtension;
};

/// The longest extension text the box accepts for `text`'s beginning.
[[nodiscard]] size_t ExtensionLimit(const std::string& text);

}  // namespace qv::controller
