#include "manager/ManagerOps.h"

#include <cstring>
#include <new>

#include "manager/BoardDevice.h"
#include "manager/CBoardObject.h"
#include "manager/CManObject.h"
#include "manager/ManagerStatus.h"
#include "manager/RecordDump.h"
#include "platform/sys/Registry.h"
#include "stream/log/CLogObject.h"

namespace sys = qv::sys;

namespace qv::manager {
namespace {

constexpr int32_t kErrDeviceOpen = -16224;
constexpr int32_t kErrBoardAlreadyOpen = -16400;

}  // namespace

int32_t CreateManager(CManObject** out) {
  *out = nullptr;
  int32_t status = kOk;
  CManObject* manager = new (std::nothrow) CManObject(nullptr, nullptr, &status);
  if (!manager) {
    g_LogObject.PrintError("# Error: %d : ", kErrAllocManObject);
    g_LogObject.PrintError("Cannot alloc for CManObject\n");
    return kErrAllocManObject;
  }
  if (status != kOk) {
    delete manager;
    return status;
  }
  *out = manager;
  return kOk;
}

void DestroyManager(CManObject* manager) { delete manager; }

int32_t CountBoards(uint16_t* count) {
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, kDriverParametersKey) != 0) return kErrBoardCount;
  // The driver writes a DWORD. Up to five bytes are read and the low 16 bits are the count, which the exports
  // hand on as a 16-bit number; a longer value counts as unreadable.
  uint8_t buffer[5] = {};
  uint32_t size = sizeof(buffer);
  uint32_t type = 0;
  if (sys::RegQueryValueExA(key.Get(), "NumOfCard", &type, buffer, &size) != 0 || size < 2) return kErrBoardCount;
  *count = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
  return kOk;
}

int32_t ScanBoards(CManObject* manager, int n, SqvSpecQV* desc) {
  int32_t status = kOk;
  for (int i = 0; i < n; ++i) {
    // Entry i describes board i, whether the board could be opened or not.
    SqvSpecQV& entry = desc[i];
    g_LogObject.PrintTrace("Check QVID %d\n", i);
    entry.udwQVID = static_cast<uint32_t>(i);
    SqvmanHandle* device = nullptr;
    status = qvmanOpen(&device, static_cast<uint32_t>(i));
    if (status == kOk) {
      uint32_t boardId = 0, funcId = 0;
      status = qvmanGetID(device, &boardId, &funcId);
      entry.udwBoardID = boardId;
      entry.fudwFuncID = funcId;
      if (status == kOk) {
        SqvQVInfo info{};
        status = qvmanGetInfo(device, &info);
        std::memcpy(&entry.qvinfo, &info, sizeof(info));
      }
      int32_t closed = qvmanClose(device);
      if (status == kOk) status = closed;
      g_LogObject.PrintTrace("udwBoardID = %d, fudwFuncID = 0x%08X\n", boardId, funcId);
      DumpRecord(entry.qvinfo);
      continue;
    }
    status = manager->Param()->GetSpec(static_cast<uint32_t>(i), &entry);
    if (status != kOk) {
      g_LogObject.PrintError("# Error: %d : ", status);
      g_LogObject.PrintError("This Board is not Exist! \n");
      return status;
    }
    entry.udwQVID = static_cast<uint32_t>(i);
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("This Board is Occupied or not Exist! \n");
  }
  return status;
}

int32_t DownloadModeStep(CBoardObject* board, const char* mode) {
  CBoardParam* param = board->Param();
  char before[32] = {};
  (void)param->GetDLMode(before);
  g_LogObject.PrintTrace("DLMode Before %s After %s\n", before, mode);
  // Once a byte of another mode may reach the board, the recorded mode no longer says what it holds: a download
  // cut off (the process killed) must leave no record, so that the next open downloads everything again.
  if (std::strcmp(before, mode) != 0 && std::strcmp(before, CBoardParam::kPowerOn) != 0) {
    if (const int32_t status = param->DelDLMode(); status != kOk) return status;
  }
  int32_t status = qvmanDownload(param->Device(), before, mode);
  if (status == kOk) return param->SetDLMode(mode);
  // The board's contents are unknown now: the next open downloads from "power on".
  (void)param->DelDLMode();
  return status;
}

