#include "controller/Messages.h"

#include "QvMpgUI.h"

namespace qv::controller {

std::string Message(uint32_t number) {
  char text[kQvUiMessageBufferSize] = {};
  (void)qvUiGetMes(0, number / 1000 * 1000, number % 1000, text);
  return text;
}

std::string BoxText(const std::string& text) { return text.size() > 9 ? text.substr(9) : std::string(); }

}  // namespace qv::controller
