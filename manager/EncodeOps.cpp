// The encode lifecycle operations behind the exports.
#include "manager/EncodeOps.h"

#include <cstring>

#include "QvOutput.h"
#include "manager/BoardDevice.h"
#include "manager/CBoardObject.h"
#include "manager/CBoardParam.h"
#include "manager/CEncObject.h"
#include "manager/CManObject.h"
#include "manager/EncThreads.h"
#include "manager/ManagerOps.h"
#include "manager/RawConvert.h"
#include "manager/StartChecks.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/Wait.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace qv::manager {
namespace {

// Creates, starts, feeds, stops and reports on encode jobs of three kinds: real-time, off-line and
// multiplex. CreateEncObject checks the condition and hands it to one Prepare function, which
// makes the object, sets up the board where the job has one, and starts the job's first thread. A
// real-time job may then sit in standby until StartRTEnc, while an off-line job is fed by
// AddPacket through the raw FIFO. EndEnc must end the job before its threads can be counted as
// gone. Failures meet in the job's CEncStatus, where this code and the threads both look.
constexpr uint32_t kPacketVideo1 = 1;
// AddPacket compares packet types for equality and not as bits, so a combined value such as 3 is
// refused as invalid.
constexpr uint32_t kPacketVideo2 = 2;
constexpr uint32_t kPacketAudio = 0x10000;

void Warn(const char* text) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning(text);
}

// Needs a job that has a board; a multiplex job has no board parameters to take the device from.
SqvmanHandle* DeviceOf(CEncObject* object) { return object->BoardParam()->Device(); }

/// The board's AC-3 function, for jobs that ask for AC-3.
int32_t CheckFuncID(CBoardObject* board, uint16_t outFormat) {
  // Jobs without AC-3 leave before the board is asked, so a failing ID query cannot refuse them.
  if (!(outFormat & kQvOutAC3)) return 0;
  g_LogObject.PrintTrace("CheckFuncID:\n");
  uint32_t boardId = 0;
  uint32_t funcId = 0;
  if (int32_t rc = qvmanGetID(board->Param()->Device(), &boardId, &funcId); rc != 0) return rc;
  g_LogObject.PrintTrace("CheckFuncID: FuncID=%x\n", funcId);
  // Bit 0 of the function ID decides: 3 passes, 2 is refused.
  if (!(funcId & 1)) return LogError(kErrNoAC3Function, "Specified Board is KR-5x0, AC3 can not work.\n");
  return 0;
}

// The block counts come from the board's system parameters and the block size is fixed here, so
// real-time and off-line jobs ask for the same DMA layout.
SDMA_FIFO DmaFifoOf(CBoardObject* board) {
  const SqvSystemParam& system = board->Param()->AllParam().system;
  SDMA_FIFO fifo{};
  fifo.uwInitNumOfBlock = static_cast<uint16_t>(system.wNumOfTransBufInit);
  fifo.uwMaxNumOfBlock = static_cast<uint16_t>(system.wNumOfTransBufMax);
  fifo.udwSizeOfBlock = 128;
  return fifo;
}

/// The condition's download mode as a terminated string.
void ModeOf(const char (&field)[32], char (&mode)[33]) {
  // The field may fill all 32 bytes without a terminator, so the whole field is copied and the
  // 33rd byte ends it. A shorter name still ends at its own zero.
  std::memcpy(mode, field, sizeof field);
  mode[32] = '\0';
}

// Uses no board: the stream thread is the only one started. On a failure after creation, *object
// stays set so that CreateEncObject can delete it.
int32_t PrepareMux(CManObject* manager, const SqvEncConditionMUX& cond, CEncObject** object) {
  g_LogObject.PrintTrace("== Mux Encode Object Create ==\n");
  if (int32_t rc = manager->CreateMUXEncObject(&cond, object); rc != 0) return rc;
  uint16_t outType = 0;
  if (int32_t rc = (*object)->Param()->GetOutType(&outType); rc != 0) return rc;
  // Types 1, 2 and 3 pass; 0 and 4 are refused here, before any thread exists.
  if (outType < 1 || outType > 3) return LogError(kErrMuxOutType, "Invalid data found\n");
  return StartStreamThread(*object);
}

