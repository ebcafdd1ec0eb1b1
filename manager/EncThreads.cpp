// The receive and send threads of an encoder object and the start of its stream thread.
#include "manager/EncThreads.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "QvOutput.h"
#include "manager/BoardDevice.h"
#include "manager/CBoardParam.h"
#include "manager/CEncObject.h"
#include "manager/RawConvert.h"
#include "platform/sys/Event.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/Wait.h"
#include "stream/es/PictureHeaderReader.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;
using namespace qv::manager;

namespace {

constexpr uint16_t kJobRealtime = 1;
constexpr uint16_t kJobOffline = 2;
constexpr uint16_t kJobMux = 3;

/// The stream thread's procedure per output kind. Built on first use, so a format thread may register itself from
/// a static initializer in any translation unit.
struct ProcTable {
  std::mutex lock;
  std::array<EncThreadProc, static_cast<size_t>(StreamProcedure::kCount)> procs;
};

ProcTable& Procs() {
  static ProcTable table;
  return table;
}

EncThreadProc StreamProc(StreamProcedure which) {
  std::lock_guard<std::mutex> lock(Procs().lock);
  return Procs().procs[static_cast<size_t>(which)];
}

void Warn(const char* text) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning(text);
}

SqvmanHandle* DeviceOf(CEncObject* object) {
  CBoardParam* board = object->BoardParam();
  return board ? board->Device() : nullptr;
}

// ---- Receive side ----------------------------------------------------------------------------------------------

/// Records a failure of the completion routine; the loop sees it at its next event or time-out.
void CallbackFailed(CEncStatus* status, int32_t code, uint32_t module, int32_t detail) {
  SetErrorCode(status, code, module, detail);
  status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_ERROR);
}

int32_t AddFrames(CEncStatus* status, uint32_t pictures) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (int32_t rc = status->GetVideoFrames(&low, &high); rc != 0) return rc;
  uint32_t sum = low + pictures;
  if (sum < low) ++high;
  if (int32_t rc = status->SetVideoFrames(sum, high); rc != 0) return rc;
  g_LogObject.PrintTrace("ReceiveCallback VideoFrameNum = %d\n", sum);
  if (int32_t rc = status->GetAudioFrames(&low, &high); rc != 0) return rc;
  sum = low + 1;
  if (sum < low) ++high;
  if (int32_t rc = status->SetAudioFrames(sum, high); rc != 0) return rc;
  g_LogObject.PrintTrace("ReceiveCallback AudioFrameNum = %d\n", sum);
  return 0;
}

/// The block's coded pictures: its picture headers less the one that marks the end of the data, which heads the
/// sequence end code and no picture. A block whose sizes do not fit counts as its header says (it is refused).
uint32_t PicturesOf(const CEncodeBlock* block, const SqvDMAInfo& header) {
  uint32_t size = 0, end = 0;
  uint8_t* headers = nullptr;
  if (block->GetPictureArea(&size, &headers, &end) != 0 || !headers) return header.udwPictureCount;
  uint32_t pictures = 0;
  for (uint32_t at = 0; at + sizeof(SPictureData) <= size; at += sizeof(SPictureData)) {
    SPictureData picture;
    std::memcpy(&picture, headers + at, sizeof picture);
    if (!picture.EndOfData()) ++pictures;
  }
  return pictures;
}

/// A completed read's block, handed on: once the job has started, the counters take the block's pictures and frame,
/// the block joins the FIFO and its ends follow; before it, an empty block goes back.
int32_t TakeBlock(CEncStatus* status, CEncodeFIFO* fifo, CEncodeBlock* block, const SqvDMAInfo& header,
                  uint32_t* module) {
  uint32_t started = 0;
  fifo->GetStartFlag(&started);
  if (started) {
    g_LogObject.PrintTrace("Start DMA\n");
  } else if (header.IsEmpty()) {
    g_LogObject.PrintTrace("Empty DMA\n");
    return fifo->FreeBlock(block);
  } else {
    g_LogObject.PrintTrace("Turn Start DMA\n");
    fifo->SetStartFlag(1);
    fifo->SetStartDMA(block);
  }
  // Counted before it joins the FIFO: the stream thread reads the end marks of the block itself, and an output
  // that takes its totals from these counters when it ends would otherwise miss the last block's pictures.
  if (int32_t rc = AddFrames(status, PicturesOf(block, header)); rc != 0) return rc;
  const int32_t rc = fifo->AddBlock(block);
  if (rc == kErrEncodeBlockOverrun) *module = kErrorModuleBoard;  // the board's sizes are at fault
  if (rc != 0) return rc;
  if (header.IsEndOfAudio()) fifo->SetEndType(EFIFO_AUDIO);
  if (header.IsEndOfVideo()) fifo->SetEndType(EFIFO_VIDEO);
  return 0;
}

