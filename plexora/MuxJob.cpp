#include "plexora/MuxJob.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/jobs/FileOutputThread.h"
#include "manager/jobs/RefusedOutput.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "plexora/AudioHeaders.h"
#include "plexora/MuxEncObject.h"
#include "plexora/MuxSharedParam.h"
#include "plexora/PlexoraStatus.h"
#include "stream/fifo/CStreamManFIFO.h"
#include "stream/files/CNFileStream.h"
#include "stream/log/LogError.h"
#include "tsmux/CAC3AudioES.h"
#include "tsmux/CAudioPES.h"
#include "tsmux/CFileStream.h"
#include "tsmux/CMPEG1AudioES.h"
#include "tsmux/CMPEG2VideoES.h"
#include "tsmux/CNAC3AudioFileStream.h"
#include "tsmux/CNMPEG1AudioFileStream.h"
#include "tsmux/CTS_AVSystem.h"
#include "tsmux/CVideoPES.h"
#include "manager/CEncParam.h"

using qv::stream::LogError;

namespace qv::plexora {

namespace {

constexpr uint32_t kNoSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
constexpr uint32_t kFirstPID = 0x0010;
constexpr uint32_t kLastPID = 0x1FFE;
constexpr uint16_t kOutFormatKnownBits = 0x00F1;
constexpr uint32_t kTsNoStartPTM = 0xFFFFFFFF;  // STSParam::udwStartPTM before the video input sets it
// 263,200 bytes: at least the output file's staging buffer, so the file-output thread writes each as it is.
constexpr uint32_t kPacketsPerRequest = 1400;

CEncStatus* StatusOf(MuxRun* run) { return run->job->Object()->Status(); }

bool KindIs(const char* path, char kind) {
  size_t n = path ? std::strlen(path) : 0;
  return n >= 3 && path[n - 3] == kind;
}

int32_t PrepareAC3Input(MuxRun* run, const char* audio1, const char* audio2) {
  const char* path = ChooseAC3Path(audio1, audio2);
  if (!path) return LogError(kErrNoAC3File, "Not Found AC-3 Audio File Name! \n");
  auto stream = std::unique_ptr<qv::tsmux::CNAC3AudioFileStream>(new (std::nothrow) qv::tsmux::CNAC3AudioFileStream);
  if (!stream) return kErrAllocAC3Stream;
  if (int32_t rc = stream->Open(path, kNoSplit, kFileStreamInput, 0); rc != 0) return rc;
  auto source = std::unique_ptr<qv::tsmux::CAC3AudioES>(new (std::nothrow) qv::tsmux::CAC3AudioES);
  if (!source) return kErrAllocAC3Source;
  if (int32_t rc = source->Open(stream.get(), nullptr); rc != 0) return rc;

  AudioInfo info;
  if (int32_t rc = GetAudioInfoFromAC3(path, &info, &run->param); rc != 0) return rc;
  source->udwSampleRate = info.samplingRate;
  source->udwNumChannel = info.numChannel;
  source->udwBitPerSample = info.bitsPerSample;
  run->param.dbAC3SamplingRate = info.samplingRate;
  run->param.iAC3NumChannel = info.numChannel;
  run->param.iAC3SamplingBit = info.bitsPerSample;
  run->param.udwAC3AudioBitRate = info.bitRate;
  run->param.udwAC3PlayTimeOf1AudioFrame = 138'240'000 / info.samplingRate;  // 1536 samples in 90 kHz ticks
  run->param.udwAudioBound = 0;
  if (run->param.udwStartPTM != kTsNoStartPTM) source->m_VOBParam.udwInitialPTS = run->param.udwStartPTM;

  run->ac3 = std::move(source);
  run->ac3Stream = std::move(stream);
  return 0;
}

int32_t PrepareMPEG1Input(MuxRun* run, const char* audio1, const char* audio2) {
  const char* path = ChooseMPEG1Path(audio1, audio2);
  if (!path) return LogError(kErrNoMPEG1File, "Not Found MPEG1-Audio File Name! \n");
  auto stream =
      std::unique_ptr<qv::tsmux::CNMPEG1AudioFileStream>(new (std::nothrow) qv::tsmux::CNMPEG1AudioFileStream);
  if (!stream) return kErrAllocMPEG1Stream;
  if (int32_t rc = stream->Open(path, kNoSplit, kFileStreamInput, 0); rc != 0) return rc;
  auto source = std::unique_ptr<qv::tsmux::CMPEG1AudioES>(new (std::nothrow) qv::tsmux::CMPEG1AudioES);
  if (!source) return kErrAllocMPEG1Source;
  if (int32_t rc = source->Open(stream.get(), nullptr); rc != 0) return rc;

  AudioInfo info;
  if (int32_t rc = GetAudioInfoFromM1A(path, &info); rc != 0) return rc;
  source->udwSampleRate = info.samplingRate;
  source->udwNumChannel = info.numChannel;
  source->udwBitPerSample = info.bitsPerSample;
  run->param.dbMP2SamplingRate = info.samplingRate;
  run->param.iMP2NumChannel = info.numChannel;
  run->param.iMP2SamplingBit = info.bitsPerSample;
  run->param.udwMP2AudioBitRate = info.bitRate;
  run->param.udwMP2PlayTimeOf1AudioFrame = 103'680'000 / info.samplingRate;  // 1152 samples
  run->param.udwAudioBound = 1;
  if (run->param.udwStartPTM != kTsNoStartPTM) source->m_VOBParam.udwInitialPTS = run->param.udwStartPTM;

  run->mpeg1 = std::move(source);
  run->mpeg1Stream = std::move(stream);
  return 0;
}

/// Opens the output of the output type and the system multiplexer on it.
int32_t CreateTSOutput(MuxRun* run, uint16_t outType) {
  const CEncParam& job = run->job->Param();
  void* pointer = nullptr;
  if (int32_t rc = job.GetOutPointer(&pointer, 2); rc != 0) return rc;

  std::unique_ptr<CStream> output;
  if (outType == 4) {
    auto stream = std::unique_ptr<CFileStream>(new (std::nothrow) CFileStream);
    if (!stream || !pointer || stream->Open(*static_cast<const int32_t*>(pointer), 0, 0x11) != 0)
      return kErrDescriptorOpen;
    output = std::move(stream);
  } else if (outType == 3) {
    // the record the pointer gives: the path, then the 64-bit offset, low word first
    auto stream = std::unique_ptr<CNFileStream>(new (std::nothrow) CNFileStream);
    if (!stream) return kErrAllocUpdateStream;
    const auto* record = static_cast<const uint8_t*>(pointer);
    char path[kMuxPathSize] = {};
    std::memcpy(path, record, kMuxPathSize - 1);
    uint32_t words[2];
    std::memcpy(words, record + kMuxPathSize, sizeof(words));
    uint32_t pos[2] = {words[1], words[0]};
    if (stream->Open(path, kNoSplit, kFileStreamUpdate, 0) != 0 || stream->Seek(kStreamSeekBegin, pos) != 0)
      return kErrOutputOpen;
    output = std::move(stream);
  } else {
    auto stream = std::unique_ptr<CNFileStream>(new (std::nothrow) CNFileStream);
    if (!stream) return kErrAllocOutputStream;
    // A file or a named pipe alike: a pipe's client end opened for reading and writing writes to the server.
    const char* path = static_cast<const char*>(pointer);
    if (!path || stream->Open(path, kNoSplit, kFileStreamNewOutput, 0) != 0) return kErrOutputOpen;
    output = std::move(stream);
  }

  auto system = std::unique_ptr<CTS_AVSystem>(new (std::nothrow) CTS_AVSystem);
  if (!system) return kErrAllocTSSystem;
  const STSCondition* cond = job.TSCondition();
  run->param.udwTimingOfInsertPSI = cond->udwTimingOfInsertPSI;
  run->param.udwSystemBitRate = cond->udwSystemRate;
  run->param.udwVideoPID = cond->uwVideoPID;
  run->param.udwAC3AudioPID = cond->uwAudio1PID;
  run->param.udwMP2AudioPID = cond->uwAudio2PID;
  run->param.udwPMTPID = cond->uwMapPID;
  (void)system->SetParams(&run->param);

  // The packets reach the FIFO in requests of a few hundred KiB, each written by the file-output thread as it
  // stands; the FIFO holds the multiplex back while that thread is behind by its bound.
  system->SetPacketsPerRequest(kPacketsPerRequest);
  if (int32_t rc = system->Open(output.get(), &run->firstRequest, run->fifo.get()); rc != 0) return rc;
  run->system = std::move(system);
  run->output = std::move(output);
  return 0;
}

int32_t TSMultiplexInit(MuxRun* run) {
  const CEncParam& job = run->job->Param();
  CEncStatus* status = StatusOf(run);
  uint16_t format = 0;
  if (int32_t rc = job.GetOutFormat(&format); rc != 0) return rc;
  if (!(format & kTSOutFormatTransport) && !(format & kOutFormatKnownBits))
    return LogError(kErrIllegalOutFormat, "Illegal OutFormat\n");
  const STSCondition* cond = job.TSCondition();
  if (int32_t rc = CheckPIDs(cond->uwMapPID, cond->uwVideoPID, cond->uwAudio1PID, cond->uwAudio2PID); rc != 0)
    return rc;

  run->param.udwStartPTM = kTsNoStartPTM;
  if (format & kTSOutFormatVideo) {
    char path[kMuxPathSize];
    if (int32_t rc = job.GetInputVideoFile(path, sizeof(path)); rc != 0) return rc;
    qv::tsmux::VideoInputInfo info;
    if (int32_t rc = qv::tsmux::PrepareMPEG2VideoInput(path, &run->param, &info, &run->video, &run->videoStream);
        rc != 0)
      return rc;
  }
  char audio1[kMuxPathSize];
  char audio2[kMuxPathSize];
  if (int32_t rc = job.GetInputAudio1File(audio1, sizeof(audio1)); rc != 0) return rc;
  if (int32_t rc = job.GetInputAudio2File(audio2, sizeof(audio2)); rc != 0) return rc;
  if (format & kTSOutFormatAC3) {
    if (int32_t rc = PrepareAC3Input(run, audio1, audio2); rc != 0) return rc;
  }
  if (int32_t rc = PrepareMPEG1Input(run, audio1, audio2); rc != 0) return rc;

  uint16_t outType = 0;
  if (int32_t rc = job.GetOutType(&outType); rc != 0) return rc;
  run->fifo.reset(new (std::nothrow) CStreamManFIFO);
  if (!run->fifo || !run->fifo->IsValid())
    return LogError(kErrFileOutputNoFIFO, "Alloc StreamManFIFO(%d)\n", qv::sys::GetLastError());
  status->Fifo().pStreamManFIFO.store(run->fifo.get());
  if (int32_t rc = CreateTSOutput(run, outType); rc != 0) return rc;

  if (int32_t rc = StartThread(FILEOUTPUT_TH_SLOT, run->job->Object(), FileOutputThread); rc != 0) {
    g_LogObject.PrintError("# Error: %d : ", rc);
    g_LogObject.PrintError("Start FileOutput thread status IDLE\n");
    return rc;
  }
  SetMuxErrorCode(status, 1, qv::manager::kErrorModuleHost, 0);
  return 0;
}

void StoreProgress(MuxRun* run) {
  uint32_t frames = 0;
  uint32_t samples = 0;
  uint32_t bytes[2] = {};
  run->system->GetStatus(&frames, &samples, bytes);
  CEncStatus* status = StatusOf(run);
  status->SetStatusWord(offsetof(SqvStatus, udwNumVideoFrame), frames);
  status->SetStatusWord(offsetof(SqvStatus, udwNumAudioSample), samples);
  status->SetStatusWord(offsetof(SqvStatus, udwByteOfDataHigh) + 4, bytes[0]);  // stream 1: video
  status->SetStatusWord(offsetof(SqvStatus, udwByteOfData) + 4, bytes[1]);
  if (!run->shared) return;
  uint64_t payload = qv::stream::JoinWords(bytes);
  uint64_t percent = run->videoFileSize ? payload * 100 / run->videoFileSize : 0;
  SharedWord(run->shared, offsetof(MuxSharedParam, udwVideoFrameCount)).store(frames);
  SharedWord(run->shared, offsetof(MuxSharedParam, udwProgress)).store(static_cast<uint32_t>(percent));
}

int32_t TSMultiplexLoop(MuxRun* run) {
  CAudioPES ac3PES;
  CAudioPES mpeg1PES;
  CVideoPES videoPES;
  uint16_t request = run->firstRequest;
  while (request != kTsRequestEnd) {
    if (run->shared && SharedWord(run->shared, offsetof(MuxSharedParam, udwCancelRequest)).load() != 0) return 0;
    uint32_t isEnd = 0;
    int32_t rc = 0;
    if (request == kTsRequestAC3 && run->ac3) {
      rc = run->ac3->ReadForTS(&ac3PES, &isEnd);
      if (rc >= 0) rc = run->system->PutAudioPES(&ac3PES, isEnd, &request);
    } else if (request == kTsRequestMPEG1 && run->mpeg1) {
      rc = run->mpeg1->ReadForTS(&mpeg1PES, &isEnd);
      if (rc >= 0) rc = run->system->PutAudioPES(&mpeg1PES, isEnd, &request);
    } else if (request == kTsRequestVideo && run->video) {
      rc = run->video->ReadForTS(&videoPES, &isEnd);
      if (rc >= 0) rc = run->system->PutVideoPES(&videoPES, isEnd, &request);
    } else {
      return LogError(kErrUnknownRequest, "Unknown TS request : 0x%x \n", request);
    }
    if (rc < 0) return rc;
    StoreProgress(run);
  }
  return 0;
}

int32_t TSMultiplexEnd(MuxRun* run) {
  run->Release();
  SetMuxErrorCode(StatusOf(run), 0, qv::manager::kErrorModuleHost, 0);
  return 0;
}

void TSMultiplexErrorEnd(MuxRun* run, int32_t code) {
  CEncStatus* status = StatusOf(run);
  SetMuxErrorCode(status, code, qv::manager::kErrorModuleHost, code);
  status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
  // What was multiplexed so far stays in the file.
  if (run->system) (void)run->system->FlushPackets();
  WakeFileOutputThread(status);
  (void)WaitThreadEnd(FILEOUTPUT_TH_SLOT, run->job->Object());
  run->Release();
  // A job refused before any picture or audio was multiplexed leaves no file that looks like a result.
  if (qv::manager::NothingWasWritten(status)) (void)qv::manager::RemoveOutputFiles(&run->job->Param());
}

}  // namespace

MuxRun::MuxRun() = default;
MuxRun::~MuxRun() { Release(); }

void MuxRun::Release() {
  ac3.reset();
  mpeg1.reset();
  video.reset();
  system.reset();
  ac3Stream.reset();
  mpeg1Stream.reset();
  videoStream.reset();
  output.reset();
  if (job && job->Object()) job->Object()->Status()->Fifo().pStreamManFIFO.store(nullptr);
  fifo.reset();
}

int32_t SetMuxErrorCode(CEncStatus* status, int32_t code, uint32_t module, int32_t detail) {
  if (status->ErrorCode() < 0) return 0;
  if (module == qv::manager::kErrorModuleHost && detail < 0) detail = static_cast<int32_t>(qv::sys::GetLastError());
  return status->SetError(code, module, detail);
}

const char* ChooseAC3Path(const char* audio1, const char* audio2) {
  const char* path = KindIs(audio1, 'm') ? audio2 : audio1;
  return KindIs(path, 'a') ? path : nullptr;
}

const char* ChooseMPEG1Path(const char* audio1, const char* audio2) {
  const char* path = KindIs(audio1, 'a') ? audio2 : audio1;
  return KindIs(path, 'm') ? path : nullptr;
}

int32_t CheckPIDs(uint32_t mapPID, uint32_t videoPID, uint32_t ac3PID, uint32_t mpeg1PID) {
  struct Named {
    const char* name;
    uint32_t pid;
  };
  const Named pids[] = {{"uwMapPID", mapPID}, {"uwVideoPID", videoPID}, {"uwAudio1PID", ac3PID},
                        {"uwAudio2PID", mpeg1PID}};
  for (const Named& p : pids) {
    if (p.pid < kFirstPID || p.pid > kLastPID)
      return LogError(kErrBadPID, "Invalid PID (%s = 0x%X)\n", p.name, p.pid);
  }
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = i + 1; j < 4; ++j)
      if (pids[i].pid == pids[j].pid)
        return LogError(kErrSharedPID, "Same PID (%s and %s = 0x%X)\n", pids[i].name, pids[j].name, pids[i].pid);
  return 0;
}

