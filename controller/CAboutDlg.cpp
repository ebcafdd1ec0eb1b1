#include "controller/CAboutDlg.h"

#include <cstdio>

#include "controller/BoardIdentity.h"
#include "controller/Messages.h"
#include "platform/sys/Registry.h"

namespace sys = qv::sys;

namespace qv::controller {
namespace {

/// The installed version; empty when the key or a text value of at most 256 bytes is missing.
std::string InstalledVersion() {
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, kInstallInfoKey, sys::KEY_READ) != 0) return {};
  char value[256] = {};
  uint32_t size = sizeof value;
  uint32_t type = 0;
  if (sys::RegQueryValueExA(key.Get(), "InstallVer", &type, reinterpret_cast<uint8_t*>(value), &size) != 0) return {};
  if (type != sys::REG_SZ && type != sys::REG_EXPAND_SZ) return {};
  return value;
}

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
  SetText(kIdcInstalledVersion, InstalledVersion());
}

}  // namespace qv::controller
