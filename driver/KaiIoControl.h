#pragma once
// The device controls: the check of each control before anything is queued, the immediate controls, which act on
// the board's registers and PCI configuration at once, the command a queued control becomes, and what its
// acknowledge gives the caller. The codes, letters and length rules are the contract of QvMpgIoctl.h.

#include "driver/KaiDeviceState.h"
#include "platform/kernel/Io.h"
#include "platform/kernel/NtDefs.h"

/// Checks the control of `Irp` and acts on an immediate one. STATUS_PENDING when it is to be queued (the dispatch
/// routine starts it); otherwise its final status with Irp->IoStatus.Information set: STATUS_INVALID_PARAMETER
/// for a failed check (logged when verbose), STATUS_NOT_IMPLEMENTED for an unknown code (always logged), success
/// for an immediate control or an empty DMA buffer. Passive level; immediate controls do not wait for the command
/// in flight.
[[nodiscard]] NTSTATUS KaiIoControl(PDEVICE_OBJECT DeviceObject, PKAI_DEVICE_STATE State, PIRP Irp,
                                    PIO_STACK_LOCATION Stack);

/// Starts the queued control `Irp`, the current request, at dispatch level: its command with the input as data
/// (the letter, length and data of the record for KAICTRL_SEND_COMMAND, 'E' without data for KAICTRL_GET_ERROR),
/// or the adapter channel for a DMA control. STATUS_SUCCESS or STATUS_PENDING when it is under way; any other
/// status ends the request (STATUS_DRIVER_INTERNAL_ERROR for a control without a letter).
[[nodiscard]] NTSTATUS KaiStartIo_IoControl(PDEVICE_OBJECT DeviceObject, PKAI_DEVICE_STATE State, PIRP Irp,
                                            PIO_STACK_LOCATION Stack);

/// Reads the acknowledge of the control `Irp`, whose cancel routine the caller took away, and gives its result in
/// *Information: the acknowledge data in the output buffer and their length; for a DMA control, after the release
/// of its transfer, the buffer length (1 for KAICTRL_GET_ENTRY_POINT); 0 on failure. For KAICTRL_GET_ERROR the
/// first word gets kBoardStatusBit, and it becomes the last status word. The status of Kai_AckRcv. Queue lock held.
[[nodiscard]] NTSTATUS KaiAckIoControl(PKAI_DEVICE_STATE State, PIRP Irp, PIO_STACK_LOCATION Stack,
                                       ULONG_PTR* Information);