int32_t TSMultiplexThread(MuxRun* run) {
  if (!run || !run->job || !run->job->Object())
    return LogError(kErrMuxThreadArg, "Multiplex thread illegal argument\n");
  CEncObject* object = run->job->Object();
  CEncStatus* status = object->Status();

  if (int32_t rc = TSMultiplexInit(run); rc != 0) {
    TSMultiplexErrorEnd(run, rc);
    return rc;
  }
  if (int32_t rc = TSMultiplexLoop(run); rc != 0) {
    TSMultiplexErrorEnd(run, rc);
    return rc;
  }
  // A cancel ends the loop early; what was multiplexed until then is written too.
  if (int32_t rc = run->system->FlushPackets(); rc != 0) {
    TSMultiplexErrorEnd(run, rc);
    return rc;
  }
  status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
  WakeFileOutputThread(status);  // it sees the end now, not at its next time-out
  if (int32_t rc = WaitThreadEnd(FILEOUTPUT_TH_SLOT, object); rc != 0) {
    TSMultiplexErrorEnd(run, rc);
    return rc;
  }
  (void)TSMultiplexEnd(run);
  // A write that failed on the file-output thread is the run's first failure.
  return status->ErrorCode() < 0 ? status->ErrorCode() : 0;
}

int32_t RunMuxJob(qv::plexora::MuxEncObject* job, MuxSharedParam* shared, uint64_t videoFileSize) {
  if (!job) return LogError(kErrMuxThreadArg, "Multiplex thread illegal argument\n");
  uint16_t outType = 0;
  uint16_t format = 0;
  if (int32_t rc = job->Param().GetOutType(&outType); rc != 0) return rc;
  if (int32_t rc = job->Param().GetOutFormat(&format); rc != 0) return rc;
  if (outType == 1) return 0;
  if (outType < 2 || outType > 4) return LogError(kErrInvalidOutType, "Invalid data found\n");
  if (!(format & kTSOutFormatTransport)) return 0;
  MuxRun run;
  run.job = job;
  run.shared = shared;
  run.videoFileSize = videoFileSize;
  return TSMultiplexThread(&run);
}

}  // namespace qv::plexora