// The order matters: the raw FIFO sizes are needed to create the object, the object must exist
// before SendJobParam reads its parameters, and the board has its mode and parameters before
// StartOffline lets the send thread run.
int32_t PrepareOffline(CManObject* manager, CBoardObject* board, const SqvEncConditionOFF& cond,
                       CEncObject** object) {
  g_LogObject.PrintTrace("== Offline Encode Object Create ==\n");
  SDMA_FIFO dma = DmaFifoOf(board);
  SRAW_FIFO raw{};
  if (int32_t rc = manager->Param()->GetNumInputAudioBuffer(&raw.uwNumOfAudioBlock); rc != 0) return rc;
  if (int32_t rc = manager->Param()->GetNumInputVideoBuffer(&raw.uwNumOfVideoBlock); rc != 0) return rc;
  if (int32_t rc = manager->CreateOFFEncObject(&cond, &dma, &raw, board, object); rc != 0) return rc;
  char mode[33];
  ModeOf(cond.szDownloadMode, mode);
  if (int32_t rc = DownloadModeStep(board, mode); rc != 0) return rc;
  if (int32_t rc = SendJobParam(*object, true); rc != 0) return rc;
  return StartOffline(*object);
}

int32_t PrepareRealtime(CManObject* manager, CBoardObject* board, const SqvEncConditionRT& cond,
                        CEncObject** object) {
  g_LogObject.PrintTrace("== Realtime Encode Object Create ==\n");
  SDMA_FIFO dma = DmaFifoOf(board);
  if (int32_t rc = manager->CreateRTEncObject(&cond, &dma, board, object); rc != 0) return rc;
  char mode[33];
  ModeOf(cond.szDownloadMode, mode);
  if (int32_t rc = DownloadModeStep(board, mode); rc != 0) return rc;
  SqvREncMethod method = cond.rencMethod;
  // Stored in the object before SendJobParam runs, because that function reads the method back
  // from there for a real-time job.
  if (int32_t rc = (*object)->Param()->SetREncMethod(&method); rc != 0) return rc;
  // Methods 0 and 2 both bring the board to standby; they differ in that a failed start under
  // method 2 also sends the board a STOP. Only method 0 is later started by StartRTEnc.
  switch (method.fudwMethod) {
    case 0:
      if (int32_t rc = SendJobParam(*object, true); rc != 0) return rc;
      return StartRealtime(*object, kRTStartStandby);
    case 2:
      if (int32_t rc = SendJobParam(*object, true); rc != 0) return rc;
      return StartRealtime(*object, kRTStartStandbyStopOnFailure);
    // The object is created and reported as a success, but no job parameters are sent and no
    // thread runs.
    default:
      g_LogObject.PrintTrace("Do Nothing in this Encode Method\n");
      return 0;
  }
}

/// Lets the job's threads see a failure of the application's side at their next time-out, so that the wait for
/// them that follows ends.
void RecordFailure(CEncObject* object, int32_t rc) { SetErrorCode(object->Status(), rc, kErrorModuleHost, rc); }

// Takes a free block, using the event only as a hint: a wake-up does not promise a block, so each
// one is followed by an attempt to take one. The time-out applies to each wait and not to the
// whole call.
int32_t WaitFreeBlock(CRawFIFO* raw, bool video, CRawBlock** block, CEncStatus* encStatus, SqvStatus* status) {
  qv::sys::Event* freeEvent = nullptr;
  if (int32_t rc = video ? raw->GetVideoFreeEvent(&freeEvent) : raw->GetAudioFreeEvent(&freeEvent); rc != 0)
    return rc;
  if (!freeEvent) return video ? kErrRawFifoNotVideo : kErrRawFifoNotAudio;  // the job has no such medium
  for (;;) {
    // Every result other than a signalled event counts as a time-out, and the last error is set
    // first so that the log line prints it.
    if (freeEvent->Wait(qv::sys::CurrentTimeouts().rawFreeBlockMs, false) != qv::sys::kWaitObject0) {
      qv::sys::SetLastError(qv::sys::kErrorTimeout);
      return LogError(video ? kErrVideoFreeTimeout : kErrAudioFreeTimeout, "Event wait timeout(%d)\n",
                      qv::sys::GetLastError());
    }
    if (int32_t rc = video ? raw->NewVideoBlock(block) : raw->NewAudioBlock(block); rc != 0) return rc;
    if (*block) return 0;
    // Reset only after a look found nothing; left signalled, the event would make the loop spin
    // without waiting.
    freeEvent->Reset();
    *status = encStatus->ReadStatus();
    // A block freed between the look and the reset must not wait for the next one.
    if (int32_t rc = video ? raw->NewVideoBlock(block) : raw->NewAudioBlock(block); rc != 0) return rc;
    if (*block) return 0;
  }
}

