#pragma once
// The box the entry shows for a failing status: its message follows the status's band.

#include <cstdint>

#include "platform/host/MessageBox.h"
#include "plugins/LibraryCalls.h"

namespace qv::plugins {

/// The message number for `status`, 0 when no box is shown; *formatted when the status fills its %d.
[[nodiscard]] uint32_t ErrorBoxMessage(int32_t status, bool* formatted);

/// Shows the box for `status` (none for -999..999). 0, or the load status of its text or caption (no box then).
[[nodiscard]] int32_t ShowErrorBox(int32_t status, const LibraryCalls& calls, host::MessageBoxes& boxes);

}  // namespace qv::plugins
