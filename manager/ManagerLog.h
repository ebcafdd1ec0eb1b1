#pragma once
// The manager's error line for a fixed message: the code, then the message and a line end.

#include <cstdint>

#include "stream/log/LogError.h"

namespace qv::manager {

/// Logs "# Error: <code> : <message>\n" and returns the code.
inline int32_t LogFailure(int32_t code, const char* message) { return qv::stream::LogError(code, "%s\n", message); }

}  // namespace qv::manager