int32_t OpenBoard(CManObject* manager, const SqvInitQV* init, SqvInfoQV* pInfo, CBoardObject** out) {
  *out = nullptr;
  uint32_t qvid = init->udwQVID;
  SqvmanHandle* device = nullptr;
  int32_t status = qvmanOpen(&device, qvid);
  if (status != kOk) {
    if (status != kErrDeviceOpen) return status;
    uint16_t registered = 0;
    (void)manager->Status()->CountBoardObjects(&registered);
    g_LogObject.PrintTrace("pMStat->GetNumOfBoardObj : %d\n", registered);
    if (qvid < registered && manager->Status()->IsBoardSlotSet(qvid)) {
      g_LogObject.PrintError("# Error: %d : ", kErrBoardAlreadyOpen);
      g_LogObject.PrintError("This Board has Already Opened! (QVID : %d)\n", qvid);
      return kErrBoardAlreadyOpen;
    }
    return kErrDeviceOpen;
  }

  CBoardObject* board = nullptr;
  SqvAllParam param;
  std::memcpy(&param, &init->param, sizeof(param));
  status = manager->CreateBoardObject(qvid, device, &param, &board);
  if (status == kOk) {
    char mode[sizeof(init->szDownloadMode) + 1] = {};
    std::memcpy(mode, init->szDownloadMode, sizeof(init->szDownloadMode));
    status = DownloadModeStep(board, mode);
  }
  if (status == kOk && pInfo) {
    SqvQVInfo info{};
    status = qvmanGetInfo(device, &info);
    if (status == kOk) {
      std::memcpy(&pInfo->info, &info, sizeof(info));
      uint32_t boardId = 0, funcId = 0;
      status = qvmanGetID(device, &boardId, &funcId);
      if (status == kOk) {
        SqvSpecQV desc{};
        desc.udwQVID = qvid;
        desc.udwBoardID = boardId;
        desc.fudwFuncID = funcId;
        std::memcpy(&desc.qvinfo, &info, sizeof(info));
        status = manager->Param()->SetSpec(qvid, desc);
      }
    }
  }
  if (status != kOk) {
    // Undo the open: no slot stays taken, and the device is free for the next try.
    if (board) (void)manager->DeleteBoardObject(board);
    (void)qvmanClose(device);
    return status;
  }
  *out = board;
  return kOk;
}

int32_t CloseBoard(CManObject* manager, CBoardObject* board) {
  if (!board) return kOk;
  int32_t status = qvmanClose(board->Param()->Device());
  if (status != kOk) return status;
  return manager->DeleteBoardObject(board);
}

int32_t SendAllParam(CBoardObject* board, const SqvAllParam* param) {
  SqvmanHandle* device = board->Param()->Device();
  JobDescriptor job{};
  SqvAllParam scratch{};
  int16_t gain = 0;
  int32_t status = qvmanGetControl(device, &scratch.system, &scratch.defEnc, &job);
  if (status == kOk) status = qvmanGetParam(device, &scratch.defEnc, &gain, &job);
  if (status != kOk) return status;
  std::memcpy(&scratch, param, sizeof(SqvAllParam));
  status = qvmanPutControl(device, &scratch.system, &scratch.defEnc, &job);
  if (status == kOk) status = qvmanPutParam(device, &scratch.defEnc, scratch.adjust.wAudioInputADGain, &job);
  return status;
}

int32_t ReadBackAllParam(CBoardObject* board, SqvAllParam* out) {
  SqvmanHandle* device = board->Param()->Device();
  SqvREncMethod method{};
  JobDescriptor job{};
  job.pREncMethod = &method;
  int32_t status = qvmanGetControl(device, &out->system, &out->defEnc, &job);
  if (status == kOk) {
    int16_t gain = 0;
    status = qvmanGetParam(device, &out->defEnc, &gain, &job);
    if (status == kOk) out->adjust.wAudioInputADGain = gain;
  }
  DumpRecord(method);
  return status;
}

int32_t ReadDriverInfo(CManObject* manager, SqvManagerInfo pInfo[2]) {
  int32_t status = manager->Status()->GetManagerInfo(&pInfo[0]);
  if (status != kOk) return status;
  uint16_t registered = 0;
  status = manager->Status()->CountBoardObjects(&registered);
  if (status != kOk) return status;

  SqvManagerInfo& driver = pInfo[1];
  auto empty = [&driver] { std::memset(&driver, 0, sizeof(driver)); };
  CBoardObject* board0 = manager->FindBoardObjectAt(0);
  if (board0) {
    status = qvmanGetDrvVersion(board0->Param()->Device(), &driver);
  } else {
    // The driver's record comes from a device this process can reach: board 0, opened for the call, when no
    // board of this process holds it.
    uint16_t installed = 0;
    status = CountBoards(&installed);
    if (status != kOk || installed == 0) {
      empty();
      return status;
    }
    SqvmanHandle* device = nullptr;
    status = qvmanOpen(&device, 0);
    if (status == kOk) {
      status = qvmanGetDrvVersion(device, &driver);
      int32_t closed = qvmanClose(device);
      if (status == kOk) status = closed;
    }
  }
  if (status != kOk) empty();
  return status;
}

}  // namespace qv::manager