/// The receive loop; 0 when it ends without a failure (outstanding reads cancelled), else the failure.
int32_t ReceiveLoop(CEncObject* object, CEncodeFIFO* fifo, SqvmanHandle* device) {
  CEncStatus* status = object->Status();
  const uint16_t jobType = object->Param()->JobType();
  qv::sys::Event* freeEvent = nullptr;
  if (int32_t rc = fifo->GetFreeEvent(&freeEvent); rc != 0) return rc;
  g_LogObject.PrintTrace("Receive Thread : uwMethod %d\n", jobType);
  bool retry = true;
  qv::sys::Waitable* events[] = {freeEvent, &status->FailedEvent()};
  for (;;) {
    // A failed job (the completion routine's failure among them) ends the wait as its time-out would.
    uint32_t wait = qv::sys::WaitForAny(events, qv::sys::CurrentTimeouts().workerEventMs, true);
    if (wait == qv::sys::kWaitIoCompletion) continue;
    if (wait == qv::sys::kWaitObject0) {
      uint32_t end = 0;
      if (int32_t rc = fifo->CheckEnd(&end); rc != 0) return rc;
      if (end) break;
      retry = true;
      CEncodeBlock* block = nullptr;
      EncodeBlockControl* control = nullptr;
      if (int32_t rc = fifo->GetBlock(&block, &control); rc != 0) return rc;
      if (!block) {
        // Reset first, then look again: a block freed between the look and the reset is not missed.
        freeEvent->Reset();
        if (int32_t rc = fifo->GetBlock(&block, &control); rc != 0) return rc;
        if (block) freeEvent->Set();
      }
      if (block) {
        if (int32_t rc = qvmanReceive(device, block, control); rc != 0) return rc;
      }
      if (int32_t code = status->ErrorCode(); code < 0) {
        Warn("Receive Th. end by Other Th error\n");
        return code;
      }
      continue;
    }
    // time-out
    SqvStatus snapshot = status->ReadStatus();
    if (int32_t code = snapshot.dwErrorCode; code < 0) {
      Warn("Receive Th. end by Other Th error\n");
      return code;
    }
    uint32_t streamStat = status->GetThreadStat(STREAM_TH_SLOT);
    if (streamStat == TH_STAT_IDLE) {
      g_LogObject.PrintTrace("Receive Th. end on Standby mode\n");
      break;
    }
    if (streamStat == TH_STAT_END) {
      g_LogObject.PrintTrace("Receive Th. end by Stream Th end\n");
      break;
    }
    if (streamStat == TH_STAT_ERROR) {
      Warn("Receive Th. end by Stream Th error\n");
      break;
    }
    if (jobType != kJobOffline) return LogError(kErrEncodeFIFOTimeout, "EncodeFIFO timeout\n");
    g_LogObject.PrintTrace("Wait check RawFIFO\n");
    uint32_t sendEnd = 1;
    if (CRawFIFO* raw = status->Fifo().pRawFIFO.load()) {
      if (int32_t rc = raw->IsSendEnd(&sendEnd); rc != 0) return rc;
    }
    if (sendEnd) {
      if (!retry) return LogError(kErrOfflineCrash, "Offline Crash\n");
      Warn("Check Retry Receive Th. end by Send Th end\n");
      retry = false;
    }
  }
  return qvmanIOCancel(device);
}

