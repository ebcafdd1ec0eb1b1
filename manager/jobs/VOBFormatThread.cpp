#include "manager/jobs/VOBFormatThread.h"

#include <memory>
#include <new>

#include "QvMpgRecords.h"
#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/EncThreads.h"
#include "manager/jobs/ESFormatThread.h"
#include "manager/jobs/MuxFormatThread.h"
#include "manager/jobs/PSFormatThread.h"
#include "manager/jobs/VOBNavigation.h"
#include "stream/es/CAudioES.h"
#include "stream/es/CVideoES.h"
#include "stream/fifo/CStreamManFIFO.h"
#include "stream/files/CCallbackStream.h"
#include "stream/files/CNFileStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "stream/mux/CVOB_AVSystem.h"

using qv::stream::LogError;

namespace {

class VOBDriver : public qv::stream::MuxDriver {
 public:
  ~VOBDriver() override { delete m_list; }

  bool IsVOB() const override { return true; }

  int32_t CreateOutput(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                       uint16_t outType, SPSParams* ps, uint16_t* request, CStream** out) override {
    return CreateOutputVOB(object, param, status, fifo, outType, &m_list, ps, request, out);
  }
  int32_t PrepareVideo(CEncStatus*, CVideoES*) override { return 0; }
  int32_t ReadAudio(CEncStatus*, CAudioES* audio, CAudioVOB_PES* pes, uint32_t* isEnd) override {
    return audio->Read(pes, isEnd);
  }
  int32_t ReadVideo(CEncStatus*, CVideoES* video, CVideoVOB_PES* pes, uint32_t* isEnd) override {
    return video->Read(pes, isEnd);
  }
  int32_t WriteAudio(CEncStatus* status, CAudioVOB_PES* pes, int32_t isEnd, uint16_t* request) override {
    return status->Streams().pOutVOB.load()->Write(pes, isEnd, request);
  }
  int32_t WriteVideo(CEncStatus* status, CVideoVOB_PES* pes, int32_t isEnd, uint16_t* request) override {
    return status->Streams().pOutVOB.load()->Write(pes, isEnd, request);
  }
  bool GetStatus(CEncStatus* status, uint32_t* frames, uint32_t* samples, uint32_t bytes[2],
                 uint16_t* word) override {
    const CVOB_AVSystem* mux = status->Streams().pOutVOB.load();
    if (!mux) return false;
    (void)mux->GetStatus(frames, samples, bytes, word);
    return true;
  }
  void DeleteMux(CEncStatus* status) override { delete status->Streams().pOutVOB.exchange(nullptr); }

  int32_t Finish(CEncParam* param, uint16_t format, uint16_t outType, bool errorEnd) override {
    int32_t rc = 0;
    const bool file = (format & kQvOutVOB) && (outType == kQvOutTypeFile || outType == kQvOutTypeTarget);
    if (file && m_list) {
      rc = VOBNavigationWrite(param, m_list);
      if (rc < 0) (void)LogError(rc, "VOBNavigationWrite\n");
    }
    delete m_list;  // freed whether the write-back succeeded or not
    m_list = nullptr;
    return errorEnd ? 0 : rc;
  }

 private:
  CVOBUList* m_list = nullptr;
};

}  // namespace

int32_t VOBFormatThread(CEncObject* object) {
  VOBDriver driver;
  return qv::stream::RunMuxFormatThread(object, object ? &driver : nullptr);
}

int32_t CreateOutputVOB(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                        uint16_t outType, CVOBUList** list, SPSParams* ps, uint16_t* request, CStream** out) {
  *out = nullptr;
  *list = nullptr;
  void* target = nullptr;
  int32_t rc = param->GetOutPointer(&target, 0);
  if (rc != 0) return rc;
  std::unique_ptr<CStream> stream;
  if (outType == kQvOutTypeFile || outType == kQvOutTypeTarget) {
    uint32_t limit[2];
    rc = GetSplitFileSize(param, limit);
    if (rc != 0) return rc;
    std::unique_ptr<CNFileStream> file(new (std::nothrow) CNFileStream);
    if (outType == kQvOutTypeFile) {
      if (!file) return LogError(kErrOutputAllocStream, "Alloc CNFileStream\n");
      const char* name = static_cast<const char*>(target);
      if (file->Open(name, limit, kFileStreamNewOutput, 0) < 0)
        return LogError(kErrOutputOpen, "CreateOutputVOB() : Cannot open %s\n", name);
    } else {
      if (!file) return LogError(kErrESAllocFileStream, "Alloc CNFileStream\n");
      const auto* t = static_cast<const SqvOutTarget*>(target);
      rc = file->Open(t->szFileName, limit, kFileStreamUpdate, 0);
      if (rc < 0) return rc;
      uint32_t pos[2] = {t->udwStartPosHigh, t->udwStartPosLow};
      rc = file->Seek(kStreamSeekBegin, pos);
      if (rc < 0) return rc;
    }
    stream = std::move(file);
  } else {
    std::unique_ptr<CCallbackStream> callback(new (std::nothrow) CCallbackStream);
    if (!callback) return LogError(kErrOutputAllocCallback, "Alloc CCallbackStream\n");
    (void)callback->Open(reinterpret_cast<HEOBJ>(object), reinterpret_cast<qvOutputCallback>(target), kQvOutVOB);
    stream = std::move(callback);
  }
  std::unique_ptr<CVOBUList> table(new (std::nothrow) CVOBUList);
  if (!table) return LogError(kErrOutputAllocVOBUList, "Alloc CVOBUList\n");
  std::unique_ptr<CVOB_AVSystem> mux(new (std::nothrow) CVOB_AVSystem);
  if (!mux) return LogError(kErrOutputAllocMux, "Alloc CVOB_AVSystem\n");
  (void)mux->SetVOBParams(ps);
  rc = mux->Open(stream.get(), table.get(), request, fifo);
  if (rc < 0) return rc;
  status->Streams().pOutVOB.store(mux.release());
  *list = table.release();
  *out = stream.release();
  return 0;
}

namespace qv::manager {

void RegisterVOBFormatThread() { SetStreamProcedure(StreamProcedure::kVOBFormat, VOBFormatThread); }

}  // namespace qv::manager
