/*
 * Turns a failing status into an error box. The status is first mapped to a message number, then
 * text and caption are loaded through the call table, and the box appears only once both have
 * loaded.
 */
#include "plugins/ErrorBox.h"

#include <string>

#include "plugins/CqvUI.h"

namespace qv::plugins {

uint32_t ErrorBoxMessage(int32_t status, bool* formatted) {
  switch (status) {
    // Exact codes go before the bands, which would otherwise claim them: -16400 would get 170 and
    // -11203 would get 145.
    case -16400:
      *formatted = false;
      return 290;
    case -16224:
      *formatted = false;
      return 285;
    case -11203:
    case -11204:
      *formatted = true;
      return 280;
    default:
      break;
  }
  *formatted = false;
  // Integer division truncates toward zero, so -11999 to -11000 all give -11, and -999 to 999 give
  // 0.
  switch (status / 1000) {
    case 0: return 0;
    case -11: return 145;
    case -12: return 150;
    case -13: return 155;
    case -14: return 160;
    default: break;
  }
  *formatted = true;
  switch (status / 1000) {
    case -15: return 165;
    case -16: return 170;
    case -21: return 175;
    case -22: return 180;
    // Also takes positive statuses from 1000 up: 2100 / 1000 = 2 ends here.
    default: return 185;
  }
}

int32_t ShowErrorBox(int32_t status, const LibraryCalls& calls, host::MessageBoxes& boxes) {
  bool formatted = false;
  const uint32_t number = ErrorBoxMessage(status, &formatted);
  if (number == 0) return 0;
  const std::string value = std::to_string(status);
  char text[kMessageLimit];
  int32_t loaded = FormatNumberedMessage(calls, text, sizeof text, number, formatted ? value.c_str() : nullptr,
                                         nullptr);
  if (loaded != 0) return loaded;
  char caption[kQvUiMessageBufferSize] = {};
  loaded = calls.uiGetMes(0, kMessageBase, kMsgErrorCaption, caption);
  if (loaded != 0) return loaded;
  (void)boxes.Show({calls.uiGetParentH(), text, caption, host::MB_OK | host::MB_ICONERROR, kMessageBase + number,
                    kMessageBase + kMsgErrorCaption});
  return 0;
}

}  // namespace qv::plugins
