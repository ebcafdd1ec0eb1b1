#pragma once
// The About box of the main settings dialog's Version...: the board's model text and the installed version. The
// 790 series shows the product bitmap with the OK button under it; the other boards show neither and the box
// shrinks to its frame, with the OK button beside the texts. The model of the dialog; AboutDialogView shows it.

#include <cstdint>
#include <string>

#include "platform/ui/DialogModel.h"

namespace qv::settings {

class AboutDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdBitmap = 167,
    kIdFrame = 1151,
    // The texts inside the frame, and the OK button that the small box shows beside them (the first OK button,
    // under the bitmap, is ui::kEndOk).
    kIdModelText = 1901,
    kIdVersion = 1902,
    kIdCompactOk = 1903,
  };

  /// Pixels the small box keeps below its frame.
  static constexpr int kCompactMargin = 30;

  /// `modelText` is the library's model text (up to its terminator), `version` the installed version.
  AboutDialogModel(uint32_t modelIndex, std::string modelText, std::string version);

  void OnInitDialog() override;
  void OnCommand(int id) override;

  /// The box shrinks to its frame (the boards without the bitmap).
  [[nodiscard]] bool Compact() const { return m_compact; }

 private:
  std::string m_modelText;
  std::string m_version;
  bool m_compact;
};

}  // namespace qv::settings
