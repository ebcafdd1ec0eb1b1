#include "manager/jobs/FileOutputThread.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Timeouts.h"
#include "stream/CStream.h"
#include "stream/fifo/CStreamManFIFO.h"
#include "stream/files/CNFileStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

constexpr uint64_t kBatchBytes = 256 * 1024;
constexpr auto kBatchPause = std::chrono::microseconds(500);

/// Takes every queued request and writes them in order. *wrote tells whether there was one. Writes to files are
/// staged, so a batch of small requests reaches each file in few large writes; the batch is committed before
/// this returns. A failed write's area is deleted here (the stream has given it back and no one else holds it);
/// the requests after it go back to the FIFO unwritten.
int32_t WriteNext(CStreamManFIFO* fifo, bool* wrote) {
  SSTMBlock* chain = nullptr;
  int32_t rc = fifo->GetAll(&chain);
  *wrote = chain != nullptr;
  if (rc != 0) return rc;
  std::vector<CNFileStream*> staged;
  SSTMBlock* used = nullptr;
  while (SSTMBlock* block = chain) {
    chain = block->pNext;
    CStream* stream = block->pStream;
    CPluralArea* area = block->pArea;
    const auto attribute = static_cast<uint16_t>(block->fuwAttribute);
    block->pArea = nullptr;
    block->pNext = used;
    used = block;
    g_LogObject.PrintTrace("FileOutput Write %08lx\n", static_cast<const void*>(area));
    if (auto* file = dynamic_cast<CNFileStream*>(stream)) {
      rc = file->WriteStaged(area, attribute);
      if (rc >= 0 && std::find(staged.begin(), staged.end(), file) == staged.end()) staged.push_back(file);
    } else {
      rc = stream->Write(area, attribute);
    }
    if (rc < 0) {
      delete area;
      fifo->Requeue(chain);
      break;
    }
  }
  fifo->Recycle(used);
  for (CNFileStream* file : staged) {
    const int32_t committed = file->CommitStaged();
    if (rc >= 0 && committed < 0) rc = committed;
  }
  return rc < 0 ? rc : 0;
}

int32_t ErrorEnd(CEncStatus* status, int32_t code) {
  (void)SetErrorCode(status, code, qv::manager::kErrorModuleHost, code);
  status->SetThreadStat(FILEOUTPUT_TH_SLOT, TH_STAT_ERROR);
  return code;
}

}  // namespace

int32_t FileOutputThread(CEncObject* object) {
  if (!object || !object->Status())
    return LogError(kErrFileOutputIllegalArgument, "FileOutput thread illegal argument\n");
  CEncStatus* status = object->Status();
  status->SetThreadStat(FILEOUTPUT_TH_SLOT, TH_STAT_INIT);

  CStreamManFIFO* fifo = status->Fifo().pStreamManFIFO.load();
  if (!fifo)
    return ErrorEnd(status, LogError(kErrFileOutputNoFIFO, "Alloc StreamManFIFO(%d)\n", qv::sys::GetLastError()));
  status->SetThreadStat(FILEOUTPUT_TH_SLOT, TH_STAT_STANDBY);
  auto standby = status->GetInitFinishEvent(FILEOUTPUT_TH_SLOT);
  if (!standby)
    return ErrorEnd(status, LogError(kErrFileOutputStandbyEventNull, "FileOutput thread Standby event is NULL\n"));
  standby->Set();

  // While this thread drains the FIFO its producer is held to the FIFO's bound; once it stops, never.
  fifo->AttachReader();
  const int32_t loop = FileOutputLoop(object, status, fifo);
  fifo->DetachReader();
  if (int32_t rc = loop; rc != 0) {
    g_LogObject.PrintError("# Error: %d : ", rc);
    g_LogObject.PrintError("FileOutput thread main loop\n");
    return ErrorEnd(status, rc);
  }
  status->SetThreadStat(FILEOUTPUT_TH_SLOT, TH_STAT_END);
  return 0;
}

int32_t FileOutputLoop(CEncObject*, CEncStatus* status, CStreamManFIFO* fifo) {
  qv::sys::Event* event = nullptr;
  if (int32_t rc = fifo->GetAddEvent(&event); rc != 0) return rc;
  g_LogObject.PrintTrace("QHide : FileOutputLoop start\n");
  bool retry = true;

  for (;;) {
    if (event->Wait(qv::sys::CurrentTimeouts().fileOutputEventMs) == qv::sys::kWaitObject0) {
      bool wrote = false;
      if (int32_t rc = WriteNext(fifo, &wrote); rc != 0) return rc;
      if (wrote) {
        // Requests came in while this batch was written: the stream thread is producing steadily. A short pause
        // lets it queue a larger batch, so that each write carries many packs and its adds need not wake this
        // thread one by one. A producer that waits for each write sees no pause.
        const uint64_t queued = fifo->QueuedBytes();
        if (queued > 0 && queued < kBatchBytes) std::this_thread::sleep_for(kBatchPause);
        continue;
      }
      // Empty: reset, then look once more. A request added between the empty Get and the reset has had its
      // event wiped out; set it again so that it and whatever followed it are written now.
      event->Reset();
      // The stream thread's stat is read before that last look: it queues everything before it ends, so an end
      // seen here with the FIFO still empty afterwards means nothing more will come. The stream thread sets the
      // event when it ends, so the job does not wait for this thread's time-outs.
      const uint32_t stream = status->GetThreadStat(STREAM_TH_SLOT);
      if (int32_t rc = WriteNext(fifo, &wrote); rc != 0) return rc;
      if (wrote) {
        event->Set();
      } else if (stream == TH_STAT_END) {
        g_LogObject.PrintTrace("FileOutput Th. end by Stream Th end\n");
        return 0;
      } else if (stream == TH_STAT_ERROR) {
        // The stream thread has ended with an error and woken this one: what it queued is written, and the job
        // ends now rather than at this thread's next time-out.
        g_LogObject.PrintWarning("! Warning : ");
        g_LogObject.PrintWarning("FileOutput Th. end by Stream Th error\n");
        return 0;
      }
      continue;
    }

    switch (status->GetThreadStat(STREAM_TH_SLOT)) {
      case TH_STAT_END:
        if (retry) {
          // the stream thread may have queued its last requests just before it ended: drain once more
          g_LogObject.PrintTrace("FileOutput Th. retry check by Stream Th end\n");
          event->Set();
          retry = false;
          break;
        }
        g_LogObject.PrintTrace("FileOutput Th. end by Stream Th end\n");
        return 0;
      case TH_STAT_ERROR:
        g_LogObject.PrintWarning("! Warning : ");
        g_LogObject.PrintWarning("FileOutput Th. end by Stream Th error\n");
        return 0;
      default:
        break;
    }
  }
}

int32_t FinishFileOutput(CEncObject* object) {
  CEncStatus* status = object->Status();
  WakeFileOutputThread(status);
  if (const int32_t rc = WaitThreadEnd(FILEOUTPUT_TH_SLOT, object); rc < 0) return rc;
  const int32_t error = status->ErrorCode();
  return error < 0 ? error : 0;
}

void WakeFileOutputThread(CEncStatus* status) {
  CStreamManFIFO* fifo = status->Fifo().pStreamManFIFO.load();
  qv::sys::Event* event = nullptr;
  if (fifo && fifo->GetAddEvent(&event) == 0 && event) event->Set();
}
