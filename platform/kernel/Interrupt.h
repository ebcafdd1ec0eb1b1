#pragma once
// Interrupt objects: a driver connects its service routine to a vector, and the routine then runs whenever the
// device model raises that vector's line (qv::kernel::InterruptLine), at the interrupt's level and under its spin
// lock. KeSynchronizeExecution runs other code of the driver under the same lock, excluded from the routine.

#include "platform/kernel/NtDefs.h"
#include "platform/kernel/SpinLock.h"

namespace qv::kernel {
class InterruptLine;
}  // namespace qv::kernel

enum KINTERRUPT_MODE { LevelSensitive, Latched };

struct KINTERRUPT;
using PKINTERRUPT = KINTERRUPT*;
using PKSERVICE_ROUTINE = BOOLEAN (*)(PKINTERRUPT interrupt, PVOID serviceContext);
using PKSYNCHRONIZE_ROUTINE = BOOLEAN (*)(PVOID synchronizeContext);

/// Made by IoConnectInterrupt and freed by IoDisconnectInterrupt; the driver keeps only the pointer.
struct KINTERRUPT {
  PKSERVICE_ROUTINE ServiceRoutine;
  PVOID ServiceContext;
  PKSPIN_LOCK ActualLock;   // the driver's lock, or OwnLock when it gave none
  KSPIN_LOCK OwnLock;
  KIRQL Irql;
  KIRQL SynchronizeIrql;
  KINTERRUPT_MODE Mode;
  BOOLEAN ShareVector;
  qv::kernel::InterruptLine* Line;
};

/// At passive level: connects `serviceRoutine` with `serviceContext` to the line of `vector`. The routine will run
/// at `synchronizeIrql` (at least `irql`, a device level) holding `spinLock`, or a lock of the interrupt's own when
/// that is null. A line is shared only when every interrupt connected to it is shareable and of the same mode.
/// STATUS_INVALID_PARAMETER for an unknown vector, a bad level or a line that cannot be shared;
/// STATUS_INSUFFICIENT_RESOURCES when no object can be made. The affinity and floating-point save are not used.
[[nodiscard]] NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine,
                                          PVOID serviceContext, PKSPIN_LOCK spinLock, ULONG vector, KIRQL irql,
                                          KIRQL synchronizeIrql, KINTERRUPT_MODE interruptMode, BOOLEAN shareVector,
                                          KAFFINITY processorEnableMask, BOOLEAN floatingSave);

/// At passive level: disconnects the interrupt, after its service routine has returned if it was running, and frees
/// the object.
void IoDisconnectInterrupt(PKINTERRUPT interruptObject);

/// Runs `synchronizeRoutine` at the interrupt's synchronize level holding its spin lock, so that the service routine
/// does not run meanwhile; its result. An interrupt raised by the routine itself is serviced after the lock is
/// released.
BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE synchronizeRoutine,
                               PVOID synchronizeContext);