// Moves one packet into the raw FIFO: take a free block, convert the data into it, queue it. If
// the wait fails there is no block to give back, so that path returns at once.
int32_t QueuePacket(CEncObject* object, CRawFIFO* raw, const SqvPacket* packet, bool video, uint16_t* request,
                    SqvStatus* status) {
  // A packet without data needs no free block and no conversion, so it cannot be held up by a full
  // FIFO here; a null block is queued in its place.
  if (!packet->pData) return video ? raw->AddVideoBlock(nullptr, request) : raw->AddAudioBlock(nullptr, request);
  CRawBlock* block = nullptr;
  if (int32_t rc = WaitFreeBlock(raw, video, &block, object->Status(), status); rc != 0) return rc;
  int32_t rc = video ? QVRawVideoConvert(object, packet, block) : QVRawAudioConvert(object, packet, block);
  if (rc == 0) rc = video ? raw->AddVideoBlock(block, request) : raw->AddAudioBlock(block, request);
  // A block not queued goes back, so a refused packet costs no block.
  if (rc != 0) (void)(video ? raw->FreeVideoBlock(block) : raw->FreeAudioBlock(block));
  // Still the conversion's or the queue's own result, since the result of giving the block back is
  // dropped.
  return rc;
}

/// Ends the raw input of an off-line job whose send thread runs, and marks the media it ended as ended in the encode
/// FIFO too. The FIFO is held for that (and only that): the receive thread, which may be ending meanwhile, frees it
/// after the marking, and the wait for the job's threads that follows holds nothing.
int32_t ForceEndInput(CEncStatus* status) {
  CRawFIFO* raw = status->Fifo().pRawFIFO.load();
  EncodeFIFOSlot::Hold fifo = status->Fifo().pEncodeFIFO.Take();
  // With no send thread or either FIFO absent there is no input to end; returning 0 lets EndEnc go
  // on to its wait.
  if (!status->HasThread(SEND_TH_SLOT) || !raw || !fifo) return 0;
  uint16_t mask = 0;
  // The mask carries the media ended here over to the encode FIFO, so both FIFOs agree on what has
  // ended.
  if (int32_t rc = raw->ForceEnd(&mask); rc != 0) return rc;
  fifo->SetEndType(mask);
  return 0;
}

}  // namespace

// On failure *out stays null and the caller owns nothing; on success it receives the new object.
int32_t CreateEncObject(CManObject* manager, CBoardObject* board, const SqvEncCondition* cond, CEncObject** out) {
  *out = nullptr;
  const uint16_t method = cond->fuwMethod;
  if (method != kQvMethodRealtime && method != kQvMethodOffline && method != kQvMethodMux)
    return LogError(kErrInvalidEncodeMethod, "Invalid encode method (0x%08X)\n", method);
  if (method != kQvMethodMux && !board) {
    return LogError(method == kQvMethodRealtime ? kErrRealtimeNoBoard : kErrOfflineNoBoard,
                    "Invalid Board handle\n");
  }
  // These checks come before an object is made, so a refusal here leaves nothing to undo.
  if (method != kQvMethodMux) {
    uint16_t outFormat = method == kQvMethodRealtime ? cond->rt.fuwOutFormat : cond->off.fuwOutFormat;
    if (int32_t rc = CheckFuncID(board, outFormat); rc != 0) return rc;
    const SqvEncParam& enc = method == kQvMethodRealtime ? cond->rt.encParam : cond->off.encParam;
    if (int32_t rc = CheckOutputsAtStart(outFormat, enc); rc != 0) return rc;
  }
  CEncObject* object = nullptr;
  int32_t rc = 0;
  switch (method) {
    case kQvMethodMux: rc = PrepareMux(manager, cond->mux, &object); break;
    case kQvMethodOffline: rc = PrepareOffline(manager, board, cond->off, &object); break;
    // Only real-time can arrive here, as other values were refused at the top.
    default: rc = PrepareRealtime(manager, board, cond->rt, &object); break;
  }
  if (rc != 0) {
    // A Prepare function can fail after it made the object, for example when the mode download
    // fails. The first error is returned whatever the deletion reports.
    if (object) (void)manager->DeleteEncObject(object);
    return rc;
  }
  *out = object;
  return 0;
}

