#pragma once
// The encode error dialog: turns a status code and its detail into one numbered message and shows it (in batch
// mode, while the remote client waits for an encode, hands it to the client's log instead). Its window is never
// seen: running it puts the message out and ends. A message with the error icon closes the controller, whether or
// not a box was shown.

#include <cstdint>
#include <functional>
#include <string>

#include "controller/MessageOutput.h"
#include "controller/RemoteControl.h"
#include "platform/ui/MessageBoxes.h"

namespace qv::controller {

/// The message a (code, detail) pair is shown with.
struct ErrorMessageChoice {
  uint32_t number;
  ui::MessageIcon icon;  // kError (fatal: the controller closes) or kWarning
  int detailArguments;  // how often the detail fills the text's conversions: 1, or 2 for "%d" and "%08x"
};

/// The table of the error groups (the group is the code's thousands).
[[nodiscard]] ErrorMessageChoice ChooseErrorMessage(int32_t code, int32_t detail);

/// The chosen message's text with the detail filled in, number and " : " included.
[[nodiscard]] std::string FormatErrorMessage(const ErrorMessageChoice& choice, int32_t detail);

class CEncodeErrorDlg {
 public:
  /// `boxes` and `closeMainWindow` (asked to close the controller after a fatal message) stay the caller's.
  CEncodeErrorDlg(ui::MessageBoxes& boxes, std::function<void()> closeMainWindow)
      : m_output(boxes, kRemoteLogError), m_closeMainWindow(std::move(closeMainWindow)) {}

  /// The remote flags (bit value 2: batch mode).
  void SetRemoteFlags(uint32_t flags) { m_output.SetRemoteFlags(flags); }
  /// The remote-control server of batch mode (borrowed); without one, batch mode drops the messages.
  void SetRemoteServer(RemoteControl* server) { m_output.SetRemoteServer(server); }

  /// Shows the message of (code, module, detail). The module is part of the failure's record only.
  void DoModal(int32_t code, uint32_t module, int32_t detail);

 private:
  MessageOutput m_output;
  std::function<void()> m_closeMainWindow;
};

}  // namespace qv::controller
