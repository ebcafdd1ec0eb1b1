#include "manager/VideoInputs.h"

#include <memory>
#include <new>

#include "manager/CEncParam.h"
#include "manager/CEncStatus.h"
#include "manager/ManagerLog.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/es/SPSParams.h"
#include "stream/log/CLogObject.h"

namespace qv::manager {

namespace {

// One frame after the packers' default start (17162), so that the first picture's DTS is the default.
constexpr uint32_t kStartPTSNTSC = 20165;
constexpr uint32_t kStartPTSPAL = 20762;
constexpr uint32_t kNotGiven = 0xFFFFFFFF;

int32_t CreateVideoInput(CEncParam* param, CEncStatus* status, CStream* input, SPSParams* ps, bool forPS) {
  if (forPS) g_LogObject.PrintTrace("In CreateInputMPEG2_VIDEO_forPS\n");
  SqvEncParam enc{};
  int32_t rc = param->GetEncParam(&enc);
  if (rc < 0) return rc;

  std::unique_ptr<CMPEG2VideoES> video(new (std::nothrow) CMPEG2VideoES);
  if (!video) return LogFailure(kErrAllocVideoInput, "Alloc CMPEG2VideoES");

  const uint16_t format = enc.videoParam.fuwType;
  const uint32_t frameRate = VideoFormatFrameRate(format);
  if (frameRate == 0) return LogFailure(kErrIllegalVideoFormat, "Illegal Video Format");
  g_LogObject.PrintTrace("MPEG2 VideoFrame Rate %d \n", frameRate);
  (void)video->SetFrameRate(frameRate);

  SVideoVOBParam vob{};
  (void)video->GetVOBParam(&vob);
  vob.isDeleteSequenceEnd = enc.isDeleteSequenceEnd;
  const uint32_t deleteSequenceEnd = vob.isDeleteSequenceEnd;
  g_LogObject.PrintTrace("MPEG2 Delete Sequence End [%d] \n", deleteSequenceEnd);
  const uint32_t startPTS = format == 0 ? kStartPTSNTSC : kStartPTSPAL;
  if (ps) vob.udwInitialPTS = startPTS;
  (void)video->SetVOBParam(&vob);

  rc = video->Open(input, nullptr);
  if (rc < 0) return rc;

  if (ps) {
    ps->dbFrameRate = frameRate;
    ps->udwVideoBitRate = enc.videoParam.udwBitRate;
    ps->udwVOBID = enc.vobParam.isUserParam ? enc.vobParam.udwVOBID : kNotGiven;
    ps->udwCELLID = enc.vobParam.isUserParam ? enc.vobParam.udwCELLID : kNotGiven;
    ps->udwStartPTM = startPTS;
  }
  status->Streams().pInVideo.store(video.release());
  return 0;
}

}  // namespace

uint32_t VideoFormatFrameRate(uint16_t format) {
  switch (format) {
    case 0: return 299700;
    case 1: return 250000;
    default: return 0;
  }
}

}  // namespace qv::manager

int32_t CreateInputMPEG2_VIDEO(CEncObject*, CEncParam* param, CEncStatus* status, CStream* input, SPSParams* ps) {
  return qv::manager::CreateVideoInput(param, status, input, ps, false);
}

int32_t CreateInputMPEG2_VIDEO_forPS(CEncObject*, CEncParam* param, CEncStatus* status, CStream* input,
                                     SPSParams* ps) {
  return qv::manager::CreateVideoInput(param, status, input, ps, true);
}
