#pragma once
// The factory settings the main window starts from, and goes back to, before a project or the user default
// replaces them.

#include <cstdint>

#include "QvMpgUIRecords.h"
#include "controller/ControllerRecords.h"

namespace qv::controller {

/// What of the board the user settings' defaults depend on.
struct DefaultsBoard {
  uint16_t typeCode;
  uint32_t aif;       // 0, 1 or 3
  uint32_t funcId;    // function bits
  bool setupLevelB;   // [VIDEO] VT begins with "B"
};

void ResetCtrlParam(SqvCtrlParam* param);
/// Clears the whole record, then sets the factory values.
void ResetUiParam(SqvUiParam* param, const DefaultsBoard& board);

}  // namespace qv::controller