/// The receive thread's work: the encode FIFO, the stream thread, the receive loop. The FIFO is handed to `owned` as
/// soon as it exists, so the caller frees it whatever happens.
int32_t ReceiveRun(CEncObject* object, std::unique_ptr<CEncodeFIFO>& owned) {
  CEncStatus* status = object->Status();
  CEncParam* param = object->Param();
  CBoardParam* board = object->BoardParam();
  if (!board) return LogError(kErrEncParamEncParam, "Invalid access to CEncParam\n");
  SqvmanHandle* device = board->Device();
  SqvSystemParam system{};
  (void)board->Get(&system, nullptr, nullptr);
  SqvEncParam enc{};
  if (int32_t rc = param->GetEncParam(&enc); rc != 0) return rc;
  SqvQVInfo info{};
  if (int32_t rc = qvmanGetInfo(device, &info); rc != 0) return rc;
  uint16_t outFormat = 0;
  if (int32_t rc = param->GetOutFormat(&outFormat); rc != 0) return rc;
  // The board produces nothing for an off-line job whose only output is LPCM.
  const bool skipLoop =
      param->JobType() == kJobOffline && (outFormat & kQvOutLPCM) != 0 && (outFormat & kQvOutVideoES) == 0;

  owned.reset(new (std::nothrow) CEncodeFIFO);
  CEncodeFIFO* fifo = owned.get();
  if (!fifo) return LogError(kErrEncodeFIFOAlloc, "Encode FIFO Alloc\n");
  fifo->SetIoCancel([device] { return qvmanIOCancel(device); });
  const int16_t initial = system.wNumOfTransBufInit;
  const int16_t maximum = system.wNumOfTransBufMax;
  if (int32_t rc = fifo->Open(initial, maximum, info.udwKByteOfMaxReceiveBuffer * 1024, object, ReceiveCallback);
      rc != 0)
    return rc;
  status->Fifo().pEncodeFIFO.Publish(fifo);
  status->SetStandby(0);
  status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_STANDBY);
  if (int32_t rc = StartStreamThread(object); rc != 0) return rc;
  auto standby = status->GetInitFinishEvent(RECEIVE_TH_SLOT);
  if (!standby) return LogError(kErrReceiveStandbyEventNull, "Receive thread Standby event is NULL\n");
  standby->Set();

  if (!skipLoop) return ReceiveLoop(object, fifo, device);
  return 0;
}

/// Withdraws the published encode FIFO and frees it once no other thread holds it; the stream thread has ended.
void DropEncodeFIFO(CEncStatus* status, std::unique_ptr<CEncodeFIFO>& fifo) {
  (void)status->Fifo().pEncodeFIFO.Withdraw();
  fifo.reset();
}

// ---- Send side -------------------------------------------------------------------------------------------------

struct RawMedium {
  bool video;
  qv::sys::Event* addEvent = nullptr;
  bool ended = false;
};

int32_t GetRawBlock(CRawFIFO* raw, bool video, CRawBlock** block, uint16_t* state) {
  return video ? raw->GetVideoBlock(block, state) : raw->GetAudioBlock(block, state);
}

int32_t PutBlock(SqvmanHandle* device, CRawFIFO* raw, bool video, CRawBlock* block) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  if (int32_t rc = block->GetArea(&size, &data); rc != 0) return rc;
  int32_t rc = video ? qvmanPutVideo(device, data, size) : qvmanPutAudio(device, data, size);
  int32_t freed = video ? raw->FreeVideoBlock(block) : raw->FreeAudioBlock(block);
  return rc != 0 ? rc : freed;
}

int32_t EndCommand(SqvmanHandle* device, bool video) {
  if (video) {
    g_LogObject.PrintTrace("Send Offline Video Dummy Command\n");
    return qvmanPutVideo(device, nullptr, 0);
  }
  g_LogObject.PrintTrace("Send Offline Audio Dummy Command\n");
  return qvmanPutAudio(device, nullptr, 0);
}

/// Holds the sender back while the board's output is not collected.
int32_t Pace(CEncStatus* status) {
  EncodeFIFOSlot::Hold fifo = status->Fifo().pEncodeFIFO.Take();
  return fifo ? fifo->SendWait() : 0;
}