// The gain comes from the board's adjust parameters and not from the job, so new values must be
// stored there before this is called.
int32_t SendGain(CEncObject* object) {
  SqvAdjustParam adjust{};
  (void)object->BoardParam()->Get(nullptr, nullptr, &adjust);
  SqvEncParam enc{};
  if (int32_t rc = object->Param()->GetEncParam(&enc); rc != 0) return rc;
  return qvmanPutRealParam(DeviceOf(object), adjust.wAudioInputADGain);
}

// Gathers the board's and the job's parameters and sends them to the device. The flag adds the
// control block, which goes out before the parameters.
int32_t SendJobParam(CEncObject* object, bool flag) {
  CEncParam* param = object->Param();
  SqvSystemParam system{};
  SqvAdjustParam adjust{};
  (void)object->BoardParam()->Get(&system, nullptr, &adjust);
  SqvEncParam enc{};
  if (int32_t rc = param->GetEncParam(&enc); rc != 0) return rc;
  JobDescriptor job{};
  job.fuwMethod = param->JobType();
  if (int32_t rc = param->GetOutFormat(&job.fuwOutFormat); rc != 0) return rc;
  SqvREncMethod method{};
  if (param->JobType() == kQvMethodRealtime) {
    if (int32_t rc = param->GetREncMethod(&method); rc != 0) return rc;
    // Points at a local, so the descriptor is good only for the device calls below. Other job
    // kinds carry no method pointer.
    job.pREncMethod = &method;
  }
  SqvmanHandle* device = DeviceOf(object);
  if (flag) {
    if (int32_t rc = qvmanPutControl(device, &system, &enc, &job); rc != 0) return rc;
  }
  return qvmanPutParam(device, &enc, adjust.wAudioInputADGain, &job);
}

// Polls until standby is reported, an error is recorded or the polls run out. All three return 0,
// with a warning for the last two, so a caller learns of an error from the job status and not from
// this result.
int32_t WaitStandby(CEncObject* object) {
  CEncStatus* status = object->Status();
  const qv::sys::Timeouts& t = qv::sys::CurrentTimeouts();
  for (uint32_t pass = 1; pass <= t.standbyPolls; ++pass) {
    uint32_t standby = status->GetStandby();
    g_LogObject.PrintTrace("Check StandbyDMA %d\n", standby);
    // The last pass does not sleep: with 3 polls, passes 1 and 2 sleep and pass 3 ends the loop.
    if (pass == t.standbyPolls) {
      Warn("Check StandbyDMA timeout\n");
      break;
    }
    (void)qv::sys::SleepEx(t.standbyPollMs, false);
    if (status->ReadStatus().dwErrorCode < 0) {
      Warn("Check StandbyDMA other error\n");
      break;
    }
    // Tests the value read before the sleep, so a board that is already ready still costs one
    // interval, and an error recorded meanwhile is noticed first.
    if (standby) break;
  }
  return 0;
}

// kRTStartStart only sends START to a board already prepared. The two standby flags start the
// receive thread, which posts the reads, before the board is told to stand by.
int32_t StartRealtime(CEncObject* object, uint32_t flag) {
  SqvmanHandle* device = DeviceOf(object);
  if (flag == kRTStartStart) return qvmanAction(device, qvmanSTART);
  if (flag != kRTStartStandby && flag != kRTStartStandbyStopOnFailure)
    return LogError(kErrRealtimeStartFlag, "Invalid realtime encode flag\n");
  int32_t rc = StartThread(RECEIVE_TH_SLOT, object, ReceiveThread);
  // Kept apart because rc is overwritten below; only a thread that did start may be waited for.
  const bool started = rc == 0;
  if (rc == 0) rc = qvmanAction(device, qvmanSTANDBY);
  if (rc == 0) rc = WaitStandby(object);
  if (rc != 0) {
    if (flag == kRTStartStandbyStopOnFailure) (void)qvmanAction(device, qvmanSTOP);
    if (started) {
      // Must come before the wait, since the recorded error is what makes the thread end.
      RecordFailure(object, rc);
      (void)WaitThreadEnd(RECEIVE_TH_SLOT, object);
    }
  }
  return rc;
}

