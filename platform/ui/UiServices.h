#pragma once
// The interfaces a dialog model reaches the user and the time through. Programs pass QtUiServices(); tests pass
// the scripted stand-ins of platform/ui/scripted (ScriptedUi).

#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/Timers.h"

namespace qv::ui {

/// Borrowed references; whoever makes the bundle keeps the services alive while models use them.
struct UiServices {
  MessageBoxes& messages;
  FileDialogs& files;
  Timers& timers;
};

/// The Qt implementations, one set per process. Their boxes and dialogs need a QApplication on the calling
/// thread while they show (ModalApplication gives one to a library called without).
[[nodiscard]] UiServices QtUiServices();

}  // namespace qv::ui
