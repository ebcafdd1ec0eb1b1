#include "controller/CAboutDlg.h"

#include <cstdio>

#include "controller/BoardIdentity.h"
#include "controller/InstallInfo.h"
#include "controller/Messages.h"

namespace qv::controller {
namespace {

// The box's buffer for the installed version, terminator included.
constexpr uint32_t kVersionBytes = 256;

}  // namespace

void CAboutDlg::OnInitDialog() {
  SetCaption("About KR-Ruzozududi");
  char line[64];
  std::snprintf(line, sizeof line, "KR-%d%s (S/N : %05u)", BoardIdentity::ModelNumber(m_typeCode, m_revision),
                BoardIdentity::ModelSuffix(m_typeCode), m_boardId);
  SetText(kIdcProductLine, line);
  SetText(kIdcNotice, Message(kMesAboutNotice));
  const bool large = LargeBox();
  Show(kIdcAboutOk, large);
  Show(kIdcPicture, large);
  Show(kIdcAboutOkSmall, !large);
  SetText(kIdc1257, large ? "" : " ");
  SetText(kIdcInstalledVersion, InstalledVersion(kVersionBytes));
}

}  // namespace qv::controller
