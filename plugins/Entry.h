#pragma once
// The one export of each plug-in build: the compile-module entry the editing host calls.

#include <cstdint>

#include "platform/host/HostInterface.h"

#define QV_PLUGIN_API __attribute__((visibility("default")))

extern "C" {

/// Runs `selector` with its two parameters (pointer-wide) and returns the host's result. Called by the host on its
/// own thread, one call at a time.
QV_PLUGIN_API int32_t xCompileEntry(int32_t selector, qv::host::StdParams* stdParams, intptr_t param1,
                                    intptr_t param2);

}  // extern "C"
