#pragma once
// The scripted stand-ins of every platform/ui service in one bundle, for a test to hand a dialog model.

#include "platform/ui/UiServices.h"
#include "platform/ui/scripted/ManualTimers.h"
#include "platform/ui/scripted/ScriptedFileDialogs.h"
#include "platform/ui/scripted/ScriptedMessageBoxes.h"

namespace qv::ui {

struct ScriptedUi {
  ScriptedMessageBoxes messages;
  ScriptedFileDialogs files;
  ManualTimers timers;

  [[nodiscard]] UiServices Services() { return UiServices{messages, files, timers}; }
  /// Every question and file dialog found its scripted answer.
  [[nodiscard]] bool AllAnswered() const { return messages.Unanswered() == 0 && files.Unanswered() == 0; }
};

}  // namespace qv::ui
