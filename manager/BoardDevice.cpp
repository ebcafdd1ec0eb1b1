#include "manager/BoardDevice.h"

#include <mutex>
#include <new>

#include "manager/ManagerLog.h"
#include "platform/sys/Registry.h"
#include "stream/log/CLogObject.h"

namespace sys = qv::sys;

namespace qv::manager {
namespace {

constexpr const char kDummyBoardKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";

std::mutex g_openerLock;
BoardDeviceOpener g_opener;


}  // namespace

void SetBoardDeviceOpener(BoardDeviceOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerLock);
  g_opener = std::move(opener);
}

int32_t OpenRealBoardDevice(uint32_t qvid, std::unique_ptr<BoardDevice>* out);
int32_t OpenSimulatedBoardDevice(uint32_t qvid, std::unique_ptr<BoardDevice>* out);

int32_t OpenBoardDevice(uint32_t kind, uint32_t qvid, std::unique_ptr<BoardDevice>* out) {
  return kind == SqvmanHandle::kSimulated ? OpenSimulatedBoardDevice(qvid, out) : OpenRealBoardDevice(qvid, out);
}

}  // namespace qv::manager

using namespace qv::manager;

int32_t qvmanOpen(SqvmanHandle** handle, uint32_t qvid) {
  *handle = nullptr;
  auto h = std::unique_ptr<SqvmanHandle>(new (std::nothrow) SqvmanHandle);
  if (!h) return LogFailure(-21237, "SqvmanHandle Alloc");
  sys::RegKey dummy;
  h->kind = dummy.Open(sys::HKEY_LOCAL_MACHINE, kDummyBoardKey) == 0 ? SqvmanHandle::kSimulated : SqvmanHandle::kReal;
  dummy.Close();

  BoardDeviceOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_openerLock);
    opener = g_opener;
  }
  const int32_t status = opener ? opener(h->kind, qvid, &h->device) : OpenBoardDevice(h->kind, qvid, &h->device);
  if (status != 0) return status;
  *handle = h.release();
  return 0;
}

int32_t qvmanClose(SqvmanHandle* handle) {
  if (!handle) return -31690;
  int32_t status = handle->device ? handle->device->Close() : 0;
  delete handle;
  return status;
}

// Every other operation: the handle's own code for NULL, else the implementation's status.
#define QVMAN_FORWARD(Name, NullCode, Call, ...)        \
  int32_t qvman##Name(SqvmanHandle* handle, ##__VA_ARGS__) { \
    if (!handle || !handle->device) return NullCode;    \
    return handle->device->Call;                        \
  }

QVMAN_FORWARD(PutRealParam, -31691, PutRealParam(gain), int16_t gain)
QVMAN_FORWARD(PutParam, -31692, PutParam(param, gain, job), const SqvEncParam* param, int16_t gain,
              const JobDescriptor* job)
QVMAN_FORWARD(GetParam, -31693, GetParam(param, gain, job), SqvEncParam* param, int16_t* gain, JobDescriptor* job)
QVMAN_FORWARD(PutControl, -31694, PutControl(system, param, job), const SqvSystemParam* system,
              const SqvEncParam* param, const JobDescriptor* job)
QVMAN_FORWARD(GetControl, -31695, GetControl(system, param, job), SqvSystemParam* system, SqvEncParam* param,
              JobDescriptor* job)
QVMAN_FORWARD(Action, -31696, Action(action), uint32_t action)
QVMAN_FORWARD(GetID, -31697, GetID(boardId, funcId), uint32_t* boardId, uint32_t* funcId)
QVMAN_FORWARD(GetInfo, -31698, GetInfo(info), SqvQVInfo* info)
QVMAN_FORWARD(GetDrvVersion, -31699, GetDrvVersion(info), SqvManagerInfo* info)
QVMAN_FORWARD(GetError, -31687, GetError(error), uint32_t* error)
QVMAN_FORWARD(Receive, -31688, Receive(block, control), CEncodeBlock* block, EncodeBlockControl* control)
QVMAN_FORWARD(PutAudio, -31689, PutAudio(data, size), const void* data, uint32_t size)
QVMAN_FORWARD(PutVideo, -31710, PutVideo(data, size), const void* data, uint32_t size)
QVMAN_FORWARD(Download, -31712, Download(oldMode, newMode), const char* oldMode, const char* newMode)
QVMAN_FORWARD(DownloadVPP, -31713, DownloadVPP(file), const char* file)
QVMAN_FORWARD(Reset, -31717, Reset())
QVMAN_FORWARD(IOCancel, -31718, IOCancel())
QVMAN_FORWARD(SetRTParam, -31719, SetRTParam(param, volume), const SqvEncParam* param, uint32_t volume)
#undef QVMAN_FORWARD

