#include "controller/CPropertiesDlg.h"

#include <cstdio>

#include "controller/Messages.h"

namespace qv::controller {

size_t ExtensionLimit(const std::string& text) {
  if (text.rfind("*.", 0) == 0) return 8;
  if (text.rfind(".", 0) == 0) return 7;
  return 6;
}

void CPropertiesDlg::OnInitDialog() { m_acceptedExtension = videoExtension; }

std::string CPropertiesDlg::OnEditExtension(const std::string& text, MessageBoxes& boxes) {
  const size_t limit = ExtensionLimit(text);
  if (text.size() > limit) {
    char message[128];
    std::snprintf(message, sizeof message, Message(kMesExtensionTooLong).c_str(), static_cast<int>(limit));
    (void)boxes.Show(BoxText(message), Message(kMesProduct), kMbOk | kMbIconExclamation);
    return m_acceptedExtension;
  }
  m_acceptedExtension = text;
  videoExtension = text;
  return text;
}

void CPropertiesDlg::OnBrowseChosen(const std::string& folder) { batchFolder = folder; }

void CPropertiesDlg::OnDestroy() {
  videoExtension = m_acceptedExtension;
  if (batchFolder.size() > 259) batchFolder.resize(259);
}

}  // namespace qv::controller
