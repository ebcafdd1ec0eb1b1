/*
 * Creates the Qt services on the first call and lends the same three objects to every later
 * caller.
 */
#include "platform/ui/UiServices.h"

#include "platform/ui/QtFileDialogs.h"
#include "platform/ui/QtMessageBoxes.h"
#include "platform/ui/QtTimers.h"

namespace qv::ui {

UiServices QtUiServices() {
  static QtMessageBoxes messages;
  static QtFileDialogs files;
  static QtTimers timers;
  return UiServices{messages, files, timers};
}

}  // namespace qv::ui
