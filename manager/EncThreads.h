#pragma once
// The receive and send threads of an encoder object, the receive thread's completion routine, and the start of the
// stream thread that the job's output calls for. They follow the slot protocol of CEncStatus (StartThread,
// WaitThreadEnd, SetErrorCode) and reach the board only through the device dispatcher.

#include <cstdint>

#include "manager/CEncStatus.h"
#include "platform/sys/Device.h"
#include "stream/fifo/SqvDMAInfo.h"

class CEncObject;

namespace qv::manager {

enum EncThreadStatus : int32_t {
  kErrCheckDMAstatus = -15200,     // "CheckDMAstatus : DriverErrorCode %08x"; module 3
  kErrDMANoData = -15201,          // "Error DMA Data : DriverErrorCode %08x"; module 3
  kErrEncodeFIFOAlloc = -21224,    // "Encode FIFO Alloc"
  kErrRawFIFOAlloc = -21225,       // "Raw FIFO Alloc"
  kErrReceiveStandbyEventNull = -31289,  // "Receive thread Standby event is NULL"
  kErrSendStandbyEventNull = -31291,     // "Send thread Standby event is NULL"
  kErrStreamFormat = -31511,       // "Invalid data found": no stream procedure for the output format
  kErrStreamOutType = -31512,      // "Invalid data found": output type 0 or above 3
  kErrEncodeFIFOTimeout = -31642,  // "EncodeFIFO timeout"
  kErrOfflineCrash = -31679,       // "Offline Crash"
};

/// The stream procedures, run on the job's stream thread, that a job's output may call for.
enum class StreamProcedure : uint32_t {
  kMultiplexStream = 0,  // output type 1 (callback)
  kMultiplex,            // file-multiplex jobs
  kVOBFormat,            // output format bit kQvOutVOB
  kPSFormat,             // bit kQvOutProgram
  kESFormat,             // any of kQvOutESBits
  kCount,
};

/// Makes a stream procedure available to StartStreamThread (the stream pipeline registers its procedures here);
/// an empty function withdraws it. A procedure that is not registered refuses its outputs with kErrStreamFormat.
/// Call while no job runs.
void SetStreamProcedure(StreamProcedure which, EncThreadProc proc);

/// The stream procedure the job's output calls for: 0, or kErrStreamOutType / kErrStreamFormat logged as
/// "Invalid data found" (also when that procedure is not registered).
[[nodiscard]] int32_t SelectStreamProcedure(CEncObject* object, EncThreadProc* out);

/// Reads the board's error and status words of a block header: 0, or -1 with the four-byte detail in *detail
/// (video status, audio error, Vhd1ErrorData, 0: low bytes, little-endian). Logs each error, warning and status.
[[nodiscard]] int32_t CheckDMAstatus(const SqvDMAInfo& header, int32_t* detail);

}  // namespace qv::manager

/// Procedure of slot 1: opens the encode FIFO, starts the stream thread and keeps a read posted for every free
/// encode block until the media end, the stream thread ends or a failure is recorded. Its completions run
/// ReceiveCallback on this thread, inside its alertable waits only.
int32_t ReceiveThread(CEncObject* object);

/// Completion routine of a read posted by ReceiveThread; runs on the receive thread.
void ReceiveCallback(uint32_t error, uint32_t bytes, qv::sys::OVERLAPPED* overlapped);

/// Starts slot 2 with the stream procedure the job's output calls for.
[[nodiscard]] int32_t StartStreamThread(CEncObject* object);

/// Procedure of slot 0 (off-line jobs): opens the raw FIFO, starts the receive thread, writes the raw blocks that
/// qvAddPacketOFFEnc queues to the board, ends each medium and stops the board.
int32_t SendThread(CEncObject* object);
