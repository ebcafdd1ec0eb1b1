#pragma once
// The Properties dialog's model: the fields the main window fills before running it and reads back afterwards,
// which of its controls are shown, and the length check of the video extension.

#include <cstdint>
#include <string>

#include "controller/MessageBoxes.h"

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

class CPropertiesDlg {
 public:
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

  /// Shows the controls: the PAL button only when offered, the Dolby Digital time-code box only above type code 4.
  void OnInitDialog();
  bool PalVisible() const { return isPalOffered != 0; }
  bool Ac3TimeCodeVisible() const { return boardType > 4; }

  /// An edit of the extension combo: a text over its limit (8 after "*.", 7 after ".", else 6) shows 6900 with the
  /// limit and is refused; the text the combo keeps (the previous one after a refusal) is returned.
  std::string OnEditExtension(const std::string& text, MessageBoxes& boxes);

  /// The folder chosen by "Browse...": becomes the batch folder text.
  void OnBrowseChosen(const std::string& folder);

  /// Closing keeps the batch folder to its 260-byte buffer.
  void OnDestroy();

 private:
  std::string m_acceptedExtension;
};

/// The longest extension text the box accepts for `text`'s beginning.
[[nodiscard]] size_t ExtensionLimit(const std::string& text);

}  // namespace qv::controller
