#pragma once
// The About box's content: the product line with the model and serial number, the installed version from the
// registry and the notice text, and which of its two OK buttons it shows.

#include <cstdint>
#include <string>

namespace qv::controller {

/// Where the installer records the installed version.
constexpr char kInstallInfoKey[] = "Software\\Velmora Technologies, Inc.\\KR-540/760\\Install Info";

class CAboutDlg {
 public:
  CAboutDlg(uint32_t revision, uint32_t boardId, uint16_t typeCode)
      : m_revision(revision), m_boardId(boardId), m_typeCode(typeCode) {}

  /// Fills the texts as the box opens.
  void OnInitDialog();

  const std::string& ProductLine() const { return m_productLine; }  // control 1085
  const std::string& InstalledVersion() const { return m_version; }  // control 1106
  const std::string& Notice() const { return m_notice; }              // control 1160
  const std::string& Text1257() const { return m_text1257; }          // control 1257
  /// The 760 series' box: OK 1 and the picture 1099 shown; the 540 series' box shows OK 2 and is cut down to
  /// its separator 1151.
  bool LargeBox() const { return m_typeCode > 4; }

 private:
  uint32_t m_revision;
  uint32_t m_boardId;
  uint16_t m_typeCode;
  std::string m_productLine, m_version, m_notice, m_text1257;
};

}  // namespace qv::controller
