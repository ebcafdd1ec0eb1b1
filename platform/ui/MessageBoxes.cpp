/*
 * Maps a set of buttons to the answer for a dismissed box; the two sets that contain Cancel share
 * the final return.
 */
#include "platform/ui/MessageBoxes.h"

namespace qv::ui {

MessageAnswer DismissAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return MessageAnswer::kOk;
    case MessageButtons::kYesNo:
      return MessageAnswer::kNo;
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNoCancel:
      break;
  }
  return MessageAnswer::kCancel;
}

}  // namespace qv::ui
