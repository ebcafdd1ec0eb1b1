#pragma once
// The About box (dialog 100): the product line with the model and serial number, the installed version from the
// registry and the notice text, and which of its two OK buttons it shows.

#include <cstdint>
#include <string>

#include "controller/InstallInfo.h"
#include "platform/ui/DialogModel.h"

namespace qv::controller {

// Control ids.
constexpr int kIdcAboutOk = 1;
constexpr int kIdcAboutOkSmall = 2;
constexpr int kIdcProductLine = 1085;
constexpr int kIdcPicture = 1099;
constexpr int kIdcInstalledVersion = 1106;
constexpr int kIdcSeparator = 1151;
constexpr int kIdcNotice = 1160;
constexpr int kIdc1257 = 1257;

class CAboutDlg : public ui::DialogModel {
 public:
  CAboutDlg(uint32_t revision, uint32_t boardId, uint16_t typeCode)
      : m_revision(revision), m_boardId(boardId), m_typeCode(typeCode) {}

  /// Fills the texts and shows the OK button (and picture) of the box's size.
  void OnInitDialog() override;

  /// The 760 series' box: OK 1 and the picture 1099 shown; the 540 series' box shows OK 2 and is cut down to
  /// its separator 1151.
  bool LargeBox() const { return m_typeCode > 4; }

 private:
  uint32_t m_revision;
  uint32_t m_boardId;
  uint16_t m_typeCode;
};

}  // namespace qv::controller
