#pragma once
// The two-call error line of the stream pipeline: "# Error: <code> : " then the message, as the logger expects.

#include <cstdint>

#include "stream/log/CLogObject.h"

namespace qv::stream {

/// Logs `code` and the message and returns the code, so a failure reads `return LogError(kErr..., "...\n");`.
template <typename... Args>
int32_t LogError(int32_t code, const char* format, Args... args) {
  g_LogObject.PrintError("# Error: %d : ", code);
  g_LogObject.PrintError(format, args...);
  return code;
}

}  // namespace qv::stream