/// A wait on the add events that found nothing: 1 to go on waiting, 0 to end the loop, or the other thread's
/// failure.
int32_t OnSendTimeout(CEncStatus* status) {
  SqvStatus snapshot = status->ReadStatus();
  if (int32_t code = snapshot.dwErrorCode; code < 0) {
    Warn("Send Th. end by Other Th error\n");
    return code;
  }
  return status->GetThreadStat(RECEIVE_TH_SLOT) == TH_STAT_STANDBY ? 1 : 0;
}

/// True while the medium still has something for the sender, so its add event must stay set.
bool HasWork(CRawFIFO* raw, bool video) {
  return video ? raw->VideoQueued() > 0 || raw->VideoEnded() : raw->AudioQueued() > 0 || raw->AudioEnded();
}

void ResetAddEvents(CRawFIFO* raw, std::initializer_list<RawMedium*> media) {
  g_LogObject.PrintTrace("Reset add event for RAWFIFO\n");
  for (RawMedium* m : media) {
    m->addEvent->Reset();
    // An add that fell between the look and the reset is not lost.
    if (HasWork(raw, m->video)) m->addEvent->Set();
  }
}

int32_t MediumLoop(CEncStatus* status, CRawFIFO* raw, SqvmanHandle* device, bool video) {
  RawMedium medium{video};
  int32_t rc = video ? raw->GetVideoAddEvent(&medium.addEvent) : raw->GetAudioAddEvent(&medium.addEvent);
  if (rc != 0) return rc;
  qv::sys::Waitable* events[] = {medium.addEvent, &status->FailedEvent()};
  for (;;) {
    uint32_t wait = qv::sys::WaitForAny(events, qv::sys::CurrentTimeouts().workerEventMs, true);
    if (wait == qv::sys::kWaitIoCompletion) continue;
    if (wait != qv::sys::kWaitObject0) {
      int32_t next = OnSendTimeout(status);
      if (next != 1) return next;
      continue;
    }
    CRawBlock* block = nullptr;
    uint16_t state = 0;
    if (rc = GetRawBlock(raw, video, &block, &state); rc != 0) return rc;
    if (state == END_RAW_BLOCK) return 0;
    if (block) {
      if (rc = PutBlock(device, raw, video, block); rc != 0) return rc;
      if (rc = Pace(status); rc != 0) return rc;
    } else {
      ResetAddEvents(raw, {&medium});
    }
  }
}

int32_t CombinedLoop(CEncStatus* status, CRawFIFO* raw, SqvmanHandle* device) {
  RawMedium audio{false};
  RawMedium video{true};
  if (int32_t rc = raw->GetAudioAddEvent(&audio.addEvent); rc != 0) return rc;
  if (int32_t rc = raw->GetVideoAddEvent(&video.addEvent); rc != 0) return rc;
  qv::sys::Waitable* events[] = {audio.addEvent, video.addEvent, &status->FailedEvent()};
  for (;;) {
    uint32_t wait = qv::sys::WaitForAny(events, qv::sys::CurrentTimeouts().workerEventMs, true);
    if (wait == qv::sys::kWaitIoCompletion) continue;
    if (wait != qv::sys::kWaitObject0 && wait != qv::sys::kWaitObject0 + 1) {
      int32_t next = OnSendTimeout(status);
      if (next != 1) return next;
      continue;
    }
    bool sent = false;
    for (RawMedium* m : {&audio, &video}) {
      if (m->ended) continue;
      CRawBlock* block = nullptr;
      uint16_t state = 0;
      if (int32_t rc = GetRawBlock(raw, m->video, &block, &state); rc != 0) return rc;
      if (state == END_RAW_BLOCK) {
        g_LogObject.PrintTrace(m->video ? "Send Offline Each Video Dummy Command\n"
                                        : "Send Offline Each Audio Dummy Command\n");
        if (int32_t rc = EndCommand(device, m->video); rc != 0) return rc;
        m->ended = true;
      } else if (block) {
        if (int32_t rc = PutBlock(device, raw, m->video, block); rc != 0) return rc;
        sent = true;
      }
    }
    if (audio.ended && video.ended) return 0;
    if (sent) {
      if (int32_t rc = Pace(status); rc != 0) return rc;
    } else {
      ResetAddEvents(raw, {&audio, &video});
    }
  }
}

