#include "driver/KaiDispatch.h"

#include "driver/KaiDeviceState.h"
#include "driver/KaiIoControl.h"
#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"
#include "driver/KaiQueue.h"

NTSTATUS KaiDispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
  using namespace qv::driver;
  PKAI_DEVICE_STATE state = StateOf(DeviceObject);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
  const BOOLEAN verbose = state->Verbose;
  Irp->IoStatus.Information = 0;

  NTSTATUS status = STATUS_INVALID_PARAMETER;
  BOOLEAN isRead = FALSE;
  const char* completed = "IRP complete - Other??";
  ULONG completedCode = kEventDispatch;
  // A transfer of 0 bytes has nothing to do; one above the DMA limit cannot be described to the board.
  auto transfer = [&](const char* empty, const char* action) {
    const ULONG length = stack->Parameters.Read.Length;  // a write's parameters lie where a read's do
    if (length == 0) {
      LogVerbose(verbose, DeviceObject, kEventWarning, empty);
      return STATUS_SUCCESS;
    }
    if (length > kMaxDmaBytes) {
      LogVerbose(verbose, DeviceObject, kEventError, "too large buffer size", sizeof length, &length);
      return STATUS_INVALID_PARAMETER;
    }
    LogVerbose(verbose, DeviceObject, kEventDispatch, action);
    return STATUS_PENDING;
  };

  switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
      LogVerbose(verbose, DeviceObject, kEventDebugMark, "Create action");
      status = STATUS_SUCCESS;
      completed = "IRP complete - Create";
      completedCode = kEventDebugMark;
      break;
    case IRP_MJ_CLOSE:
      LogVerbose(verbose, DeviceObject, kEventDebugMark, "Close action");
      CloseRequests(state);
      status = STATUS_SUCCESS;
      completed = "IRP complete - Close";
      completedCode = kEventDebugMark;
      break;
    case IRP_MJ_READ:
      status = transfer("Dispatch / 0 byte Read", "Read action");
      isRead = TRUE;
      completed = "IRP complete - Read";
      break;
    case IRP_MJ_WRITE:
      status = transfer("Dispatch / 0 byte Write", "Write action");
      completed = "IRP complete - Write";
      break;
    case IRP_MJ_DEVICE_CONTROL:
      LogVerbose(verbose, DeviceObject, kEventDispatch, "IoControl action");
      status = KaiIoControl(DeviceObject, state, Irp, stack);
      completed = "IRP complete - IoControl";
      break;
    case IRP_MJ_CLEANUP:
      // Every request of the closing file ends here, whether waiting, in flight or posted.
      LogVerbose(verbose, DeviceObject, kEventDispatch, "Cleanup action");
      CleanupRequests(DeviceObject, stack->FileObject);
      status = STATUS_SUCCESS;
      completed = "IRP complete - Cleanup";
      break;
    default:
      break;
  }

  if (status == STATUS_PENDING) {
    IoMarkIrpPending(Irp);
    KaiStartPacket(DeviceObject, Irp, isRead);
    return STATUS_PENDING;
  }
  LogVerbose(verbose, DeviceObject, completedCode, completed);
  state->LastStatus = static_cast<ULONG>(status);
  Irp->IoStatus.Status = status;
  IoCompleteRequest(Irp, IO_NO_INCREMENT);
  return status;
}
