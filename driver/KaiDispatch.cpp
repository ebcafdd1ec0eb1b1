#include "driver/KaiDispatch.h"

// ==== INTERIM, until the request queues and the command protocol are in ==========================================
// KaiDispatch lets a board's device be opened and closed and refuses everything else; the timers' DPCs do nothing,
// and nothing sets their timers yet. Each routine is replaced whole by the dispatch, queue and protocol code.

NTSTATUS KaiDispatch(PDEVICE_OBJECT /*DeviceObject*/, PIRP Irp) {
  const UCHAR major = IoGetCurrentIrpStackLocation(Irp)->MajorFunction;
  const NTSTATUS status = major == IRP_MJ_CREATE || major == IRP_MJ_CLOSE || major == IRP_MJ_CLEANUP
                              ? STATUS_SUCCESS
                              : STATUS_INVALID_DEVICE_REQUEST;
  Irp->IoStatus.Status = status;
  Irp->IoStatus.Information = 0;
  IoCompleteRequest(Irp, IO_NO_INCREMENT);
  return status;
}

void Kai_AckTimerDpc(PKDPC /*Dpc*/, PVOID /*DeferredContext*/, PVOID /*SystemArgument1*/,
                     PVOID /*SystemArgument2*/) {}

void Kai_FifoWriteTimerDpc(PKDPC /*Dpc*/, PVOID /*DeferredContext*/, PVOID /*SystemArgument1*/,
                           PVOID /*SystemArgument2*/) {}

void Kai_DmaTimerDpc(PKDPC /*Dpc*/, PVOID /*DeferredContext*/, PVOID /*SystemArgument1*/,
                     PVOID /*SystemArgument2*/) {}

// ==== END INTERIM =================================================================================================