/// The send thread's set-up: the mode (1 video, 2 audio, 3 both) from the output format, and the raw FIFO sized
/// for it; the raw FIFO is handed out in *out and published as soon as it exists.
int32_t SendInit(CEncObject* object, uint32_t* mode, uint16_t* outFormat, CRawFIFO** out) {
  CEncParam* param = object->Param();
  CEncStatus* status = object->Status();
  if (int32_t rc = param->GetOutFormat(outFormat); rc != 0) return rc;
  SqvVideoInfo video{};
  SqvAudioInfo audio{};
  *mode = 0;
  if (*outFormat & kQvOutVideoES) {
    if (int32_t rc = param->GetVideoInfo(&video); rc != 0) return rc;
    *mode |= 1;
  }
  if (*outFormat & kQvOutAudioBits) {
    if (int32_t rc = param->GetAudioInfo(&audio); rc != 0) return rc;
    *mode |= 2;
  }
  const uint32_t bytesPerSample = audio.wBitPerSample > 0 ? static_cast<uint32_t>(audio.wBitPerSample) / 8 : 0;
  uint32_t samplesPerFrame = 0;
  uint32_t audioFrameBytes = 0;
  if (*outFormat & kQvOutLPCM) {
    // LPCM is kept in its output's channels (the raw audio converter makes them from the input's).
    SqvEncParam enc{};
    if (int32_t rc = param->GetEncParam(&enc); rc != 0) return rc;
    const int channels = audio.wBitPerSample == 8 || audio.wBitPerSample == 16
                             ? qv::manager::LPCMChannels(enc.pcmParam.fuwChannelConfig)
                             : std::max<int>(audio.wNumChannel, 1);
    samplesPerFrame = 1536;
    audioFrameBytes = bytesPerSample * 1536 * static_cast<uint32_t>(channels);
  } else {
    // Two channels whatever the input: the raw audio converter doubles mono input.
    const bool mpeg1 = (*outFormat & kQvOutMPEG1Audio) != 0;
    samplesPerFrame = mpeg1 ? 1152 : 1536;
    audioFrameBytes = bytesPerSample * (mpeg1 ? 2304 : 3072);
  }
  const uint32_t width = video.wNumPixelOfLine > 0 ? static_cast<uint32_t>(video.wNumPixelOfLine) : 0;
  const uint32_t lines = video.wNumLine > 0 ? static_cast<uint32_t>(video.wNumLine) : 0;

  auto* raw = new (std::nothrow) CRawFIFO;
  if (!raw) return LogError(kErrRawFIFOAlloc, "Raw FIFO Alloc\n");
  *out = raw;
  // Published at once: the encoder object owns it from here and frees it when the job ends.
  status->Fifo().pRawFIFO.store(raw);
  if (int32_t rc = raw->Open((*outFormat & kQvOutLPCM) ? 40 : 5, audioFrameBytes, audio.udwSamplePerSec,
                             samplesPerFrame, 5, width * lines * 2, video.udwFramePer10000Second);
      rc != 0)
    return LogError(rc, "Raw FIFO Alloc\n");
  status->SetThreadStat(SEND_TH_SLOT, TH_STAT_STANDBY);
  if (int32_t rc = StartThread(RECEIVE_TH_SLOT, object, ReceiveThread); rc != 0) return rc;
  auto standby = status->GetInitFinishEvent(SEND_TH_SLOT);
  if (!standby) return LogError(kErrSendStandbyEventNull, "Send thread Standby event is NULL\n");
  standby->Set();
  return 0;
}

