#include "controller/CAboutDlg.h"

#include <cstdio>

#include "controller/BoardIdentity.h"
#include "controller/Messages.h"
#include "platform/sys/Registry.h"

namespace sys = qv::sys;

namespace qv::controller {

void CAboutDlg::OnInitDialog() {
  char line[64];
  std::snprintf(line, sizeof line, "KR-%d%s (S/N : %05u)", BoardIdentity::ModelNumber(m_typeCode, m_revision),
                BoardIdentity::ModelSuffix(m_typeCode), m_boardId);
  m_productLine = line;
  m_notice = Message(kMesAboutNotice);
  if (!LargeBox()) m_text1257 = " ";
  m_version.clear();
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, kInstallInfoKey, sys::KEY_READ) == 0) {
    char value[256] = {};
    uint32_t size = sizeof value;
    uint32_t type = 0;
    // At most 256 bytes; a value that does not fit leaves the line empty.
    if (sys::RegQueryValueExA(key.Get(), "InstallVer", &type, reinterpret_cast<uint8_t*>(value), &size) == 0 &&
        (type == sys::REG_SZ || type == sys::REG_EXPAND_SZ)) {
      m_version = value;
    }
  }
}

}  // namespace qv::controller
