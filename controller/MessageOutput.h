#pragma once
// Where the messages of an encode go: a message box, or in batch mode the remote client's log. While the client
// waits for an encode (status "Encoding_B" or "Stdby_Enc_B") nobody sits at the controller, so the whole text,
// number included, goes to the client and no box holds the encode up; in batch mode without a server the message
// is dropped.

#include <cstdint>
#include <string>

#include "controller/RemoteControl.h"
#include "platform/ui/MessageBoxes.h"

namespace qv::controller {

class MessageOutput {
 public:
  /// `logFlag` is the flag its messages carry to the remote log (kRemoteLogError or kRemoteLogWarning).
  MessageOutput(ui::MessageBoxes& boxes, uint32_t logFlag) : m_boxes(boxes), m_logFlag(logFlag) {}

  /// The command line's remote flags (bit value 2: batch mode).
  void SetRemoteFlags(uint32_t flags) { m_remoteFlags = flags; }
  /// The remote-control server of batch mode, borrowed; none (null) drops every message in batch mode.
  void SetRemoteServer(RemoteControl* server) { m_server = server; }

  /// Puts out `text`, a numbered text already formatted (`number` names it). A box shows it without its number
  /// and " : ", under caption message `caption`; its answer is returned, or kOk when no box was shown.
  ui::MessageAnswer Show(uint32_t number, const std::string& text, uint32_t caption, ui::MessageIcon icon,
                         ui::MessageButtons buttons = ui::MessageButtons::kOk);

 private:
  ui::MessageBoxes& m_boxes;
  uint32_t m_logFlag;
  uint32_t m_remoteFlags = 0;
  RemoteControl* m_server = nullptr;
};

}  // namespace qv::controller
