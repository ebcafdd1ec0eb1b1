#pragma once
// Windows' debugger output (OutputDebugStringA): text for a developer watching the process. Here it goes to a
// sink, standard error unless one is set.

#include <functional>
#include <string_view>

namespace qv::sys {

/// Hands `text` to the sink as one piece; null is ignored. Any thread may call it; calls are serialised, so the
/// sink sees whole texts one at a time. A sink that itself calls OutputDebugStringA writes to standard error.
void OutputDebugStringA(const char* text);

/// Replaces the sink (a null function restores standard error). Takes effect for the next call.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace qv::sys
