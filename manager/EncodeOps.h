#pragma once
// The operations behind the exports that run a job: creating an encoder object for a real-time, off-line or
// file-multiplex job, sending its parameters and gain, starting it, feeding an off-line job packet by packet,
// reading its report and ending it. All run on the calling application thread; the worker threads run beside
// them and write the job's status.

#include <cstdint>

#include "QvMpgRecords.h"

class CBoardObject;
class CEncObject;
class CManObject;

namespace qv::manager {

enum EncodeOpsStatus : int32_t {
  kErrInvalidEncodeMethod = -31504,   // "Invalid encode method (0x%08X)"
  kErrVideoFreeTimeout = -31513,      // "Event wait timeout(%d)"
  kErrAudioFreeTimeout = -31514,
  kErrPacketType = -31515,            // "Invalid packet type (0x%08X)"
  kErrRealtimeStartFlag = -31518,     // "Invalid realtime encode flag"
  kErrEndMethod = -31521,             // "Invalid encode method"
  kErrRealtimeNoBoard = -31522,       // "Invalid Board handle"
  kErrOfflineNoBoard = -31523,
  kErrMuxOutType = -31554,            // "Invalid data found"
  kErrNoAC3Function = -31599,         // "Specified Board is KR-5x0, AC3 can not work."
};

/// Real-time start flags.
enum : uint32_t { kRTStartStandby = 1, kRTStartStart = 2, kRTStartStandbyStopOnFailure = 3 };

/// Creates, registers and prepares the job's object (`board` is NULL only for a file multiplex). Beyond the AC-3
/// test and a multiplex job's output type nothing of the output is checked here: an output that no stream thread
/// takes fails when the receive thread starts the stream thread, and that failure arrives in the job's
/// dwErrorCode. On any failure after the object exists it is deleted again; *out gets the object only on success.
[[nodiscard]] int32_t CreateEncObject(CManObject* manager, CBoardObject* board, const SqvEncCondition* cond,
                                      CEncObject** out);

/// Sends the audio gain of the object's copy of its board's parameters.
[[nodiscard]] int32_t SendGain(CEncObject* object);
/// Sends the board's system part and gain with the job's encode parameters (controls only when `flag`).
[[nodiscard]] int32_t SendJobParam(CEncObject* object, bool flag);
/// Real-time start by flag (kRTStart...): standby (receive thread, standby action, standby wait), start, or
/// standby with a stop on failure; -31518 for any other flag.
[[nodiscard]] int32_t StartRealtime(CEncObject* object, uint32_t flag);
/// qvStartRTEnc: starts a manual-start job; 0 without doing anything for the other start methods. An object
/// without a real-time part is refused with -31505.
[[nodiscard]] int32_t StartRTEnc(CEncObject* object);
/// Starts an off-line job: send thread, standby, start and the settling pause.
[[nodiscard]] int32_t StartOffline(CEncObject* object);
/// Waits (at most CurrentTimeouts().standbyPolls passes) for the board's first block. Always 0.
int32_t WaitStandby(CEncObject* object);

/// qvAddPacketOFFEnc: copies the status into *status, queues one packet (or a medium's end) and writes the medium
/// wanted next into *request. A failure of its own becomes the job's error, module 1.
[[nodiscard]] int32_t AddPacket(CEncObject* object, const SqvPacket* packet, uint16_t* request, SqvStatus* status,
                                uint32_t* isEncoding);

/// Ends the job by its method and waits for its threads; the object stays (the caller deletes it).
[[nodiscard]] int32_t EndEnc(CEncObject* object);

/// Clears the overflow flags, the peak holds and the warnings of the job's status.
void ResetEncStatus(CEncObject* object);
/// Replaces the adjust part of the object's board copy and sends the gain; then fills *out. A file-multiplex job
/// has no board and is refused with -31501.
[[nodiscard]] int32_t SetAdjustParam(CEncObject* object, const SqvAdjustParam* in, SqvAdjustParam* out);
/// Merges the bit rates into the job and sends the dynamic parameters; then fills *out. Jobs without a real-time
/// part are refused with -31507.
[[nodiscard]] int32_t SetRealtimeParam(CEncObject* object, const SqvEncParam* in, SqvEncParam* out);
/// Fills the report: the latest header words, the frame counters and the encode FIFO's block counts.
[[nodiscard]] int32_t ReadReport(CEncObject* object, SqvReport* report);

}  // namespace qv::manager
