#pragma once
// The dispatch routine through which every request reaches a board: create, close, read, write, device control
// and cleanup. Requests that need the board are marked pending and go to the queues (KaiQueue.h); the rest end
// here, and their status becomes the last status word.

#include "platform/kernel/Io.h"

/// Create, close, read, write, device control and cleanup of a board's device, on the caller's thread at passive
/// level. Reads and writes of 1 to 0x66000 bytes, queued controls and nothing else are left pending.
NTSTATUS KaiDispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp);