/// The send thread's work by mode: the loops that send the raw FIFO's frames to the board, then the end commands.
int32_t SendByMode(CEncStatus* status, CRawFIFO* raw, SqvmanHandle* device, uint32_t mode, uint16_t outFormat) {
  g_LogObject.PrintTrace("Send Offline Mode %d\n", mode);
  const bool lpcm = (outFormat & kQvOutLPCM) != 0;
  switch (mode) {
    case 1:
      if (int32_t rc = MediumLoop(status, raw, device, true); rc != 0) return rc;
      return EndCommand(device, true);
    case 2:
      if (lpcm) {
        // LPCM never goes to the board: the stream thread reads it from the raw FIFO.
        (void)qv::sys::SleepEx(qv::sys::CurrentTimeouts().lpcmOnlySendPauseMs, false);
        return 0;
      }
      if (int32_t rc = MediumLoop(status, raw, device, false); rc != 0) return rc;
      return EndCommand(device, false);
    case 3:
      if (lpcm) {
        if (int32_t rc = MediumLoop(status, raw, device, true); rc != 0) return rc;
        if (int32_t rc = EndCommand(device, false); rc != 0) return rc;
        return EndCommand(device, true);
      }
      return CombinedLoop(status, raw, device);
    default:
      return 0;
  }
}

}  // namespace

namespace qv::manager {

void SetStreamProcedure(StreamProcedure which, EncThreadProc proc) {
  std::lock_guard<std::mutex> lock(Procs().lock);
  Procs().procs[static_cast<size_t>(which)] = std::move(proc);
}

int32_t SelectStreamProcedure(CEncObject* object, EncThreadProc* out) {
  CEncParam* param = object->Param();
  uint16_t outType = 0;
  uint16_t outFormat = 0;
  if (int32_t rc = param->GetOutType(&outType); rc != 0) return rc;
  if (int32_t rc = param->GetOutFormat(&outFormat); rc != 0) return rc;
  g_LogObject.PrintTrace("Hide fuwOutType=%lx, fuwOutFormat=%lx\n", outType, outFormat);
  if (outType == 0 || outType > 3) return LogError(kErrStreamOutType, "Invalid data found\n");
  StreamProcedure which = StreamProcedure::kCount;
  if (outType == 1) {
    which = StreamProcedure::kMultiplexStream;
  } else if (param->JobType() == kJobMux) {
    which = StreamProcedure::kMultiplex;
  } else if (outFormat & kQvOutVOB) {
    which = StreamProcedure::kVOBFormat;
  } else if (outFormat & kQvOutProgram) {
    which = StreamProcedure::kPSFormat;
  } else if (outFormat & kQvOutESBits) {
    which = StreamProcedure::kESFormat;
  }
  if (which != StreamProcedure::kCount) *out = StreamProc(which);
  // A stream procedure this build does not have refuses its outputs like an unknown format.
  if (which == StreamProcedure::kCount || !*out) return LogError(kErrStreamFormat, "Invalid data found\n");
  return 0;
}

int32_t CheckDMAstatus(const SqvDMAInfo& header, int32_t* detail) {
  int32_t result = 0;
  auto errorLine = [](const char* text) { (void)LogError(-1, "%s\n", text); };
  if (header.udwVideoStatus != 0) {
    result = -1;
    if (header.udwVideoStatus & 0x1) errorLine("Field Buffer Overflow");
    if (header.udwVideoStatus & 0x2) errorLine("No input video data");
    if (header.udwVideoStatus & 0x4) errorLine("Realtime crash");
  }
  if (header.udwAudioError != 0) {
    result = -1;
    if (header.udwAudioError & 0x1) errorLine("Audio unlock input");
    if (header.udwAudioError & 0x2) errorLine("Audio Realtime crash");
  }
  if (header.udwAudioWarning & 0x1) Warn("Audio miss sampling\n");
  if (header.udwAudioWarning & 0x2) Warn("Audio miss emphasis\n");
  switch (header.udwAudioStatus) {
    case 0: g_LogObject.PrintTrace("Audio standby\n"); break;
    case 1: g_LogObject.PrintTrace("Audio start\n"); break;
    case 2: g_LogObject.PrintTrace("Audio stop\n"); break;
    default: break;
  }
  if (header.Vhd1ErrorData != 0) {
    result = -1;
    errorLine("Vhd1ErrorData");
  }
  if (header.Vhd2WarnData != 0) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("Vhd2WarnData %08x\n", header.Vhd2WarnData);
  }
  if (header.Vhd3Status1 != 0) g_LogObject.PrintTrace("Vhd3Status1 %08x\n", header.Vhd3Status1);
  if (header.Vhd4Status2 != 0) g_LogObject.PrintTrace("Vhd4Status2 %08x\n", header.Vhd4Status2);
  if (header.IsEndOfAudio()) g_LogObject.PrintTrace("End Of Audio DMA\n");
  if (header.IsEndOfVideo()) g_LogObject.PrintTrace("End Of Video DMA\n");
  if (result == -1) {
    *detail = static_cast<int32_t>((header.udwVideoStatus & 0xFF) | (header.udwAudioError & 0xFF) << 8 |
                                   (header.Vhd1ErrorData & 0xFF) << 16);
  }
  g_LogObject.PrintTrace("Status %08x\n", header.udwVideoStatus);
  g_LogObject.PrintTrace("Audio Stuffing %02x\n", header.Flags() & SqvDMAInfo::kAudioStuffing);
  g_LogObject.PrintTrace("Audio Size %d\n", header.AudioDataSize());
  g_LogObject.PrintTrace("Audio Stuffing Size %d\n", header.HasAudioStuffing() ? header.AudioStuffingSize() : 0u);
  g_LogObject.PrintTrace("Video Size %d\n", header.udwVideoSize);
  g_LogObject.PrintTrace("Picture Size %d\n", header.udwPictureCount * SqvDMAInfo::kPictureHeaderSize);
  return result;
}

}  // namespace qv::manager

