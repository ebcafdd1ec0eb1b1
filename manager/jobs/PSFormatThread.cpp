#include "manager/jobs/PSFormatThread.h"

#include <memory>
#include <new>
#include <string_view>

#include "QvMpgRecords.h"
#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/EncThreads.h"
#include "manager/jobs/ESFormatThread.h"
#include "manager/jobs/MuxFormatThread.h"
#include "stream/es/CAudioES.h"
#include "stream/es/CVideoES.h"
#include "stream/fifo/CStreamManFIFO.h"
#include "stream/files/CNFileStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "stream/mux/CPS_AVSystem.h"

using qv::stream::LogError;

namespace {

bool IsPipeName(const char* name) {
  const std::string_view n(name);
  return n.size() >= 2 && n[0] == '\\' && n[1] == '\\' && n.find("\\pipe\\") != std::string_view::npos;
}

class PSDriver : public qv::stream::MuxDriver {
 public:
  bool IsVOB() const override { return false; }

  int32_t CreateOutput(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                       uint16_t outType, SPSParams* ps, uint16_t* request, CStream** out) override {
    return CreateOutputPS(object, param, status, fifo, outType, ps, request, out);
  }
  int32_t PrepareVideo(CEncStatus* status, CVideoES* video) override {
    return video->CopyPSParams(status->Streams().pOutPS.load());
  }
  int32_t ReadAudio(CEncStatus* status, CAudioES* audio, CAudioVOB_PES* pes, uint32_t* isEnd) override {
    return audio->ReadForPS(pes, isEnd, status->Streams().pOutPS.load());
  }
  int32_t ReadVideo(CEncStatus* status, CVideoES* video, CVideoVOB_PES* pes, uint32_t* isEnd) override {
    return video->ReadForPS(pes, isEnd, status->Streams().pOutPS.load());
  }
  int32_t WriteAudio(CEncStatus* status, CAudioVOB_PES* pes, int32_t isEnd, uint16_t* request) override {
    return status->Streams().pOutPS.load()->Write(pes, isEnd, request);
  }
  int32_t WriteVideo(CEncStatus* status, CVideoVOB_PES* pes, int32_t isEnd, uint16_t* request) override {
    return status->Streams().pOutPS.load()->Write(pes, isEnd, request);
  }
  bool GetStatus(CEncStatus* status, uint32_t* frames, uint32_t* samples, uint32_t bytes[2],
                 uint16_t* word) override {
    const CPS_AVSystem* mux = status->Streams().pOutPS.load();
    if (!mux) return false;
    (void)mux->GetStatus(frames, samples, bytes, word);
    return true;
  }
  void DeleteMux(CEncStatus* status) override { delete status->Streams().pOutPS.exchange(nullptr); }
  int32_t Finish(CEncParam*, uint16_t, uint16_t, bool) override { return 0; }
};

}  // namespace

int32_t PSFormatThread(CEncObject* object) {
  PSDriver driver;
  return qv::stream::RunMuxFormatThread(object, object ? &driver : nullptr);
}

int32_t CreateOutputPS(CEncObject*, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo, uint16_t outType,
                       SPSParams* ps, uint16_t* request, CStream** out) {
  *out = nullptr;
  void* target = nullptr;
  int32_t rc = param->GetOutPointer(&target, 0);
  if (rc != 0) return rc;
  uint32_t limit[2];
  qv::stream::SplitWords(kFileStreamNoSplit, limit);  // a program stream is never split
  std::unique_ptr<CNFileStream> file;
  if (outType == kQvOutTypeFile) {
    file.reset(new (std::nothrow) CNFileStream);
    if (!file) return LogError(kErrOutputAllocStream, "Alloc CNFileStream\n");
    const char* name = static_cast<const char*>(target);
    const bool pipe = IsPipeName(name);
    g_LogObject.PrintTrace(pipe ? "CreateOutputPS() : Named PiPe Open.\n" : "CreateOutputPS() : Normal File Open.\n");
    if (file->Open(name, limit, pipe ? kFileStreamPipeOutput : kFileStreamNewOutput, 0) < 0)
      return LogError(kErrOutputOpen, "CreateOutputPS() : Cannot open %s\n", name);
  } else if (outType == kQvOutTypeTarget) {
    const auto* t = static_cast<const SqvOutTarget*>(target);
    file.reset(new (std::nothrow) CNFileStream);
    if (!file) return LogError(kErrESAllocFileStream, "Alloc CNFileStream\n");
    rc = file->Open(t->szFileName, limit, kFileStreamUpdate, 0);
    if (rc < 0) return rc;
    uint32_t pos[2] = {t->udwStartPosHigh, t->udwStartPosLow};
    rc = file->Seek(kStreamSeekBegin, pos);
    if (rc < 0) return rc;
  } else {
    // a program stream goes to files and pipes only; callbacks get VOB or elementary streams
    return LogError(qv::manager::kErrStreamOutType, "Invalid data found\n");
  }
  std::unique_ptr<CPS_AVSystem> mux(new (std::nothrow) CPS_AVSystem);
  if (!mux) return LogError(kErrOutputAllocMux, "Alloc CPS_AVSystem\n");
  rc = mux->SetPSParams(ps);
  if (rc < 0) return rc;
  rc = mux->Open(file.get(), request, fifo);
  if (rc < 0) return rc;
  status->Streams().pOutPS.store(mux.release());
  *out = file.release();
  return 0;
}

namespace qv::manager {

void RegisterPSFormatThread() { SetStreamProcedure(StreamProcedure::kPSFormat, PSFormatThread); }

}  // namespace qv::manager
