#pragma once
// The manager's error line: the code, then the message line, as two calls of the logger.

#include <cstdint>

#include "stream/CLogObject.h"

namespace qv::manager {

/// Logs "# Error: <code> : <message>\n" and returns the code.
inline int32_t LogFailure(int32_t code, const char* message) {
  g_LogObject.PrintError("# Error: %d : ", code);
  g_LogObject.PrintError("%s\n", message);
  return code;
}

}  // namespace qv::manager