int32_t StartRTEnc(CEncObject* object) {
  SqvREncMethod method{};
  if (!object->BoardParam()) {
    // A file-multiplex job has no board to start.
    int32_t rc = object->Param()->GetREncMethod(&method);
    // Never reports success: if the getter returns 0, an error code takes its place.
    return rc != 0 ? rc : kErrEncParamGetREncMethod;
  }
  if (int32_t rc = SendGain(object); rc != 0) return rc;
  if (int32_t rc = object->Param()->GetREncMethod(&method); rc != 0) return rc;
  // Only method 0 is started by hand; for the others the call succeeds without touching the board
  // beyond the gain.
  if (method.fudwMethod != 0) {
    g_LogObject.PrintTrace("Nothing Encode Method\n");
    return 0;
  }
  g_LogObject.PrintTrace("Manual Start/Stop\n");
  int32_t rc = StartRealtime(object, kRTStartStart);
  // Stops the board and waits for the receive thread, while the caller still gets the START error.
  if (rc != 0) (void)EndEnc(object);
  return rc;
}

// Starts the send thread, then takes the board through STANDBY and START. START is sent only if
// STANDBY succeeded, and the settling pause follows whatever START returned.
int32_t StartOffline(CEncObject* object) {
  SqvmanHandle* device = DeviceOf(object);
  int32_t rc = StartThread(SEND_TH_SLOT, object, SendThread);
  const bool started = rc == 0;
  if (rc == 0) rc = qvmanAction(device, qvmanSTANDBY);
  if (started && rc == 0) {
    rc = qvmanAction(device, qvmanSTART);
    (void)qv::sys::SleepEx(qv::sys::CurrentTimeouts().offlineStartSettleMs, false);
  }
  if (rc < 0 && started) {
    RecordFailure(object, rc);
    (void)WaitThreadEnd(SEND_TH_SLOT, object);
  }
  return rc;
}

/// The raw FIFO outlives the send thread; once that thread has ended, nothing takes packets from it any more.
static bool SendThreadTakesPackets(CEncStatus* status) {
  uint32_t state = status->GetThreadStat(SEND_TH_SLOT);
  return state != TH_STAT_END && state != TH_STAT_ERROR;
}

int32_t AddPacket(CEncObject* object, const SqvPacket* packet, uint16_t* request, SqvStatus* status,
                  uint32_t* isEncoding) {
  CEncStatus* encStatus = object->Status();
  *status = encStatus->ReadStatus();
  // Once a failure is recorded, each further packet is turned away with that same code.
  if (status->dwErrorCode < 0) return status->dwErrorCode;

  int32_t rc = 0;
  const uint32_t type = packet->fudwType;
  if (type != kPacketVideo1 && type != kPacketVideo2 && type != kPacketAudio) {
    rc = LogError(kErrPacketType, "Invalid packet type (0x%08X)\n", type);
  } else if (CRawFIFO* raw = encStatus->Fifo().pRawFIFO.load(); raw && SendThreadTakesPackets(encStatus)) {
    // Both video types take the same path; only 0x10000 goes to the audio side.
    rc = QueuePacket(object, raw, packet, type != kPacketAudio, request, status);
  } else {
    // The send thread has ended (or never ran): nothing takes packets any more.
    rc = LogError(kErrEncParamRawFIFO, "Invalid access to CEncParam\n");
  }

  if (rc == 0) {
    *status = encStatus->ReadStatus();
    // A positive code means encoding goes on: 5 gives 1 and 0 gives 0. The pointer may be null.
    if (isEncoding) *isEncoding = status->dwErrorCode > 0 ? 1 : 0;
    return 0;
  }
  *status = encStatus->ReadStatus();
  // A thread may have failed while the packet was in hand. Its code is returned in preference to
  // the packet's error and is not overwritten by it.
  if (status->dwErrorCode < 0) return status->dwErrorCode;
  SetErrorCode(encStatus, rc, kErrorModuleHost, rc);
  return rc;
}

// Ends a job by its kind: real-time stops the board, off-line ends the raw input, multiplex just
// waits for its stream thread.
int32_t EndEnc(CEncObject* object) {
  CEncStatus* status = object->Status();
  switch (object->Param()->JobType()) {
    case kQvMethodRealtime: {
      SqvmanHandle* device = DeviceOf(object);
      if (status->HasThread(RECEIVE_TH_SLOT)) {
        uint32_t stat = status->GetThreadStat(RECEIVE_TH_SLOT);
        // STOP goes out only while the receive thread is in standby or running; in other states
        // there is no transfer to stop.
        if (stat == TH_STAT_STANDBY || stat == TH_STAT_RUN) (void)qvmanAction(device, qvmanSTOP);
      }
      if (status->ErrorCode() < 0) {
        if (int32_t rc = qvmanAction(device, qvmanABORT); rc != 0) return rc;
      }
      return WaitThreadEnd(RECEIVE_TH_SLOT, object);
    }
    case kQvMethodOffline: {
      if (int32_t rc = ForceEndInput(status); rc != 0) return rc;
      // The result is dropped so that a failing abort does not skip the wait for the send thread.
      if (status->ErrorCode() < 0) (void)qvmanAction(DeviceOf(object), qvmanABORT);
      return WaitThreadEnd(SEND_TH_SLOT, object);
    }
    case kQvMethodMux:
      (void)WaitThreadEnd(STREAM_TH_SLOT, object);
      return 0;
    default:
      return LogError(kErrEndMethod, "Invalid encode method\n");
  }
}