void ReceiveCallback(uint32_t /*error*/, uint32_t bytes, qv::sys::OVERLAPPED* overlapped) {
  // Only the byte count tells success; the completion's own error is not looked at.
  EncodeBlockControl* control = EncodeBlockControl::FromOverlapped(overlapped);
  CEncObject* object = control->pEncObject;
  CEncodeFIFO* fifo = control->pFIFO;
  CEncodeBlock* block = control->pBlock;
  CEncStatus* status = object->Status();
  SqvmanHandle* device = DeviceOf(object);
  g_LogObject.PrintTrace("ReceiveCallback dwByteOfTransfer %d\n", bytes);
  if (bytes == 0) {
    uint32_t driverError = 0;
    (void)qvmanGetError(device, &driverError);
    (void)LogError(kErrDMANoData, "Error DMA Data : DriverErrorCode %08x\n", driverError);
    CallbackFailed(status, kErrDMANoData, kErrorModuleBoard, static_cast<int32_t>(driverError));
    return;
  }
  uint32_t size = 0;
  uint8_t* dma = nullptr;
  if (int32_t rc = block->GetDMAArea(&size, &dma); rc != 0) return CallbackFailed(status, rc, kErrorModuleHost, rc);
  const SqvDMAInfo header = SqvDMAInfo::Read(dma);
  (void)status->SetAudioPeak(header.udwLeftPeak, header.udwRightPeak);
  (void)status->SetReport(header.Vhd3Status1, header.Vhd4Status2, header.udwAudioStatus);

  const auto byte = [](uint32_t word) { return static_cast<uint8_t>(word); };
  if (header.IsTimeCodeValid()) {
    SqvTimeCode tc{};
    tc.bHour = byte(header.udwTcHours);
    tc.bMinute = byte(header.udwTcMinutes);
    tc.bSecond = byte(header.udwTcSeconds);
    tc.bFrame = byte(header.udwTcFrames);
    status->SetEncodedTimeCode(tc);
  }
  g_LogObject.PrintTrace("Time Code hh:mm:ss, ff  = %d:%d:%d, %d\n", byte(header.udwTcHours),
                         byte(header.udwTcMinutes), byte(header.udwTcSeconds), byte(header.udwTcFrames));

  status->OrStatusHalf(offsetof(SqvStatus, fuwGlobalWarning), header.GlobalWarning());
  status->OrStatusHalf(offsetof(SqvStatus, fuwAudioWarning), static_cast<uint16_t>(header.udwAudioWarning));
  status->OrStatusHalf(offsetof(SqvStatus, fuwVideoWarning), static_cast<uint16_t>(header.Vhd2WarnData));

  int32_t detail = 0;
  if (qv::manager::CheckDMAstatus(header, &detail) != 0) {
    uint32_t driverError = 0;
    (void)qvmanGetError(device, &driverError);
    (void)LogError(kErrCheckDMAstatus, "CheckDMAstatus : DriverErrorCode %08x\n", driverError);
    return CallbackFailed(status, kErrCheckDMAstatus, kErrorModuleBoard, detail);
  }

  if (!status->GetStandby()) {
    g_LogObject.PrintTrace("Standby DMA\n");
    const uint32_t attributes = header.udwAudioAttributes & 0xFF;
    status->SetAudioStatusBits((attributes & 0x4) && !(attributes & 0x8) ? 1 : 0, attributes & 0x3);
    status->SetStandby(1);
  }

  uint32_t module = kErrorModuleHost;
  if (int32_t rc = TakeBlock(status, fifo, block, header, &module); rc != 0)
    return CallbackFailed(status, rc, module, rc);
  g_LogObject.PrintTrace("Callback called EncodeBlock %08lx\n", static_cast<const void*>(block));
}

