/*
 * Chooses between box, remote log and silence for one message, by the flags and the server's
 * present status.
 */
#include "controller/MessageOutput.h"

#include "controller/CommandLine.h"
#include "controller/Messages.h"

namespace qv::controller {

ui::MessageAnswer MessageOutput::Show(uint32_t number, const std::string& text, uint32_t caption,
                                      ui::MessageIcon icon, ui::MessageButtons buttons) {
  if (m_remoteFlags & kRemoteBatch) {
    if (!m_server) return ui::MessageAnswer::kOk;
    // Asked anew for each message; in batch mode any other status leads to the box below.
    const uint32_t status = m_server->GetStatus();
    if (status == kRemoteStatusEncoding || status == kRemoteStatusStandbyEncode) {
      m_server->SendLog(text, m_logFlag);
      return ui::MessageAnswer::kOk;
    }
  }
  return ShowMessage(m_boxes, number, text, caption, icon, buttons);
}

}  // namespace qv::controller