void ResetEncStatus(CEncObject* object) {
  CEncStatus* status = object->Status();
  // Clears by position, one 4-byte word at a time, from isALeftOverflow up to but not including
  // isAEmphasis. A field added inside this range is cleared too; what lies outside both ranges
  // keeps its value.
  for (size_t offset = offsetof(SqvStatus, isALeftOverflow); offset < offsetof(SqvStatus, isAEmphasis); offset += 4)
    status->SetStatusWord(offset, 0);
  for (size_t offset = offsetof(SqvStatus, fuwAudioWarning); offset < sizeof(SqvStatus); offset += 4)
    status->SetStatusWord(offset, 0);
}

int32_t SetAdjustParam(CEncObject* object, const SqvAdjustParam* in, SqvAdjustParam* out) {
  CBoardParam* board = object->BoardParam();
  if (!board) return LogError(kErrEncParamEncParam, "Invalid access to CEncParam\n");
  if (in) {
    (void)board->Set(nullptr, nullptr, in);
    // Works only after the store above, because SendGain reads the gain back from the board
    // parameters.
    if (int32_t rc = SendGain(object); rc != 0) return rc;
  }
  // Read last, so the caller sees the values just set; with a null input the call is a plain read.
  if (out) (void)board->Get(nullptr, nullptr, out);
  return 0;
}

int32_t SetRealtimeParam(CEncObject* object, const SqvEncParam* in, SqvEncParam* out) {
  if (in) {
    uint16_t volume = 0;
    (void)object->Status()->GetAudioVolume(&volume);
    // The object takes the values first, so a set it refuses never reaches the board.
    if (int32_t rc = object->Param()->SetRealtimeParam(in); rc != 0) return rc;
    if (int32_t rc = qvmanSetRTParam(DeviceOf(object), in, volume); rc != 0) return rc;
  }
  if (out) return object->Param()->GetEncParam(out);
  return 0;
}

int32_t ReadReport(CEncObject* object, SqvReport* report) {
  CEncStatus* status = object->Status();
  *report = SqvReport{};
  (void)status->GetReport(&report->udwVideoStatus1, &report->udwVideoStatus2, &report->udwAudioStatus);
  if (int32_t rc = status->GetVideoFrames(&report->udwVideoFramesLow, &report->udwVideoFramesHigh); rc != 0)
    return rc;
  if (int32_t rc = status->GetAudioFrames(&report->udwAudioFramesLow, &report->udwAudioFramesHigh); rc != 0)
    return rc;
  bool counted = false;
  // The hold covers only the three counts and ends with this block, before the board is queried.
  if (EncodeFIFOSlot::Hold fifo = status->Fifo().pEncodeFIFO.Take()) {
    const uint32_t free = static_cast<uint32_t>(fifo->FreeCount());
    const uint32_t queued = static_cast<uint32_t>(fifo->QueuedCount());
    const uint32_t filled = static_cast<uint32_t>(fifo->FilledCount());
    // With 5 free, 2 queued and 1 filled, the report shows 8 buffers, 3 occupied blocks and an
    // occupied figure of 5.
    report->udwBuffers = free + queued + filled;
    report->udwOccupiedBlocks = queued + filled;
    report->udwOccupied = report->udwOccupiedBlocks + 2;
    counted = true;
  }
  if (counted) {
    // The FIFO's blocks are made with the board's receive buffer size, which the board is asked for again.
    SqvQVInfo info{};
    // The device reports kilobytes: 64 becomes 65536. Without an encode FIFO or a board, or if the
    // query fails, the size is not filled in.
    if (object->BoardParam() && qvmanGetInfo(DeviceOf(object), &info) == 0)
      report->udwBufferSize = info.udwKByteOfMaxReceiveBuffer * 1024;
  }
  report->udwReportVersion = 2;
  report->udwReserved = 0;
  return 0;
}

}  // namespace qv::manager
