#pragma once
// The driver's event codes and its message table (language 1033), the texts the event log shows for them. In each
// text %1 is the name of the device or driver that logged the entry and %2 the driver's own text. The table is the
// driver's: DriverEntry gives it to the event log.

#include <array>

#include "driver/QvMpgIoctl.h"
#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/NtDefs.h"

namespace qv::driver {

// Facility 7; the top two bits are the severity: 0x4 informational, 0x8 warning, 0xC error. kEventWarning
// (0x80070064) and kEventError (0xC0070007, the parameter error) come with the device-control contract.
inline constexpr ULONG kEventNop = 0x40070000;
inline constexpr ULONG kEventDriverEntry = 0x4007006F;
inline constexpr ULONG kEventDebugMark = 0x4007022B;
inline constexpr ULONG kEventUnload = 0x400703E7;
inline constexpr ULONG kEventDispatch = 0x40071388;
inline constexpr ULONG kEventStartIo = 0x40071389;
inline constexpr ULONG kEventIsr = 0x4007138A;
inline constexpr ULONG kEventDpcForIsr = 0x4007138B;
inline constexpr ULONG kEventAdapterControl = 0x4007138C;
inline constexpr ULONG kEventCancelIo = 0x4007138D;
inline constexpr ULONG kEventCmdSend = 0x400713BA;
inline constexpr ULONG kEventCmdSendRetry = 0x400713BB;
inline constexpr ULONG kEventAckRcv = 0x400713C4;
inline constexpr ULONG kEventAckRcvRetry = 0x400713C5;
inline constexpr ULONG kEventTooBig = 0x80070065;
inline constexpr ULONG kEventIntWithoutCause = 0x80070077;
inline constexpr ULONG kEventHardware = 0xC0070000;
inline constexpr ULONG kEventConfiguration = 0xC0070001;
inline constexpr ULONG kEventInternal = 0xC0070002;
inline constexpr ULONG kEventTimeout = 0xC0070003;
inline constexpr ULONG kEventDifferCmd = 0xC0070004;
inline constexpr ULONG kEventAckErrorCode = 0xC0070005;
inline constexpr ULONG kEventDspError = 0xC0070006;

/// The name of the driver, %1 of the entries the driver object writes.
inline constexpr char kDriverName[] = "QvMpg";

// The texts as the event viewer shows them; the truncation message ends in '$', not '.'.
inline constexpr std::array<qv::kernel::EventMessage, 25> kMessageTable{{
    {kEventNop, "NOP information, (%1): %2.\r\n"},
    {kEventDriverEntry, "DriverEntry, (%1): %2.\r\n"},
    {kEventDebugMark, "DebugMark of %1: %2.\r\n"},
    {kEventUnload, "Unload of %1: %2.\r\n"},
    {kEventDispatch, "Dispatch of %1: %2.\r\n"},
    {kEventStartIo, "StartIo of %1: %2.\r\n"},
    {kEventIsr, "ISR of %1: %2.\r\n"},
    {kEventDpcForIsr, "DpcForIsr of %1: %2.\r\n"},
    {kEventAdapterControl, "AdapterControl of %1: %2.\r\n"},
    {kEventCancelIo, "CancelIo of %1: %2.\r\n"},
    {kEventCmdSend, "CmdSend, (%1): %2.\r\n"},
    {kEventCmdSendRetry, "CmdSend Retry, (%1): %2.\r\n"},
    {kEventAckRcv, "AckRcv, (%1): %2.\r\n"},
    {kEventAckRcvRetry, "AckRcv Retry, (%1): %2.\r\n"},
    {kEventWarning, "Warning error, (%1): %2.\r\n"},
    {kEventTooBig, "Log Message is too big, (%1): <message/data is truncated> %2$\r\n"},
    {kEventIntWithoutCause, "INT without Cause, (%1): %2.\r\n"},
    {kEventHardware, "Hardware Error, (%1): %2.\r\n"},
    {kEventConfiguration, "Configuration Error, (%1): %2.\r\n"},
    {kEventInternal, "DD Internal Error, (%1): %2.\r\n"},
    {kEventTimeout, "Timeout occur, (%1): %2.\r\n"},
    {kEventDifferCmd, "Differ CMD in ACK, (%1): %2.\r\n"},
    {kEventAckErrorCode, "ErrorCode in ACK, (%1): %2.\r\n"},
    {kEventDspError, "DSP Error INT, (%1): %2.\r\n"},
    {kEventError, "Parameter Error, (%1): %2.\r\n"},
}};

}  // namespace qv::driver
