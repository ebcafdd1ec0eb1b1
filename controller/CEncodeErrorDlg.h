#pragma once
// The encode error dialog: turns a status code and its detail into one numbered message and shows it. Its window
// is never seen: running it shows the message box and ends. A message with the error icon closes the controller.

#include <cstdint>
#include <functional>
#include <string>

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
      : m_boxes(boxes), m_closeMainWindow(std::move(closeMainWindow)) {}

  /// The remote flags (bit value 2: batch mode). The remote-control server that batch mode forwards messages to
  /// does not exist yet, so in batch mode a message is dropped, as it is whenever there is no server.
  void SetRemoteFlags(uint32_t flags) { m_remoteFlags = flags; }

  /// Shows the message of (code, module, detail). The module is part of the failure's record only.
  void DoModal(int32_t code, uint32_t module, int32_t detail);

 private:
  ui::MessageBoxes& m_boxes;
  std::function<void()> m_closeMainWindow;
  uint32_t m_remoteFlags = 0;
};

}  // namespace qv::controller
