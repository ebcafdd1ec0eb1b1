#pragma once

#include "platform/ui/MessageBoxes.h"

namespace qv::ui {

/// QMessageBox over the active modal window. A carriage return breaks the line as a line feed does.
class QtMessageBoxes final : public MessageBoxes {
 public:
  [[nodiscard]] MessageAnswer Show(const MessageRequest& request) override;
};

}  // namespace qv::ui