int32_t StartStreamThread(CEncObject* object) {
  g_LogObject.PrintTrace("Hide StartStreamThread start :%d\n", object->Param()->JobType());
  EncThreadProc proc;
  if (int32_t rc = SelectStreamProcedure(object, &proc); rc != 0) return rc;
  return StartThread(STREAM_TH_SLOT, object, std::move(proc));
}

int32_t ReceiveThread(CEncObject* object) {
  CEncStatus* status = object->Status();
  status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_INIT);
  SetErrorCode(status, 1, kErrorModuleHost, 0);  // the job runs

  std::unique_ptr<CEncodeFIFO> fifo;  // this thread's alone: no other frees it
  int32_t rc = ReceiveRun(object, fifo);
  if (rc == 0) {
    g_LogObject.PrintTrace("Wait Stream Thread(receive)\n");
    rc = WaitThreadEnd(STREAM_TH_SLOT, object);
    if (rc == 0) {
      SetErrorCode(status, 0, kErrorModuleHost, 0);
      DropEncodeFIFO(status, fifo);
      status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_END);
      g_LogObject.PrintTrace("Receive Thread End\n");
      return 0;
    }
  }
  SetErrorCode(status, rc, kErrorModuleHost, rc);
  status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_ERROR);
  if (SqvmanHandle* device = DeviceOf(object)) (void)qvmanIOCancel(device);
  g_LogObject.PrintTrace("Wait Stream Thread(receive)\n");
  (void)WaitThreadEnd(STREAM_TH_SLOT, object);
  DropEncodeFIFO(status, fifo);
  g_LogObject.PrintTrace("Receive Thread Error End\n");
  return rc;
}

int32_t SendThread(CEncObject* object) {
  CEncStatus* status = object->Status();
  status->SetThreadStat(SEND_TH_SLOT, TH_STAT_INIT);
  SqvmanHandle* device = DeviceOf(object);

  CRawFIFO* raw = nullptr;
  uint32_t mode = 0;
  uint16_t outFormat = 0;
  int32_t rc = SendInit(object, &mode, &outFormat, &raw);
  if (rc == 0) rc = SendByMode(status, raw, device, mode, outFormat);
  if (rc == 0) {
    g_LogObject.PrintTrace("Send Offline Stop Command\n");
    rc = qvmanAction(device, qvmanSTOP);
  }
  if (rc == 0) {
    g_LogObject.PrintTrace("Wait Receive Thread(Send)\n");
    rc = WaitThreadEnd(RECEIVE_TH_SLOT, object);
    if (rc == 0) {
      status->SetThreadStat(SEND_TH_SLOT, TH_STAT_END);
      g_LogObject.PrintTrace("Send Thread End\n");
      return 0;
    }
  }
  SetErrorCode(status, rc, kErrorModuleHost, rc);
  status->SetThreadStat(SEND_TH_SLOT, TH_STAT_ERROR);
  g_LogObject.PrintTrace("Wait Receive Thread(Send)\n");
  (void)WaitThreadEnd(RECEIVE_TH_SLOT, object);
  // The raw FIFO stays: an application thread may be inside qvAddPacketOFFEnc on it. The encoder object frees it
  // when the job ends.
  g_LogObject.PrintTrace("Send Thread Error End\n");
  return rc;
}
