// The manager library's exports: argument and handle checks, the traces of the traced exports, and one call of
// the operation behind each.
#include "QvMpgMan.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "driver/KaiStartup.h"
#include "manager/BoardDevice.h"
#include "manager/CBoardObject.h"
#include "manager/CEncObject.h"
#include "manager/CManObject.h"
#include "manager/EncodeOps.h"
#include "manager/ExportGuard.h"
#include "manager/ManagerOps.h"
#include "manager/ManagerStatus.h"
#include "manager/RecordDump.h"
#include "manager/jobs/StreamProcedures.h"
#include "platform/board/BoardFactory.h"
#include "stream/files/qvmanFile.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;

namespace {

// Set and cleared only by qvInitManager, qvExitManager and qvScanQV, which clients call from one thread; the
// atomic keeps a status poll on another thread well defined.
std::atomic<CManObject*> g_pManObject{nullptr};

CLogObject& Log() { return g_LogObject; }

/// The driver and the board model run in the library's process: from here on, the first open of a board's device
/// or of the driver's registry keys boots the machine that $QV_ROOT/machine.ini describes and loads the driver
/// into it. Called by every export that may reach a board before a manager exists.
void InstallDriver() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The factory first: the driver's registration is what lets a machine boot.
    qv::board::InstallBoardModels();
    qv::driver::RegisterQvMpgDriver();
  });
}

int32_t IllegalArgument(int32_t code, const char* exportName) {
  Log().PrintError("# Error: %d : ", code);
  Log().PrintError("Illegal Argument in %s\n", exportName);
  return code;
}

int32_t NoManager(const char* exportName) {
  Log().PrintError("# Error: %d : ", kQvErrNoManager);
  Log().PrintError("'qvInitManager' has not called yet! (%s)\n", exportName);
  return kQvErrNoManager;
}

// Trace of a traced export, in its fixed order: start, inputs, "=====", end, status, outputs, "=====".
void TraceStart(const char* name) {
  Log().PrintTrace("%s start =====\n", name);
  Log().PrintTrace("Input arg:\n");
}
void TraceArg(const char* name, const void* value, const char* role) {
  Log().PrintTrace("%s = 0x%08X %s\n", name, value, role);
}
void TraceInputsEnd() { Log().PrintTrace("=====\n"); }
void TraceEnd(const char* name, int32_t status) {
  Log().PrintTrace("%s end =====\n", name);
  Log().PrintTrace("stat = %d\n", status);
}
void TraceClose() { Log().PrintTrace("=====\n"); }

template <typename Record>
void TraceRecord(const Record* record) {
  if (record) DumpRecord(*record);
}

bool IsOpenBoard(CManObject* manager, HQV hQV) { return manager && manager->FindBoardObject(hQV); }

CBoardObject* BoardOf(HQV hQV) { return reinterpret_cast<CBoardObject*>(hQV); }

/// An encoder handle that passed the manager's CheckEncObject.
CEncObject* ObjectOf(HEOBJ hObj) { return reinterpret_cast<CEncObject*>(hObj); }

/// The common head of the exports that take an encoder-object handle: the NULL check, the manager, the table.
int32_t CheckEncHandle(HEOBJ hObj, int32_t nullCode, const char* name, CManObject** manager) {
  if (!hObj) return IllegalArgument(nullCode, name);
  *manager = g_pManObject.load();
  if (!*manager) return NoManager(name);
  return (*manager)->CheckEncObject(hObj);
}

/// The common head of the exports that take a board handle.
int32_t CheckBoardHandle(HQV hQV, int32_t nullCode, const char* name, CManObject** manager) {
  if (!hQV) return IllegalArgument(nullCode, name);
  *manager = g_pManObject.load();
  if (!*manager) return NoManager(name);
  if (!IsOpenBoard(*manager, hQV)) {
    Log().PrintError("# Error: %d : ", kQvErrIllegalBoardHandle);
    Log().PrintError("Illegal Board handle (%s)\n", name);
    return kQvErrIllegalBoardHandle;
  }
  return kOk;
}

/// The traced frame of the exports that change a running job through an input and an output record of one type.
template <typename Record, typename Op>
int32_t TracedInOut(const char* name, HEOBJ hEObj, Record* pInput, Record* pOutput, Op op) {
  TraceStart(name);
  TraceArg("hEObj", hEObj, "(input,ouput)");
  ObjectOf(hEObj)->Dump();
  TraceArg("pInput", pInput, "(input)");
  TraceRecord(pInput);
  TraceArg("pOutput", pOutput, "(output)");
  TraceInputsEnd();
  int32_t status = op();
  TraceEnd(name, status);
  if (status == kOk) {
    ObjectOf(hEObj)->Dump();
    TraceArg("pOutput", pOutput, "(output)");
    TraceRecord(pOutput);
  }
  TraceClose();
  return status;
}

}  // namespace

extern "C" int32_t qvInitManager(SqvInit* pInit, SqvInfo* pInfo) {
  return Guarded("qvInitManager", [&]() -> int32_t {
    TraceStart("qvInitManager");
    TraceArg("pInit", pInit, "(input)");
    if (pInit) {
      TraceRecord(pInit);
    }
    TraceArg("pInfo", pInfo, "(output)");
    TraceInputsEnd();
    InstallDriver();
    RegisterStreamProcedures();
    int32_t status = kOk;
    if (!pInit) {
      status = IllegalArgument(kQvErrNullInitManager, "qvInitManager");
    } else {
      qvmanFInit();
      CManObject* manager = nullptr;
      status = CreateManager(&manager);
      if (status == kOk) {
        // A second call replaces the first manager; the first one is released, not leaked.
        DestroyManager(g_pManObject.exchange(manager));
      } else {
        qvmanFExit();
      }
    }
    TraceEnd("qvInitManager", status);
    if (status == kOk && pInfo) {
      TraceArg("pInfo", pInfo, "(output)");
      TraceRecord(pInfo);
    }
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvExitManager(void) {
  return Guarded("qvExitManager", [&]() -> int32_t {
    Log().PrintTrace("qvExitManager start =====\n");
    TraceInputsEnd();
    DestroyManager(g_pManObject.exchange(nullptr));
    qvmanFExit();
    TraceEnd("qvExitManager", kOk);
    TraceClose();
    return kOk;
  });
}

extern "C" int32_t qvScanQV(int16_t wMax, SqvSpecQV* pSpec, int16_t* pwNumQV) {
  return Guarded("qvScanQV", [&]() -> int32_t {
    if (!pwNumQV) return IllegalArgument(kQvErrNullNumQV, "qvScanQV");
    InstallDriver();
    CManObject* manager = g_pManObject.load();
    CManObject* temporary = nullptr;
    if (!manager) {
      Log().PrintWarning("! Warning : ");
      Log().PrintWarning("'qvInitManager' has not called yet! \n");
      int32_t status = CreateManager(&temporary);
      if (status != kOk) return status;
      manager = temporary;
    }
    uint16_t count = 0;
    int32_t status = CountBoards(&count);
    if (status == kOk) {
      *pwNumQV = static_cast<int16_t>(count);
      int16_t n = wMax < *pwNumQV ? wMax : *pwNumQV;
      if (pSpec && n > 0) status = ScanBoards(manager, n, pSpec);
    }
    DestroyManager(temporary);
    Log().PrintTrace("pwNumQV(Number of Board) : %d\n", *pwNumQV);
    return status;
  });
}

extern "C" int32_t qvOpenQV(SqvInitQV* pInit, SqvInfoQV* pInfo, HQV* phQV) {
  return Guarded("qvOpenQV", [&]() -> int32_t {
    TraceStart("qvOpenQV");
    TraceArg("pInit", pInit, "(input)");
    TraceRecord(pInit);
    TraceArg("pInfo", pInfo, "(output)");
    TraceArg("phQV", phQV, "(output)");
    TraceInputsEnd();
    int32_t status = kOk;
    if (!pInit) {
      status = IllegalArgument(kQvErrNullInitQV, "qvOpenQV");
    } else if (!phQV) {
      status = IllegalArgument(kQvErrNullOpenHandle, "qvOpenQV");
    } else {
      *phQV = nullptr;
      CManObject* manager = g_pManObject.load();
      CBoardObject* board = nullptr;
      status = manager ? OpenBoard(manager, pInit, pInfo, &board) : NoManager("qvOpenQV");
      if (status == kOk) *phQV = reinterpret_cast<HQV>(board);
    }
    TraceEnd("qvOpenQV", status);
    if (status == kOk) {
      TraceArg("pInfo", pInfo, "(output)");
      TraceRecord(pInfo);
      TraceArg("phQV", phQV, "(output)");
      BoardOf(*phQV)->Dump();
    }
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvCloseQV(HQV hQV) {
  return Guarded("qvCloseQV", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckBoardHandle(hQV, -31665, "qvCloseQV", &manager); rc != kOk) return rc;
    TraceStart("qvCloseQV");
    TraceArg("hQV", hQV, "(input)");
    BoardOf(hQV)->Dump();
    TraceInputsEnd();
    int32_t status = CloseBoard(manager, BoardOf(hQV));
    TraceEnd("qvCloseQV", status);
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvCreateEncObject(HQV hQV, SqvEncCondition* pCondition, HEOBJ* phObj) {
  return Guarded("qvCreateEncObject", [&]() -> int32_t {
    if (!pCondition) return IllegalArgument(-31666, "qvCreateEncObject");
    CManObject* manager = g_pManObject.load();
    if (!manager) return NoManager("qvCreateEncObject");
    if (hQV && !IsOpenBoard(manager, hQV)) {
      Log().PrintError("# Error: %d : ", kQvErrIllegalBoardHandle);
      Log().PrintError("Illegal Board handle (qvCreateEncObject)\n");
      return kQvErrIllegalBoardHandle;
    }
    TraceStart("qvCreateEncObject");
    TraceArg("hQV", hQV, "(input)");
    if (hQV) BoardOf(hQV)->Dump();
    TraceArg("pCondition", pCondition, "(input)");
    TraceRecord(pCondition);
    TraceArg("phObj", phObj, "(output)");
    TraceInputsEnd();
    int32_t status = kOk;
    if (!phObj) {
      status = IllegalArgument(kQvErrNullObjHandle, "qvCreateEncObject");
    } else {
      *phObj = nullptr;
      uint16_t method = pCondition->fuwMethod;
      if (method != kQvMethodRealtime && method != kQvMethodOffline && method != kQvMethodMux) {
        status = -31504;
        Log().PrintError("# Error: %d : ", status);
        Log().PrintError("Invalid encode method (0x%08X)\n", method);
      } else if (!hQV && method != kQvMethodMux) {
        status = method == kQvMethodRealtime ? -31522 : -31523;
        Log().PrintError("# Error: %d : ", status);
        Log().PrintError("Invalid Board handle\n");
      } else {
        CEncObject* object = nullptr;
        status = CreateEncObject(manager, hQV ? BoardOf(hQV) : nullptr, pCondition, &object);
        if (status == kOk) *phObj = reinterpret_cast<HEOBJ>(object);
      }
    }
    TraceEnd("qvCreateEncObject", status);
    if (status == kOk) {
      TraceArg("phObj", phObj, "(output)");
      ObjectOf(*phObj)->Dump();
    }
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvStartRTEnc(HEOBJ hObj) {
  return Guarded("qvStartRTEnc", [&]() -> int32_t {
    // The handle is looked up like every other encoder handle, so a stale one is refused, never followed.
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hObj, -31667, "qvStartRTEnc", &manager); rc != kOk) return rc;
    TraceStart("qvStartRTEnc");
    TraceArg("hObj", hObj, "(input)");
    ObjectOf(hObj)->Dump();
    TraceInputsEnd();
    int32_t status = StartRTEnc(ObjectOf(hObj));
    TraceEnd("qvStartRTEnc", status);
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvAddPacketOFFEnc(HEOBJ hObj, SqvPacket* pPacket, uint16_t* pwRequest, SqvStatus* pStatus,
                                     uint32_t* pisEncoding) {
  return Guarded("qvAddPacketOFFEnc", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hObj, -31668, "qvAddPacketOFFEnc", &manager); rc != kOk) return rc;
    if (!pPacket) return IllegalArgument(kQvErrNullPacket, "qvAddPacketOFFEnc");
    if (!pwRequest) return IllegalArgument(kQvErrNullRequest, "qvAddPacketOFFEnc");
    if (!pStatus) return IllegalArgument(kQvErrNullPacketStatus, "qvAddPacketOFFEnc");
    return AddPacket(ObjectOf(hObj), pPacket, pwRequest, pStatus, pisEncoding);
  });
}

extern "C" int32_t qvEndEnc(HEOBJ hObj, SqvStatus* pStatus) {
  return Guarded("qvEndEnc", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hObj, -31669, "qvEndEnc", &manager); rc != kOk) return rc;
    TraceStart("qvEndEnc");
    TraceArg("hObj", hObj, "(input)");
    ObjectOf(hObj)->Dump();
    TraceArg("pStatus", pStatus, "(output)");
    TraceInputsEnd();
    if (pStatus) std::memset(pStatus, 0, sizeof(SqvStatus));
    CEncObject* object = ObjectOf(hObj);
    int32_t status = EndEnc(object);
    if (pStatus) *pStatus = object->Status()->ReadStatus();
    // The object goes whatever the end gave: the handle is invalid from here on.
    if (int32_t rc = manager->DeleteEncObject(object); rc != kOk && status == kOk) status = rc;
    TraceEnd("qvEndEnc", status);
    if (status == kOk && pStatus) {
      TraceArg("pStatus", pStatus, "(output)");
      DumpRecord(*pStatus);
    }
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvSetAllParam(HQV hQV, SqvAllParam* pInput, SqvAllParam* pOutput) {
  return Guarded("qvSetAllParam", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckBoardHandle(hQV, -31670, "qvSetAllParam", &manager); rc != kOk) return rc;
    TraceStart("qvSetAllParam");
    CBoardObject* board = BoardOf(hQV);
    TraceArg("hQV", hQV, "(input,ouput)");
    board->Dump();
    TraceArg("pInput", pInput, "(input)");
    TraceRecord(pInput);
    TraceArg("pOutput", pOutput, "(output)");
    TraceRecord(pOutput);
    TraceInputsEnd();
    int32_t status = kOk;
    if (pInput) {
      (void)board->Param()->Set(&pInput->system, &pInput->defEnc, &pInput->adjust);
      status = SendAllParam(board, &board->Param()->AllParam());
    }
    if (status == kOk && pOutput) status = ReadBackAllParam(board, pOutput);
    TraceEnd("qvSetAllParam", status);
    if (status == kOk) {
      board->Dump();
      TraceArg("pOutput", pOutput, "(output)");
      TraceRecord(pOutput);
    }
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvReadQVInfo(HQV hQV, SqvInfoQV* pInfo) {
  return Guarded("qvReadQVInfo", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckBoardHandle(hQV, -31671, "qvReadQVInfo", &manager); rc != kOk) return rc;
    if (!pInfo) return kOk;
    CBoardObject* board = BoardOf(hQV);
    int32_t status = qvmanGetInfo(board->Param()->Device(), &pInfo->info);
    if (status == kOk) std::memcpy(&board->Status()->Info(), &pInfo->info, sizeof(SqvQVInfo));
    return status;
  });
}

extern "C" int32_t qvDumpHqvQV(HQV hQV) {
  return Guarded("qvDumpHqvQV", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckBoardHandle(hQV, -31672, "qvDumpHqvQV", &manager); rc != kOk) return rc;
    BoardOf(hQV)->Dump();
    return kOk;
  });
}

extern "C" int32_t qvDumpEObj(HEOBJ hObj) {
  return Guarded("qvDumpEObj", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hObj, -31673, "qvDumpEObj", &manager); rc != kOk) return rc;
    ObjectOf(hObj)->Dump();
    return kOk;
  });
}

extern "C" int32_t qvResetQV(HQV hQV) {
  return Guarded("qvResetQV", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckBoardHandle(hQV, -31674, "qvResetQV", &manager); rc != kOk) return rc;
    return qvmanReset(BoardOf(hQV)->Param()->Device());
  });
}

extern "C" int32_t qvDownloadQV(HQV hQV, char* szDownloadMode) {
  return Guarded("qvDownloadQV", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckBoardHandle(hQV, -31675, "qvDownloadQV", &manager); rc != kOk) return rc;
    if (!szDownloadMode) return IllegalArgument(kQvErrNullDownloadMode, "qvDownloadQV");
    return DownloadModeStep(BoardOf(hQV), szDownloadMode);
  });
}

extern "C" int32_t qvResetEncStatus(HEOBJ hObj) {
  return Guarded("qvResetEncStatus", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hObj, -31676, "qvResetEncStatus", &manager); rc != kOk) return rc;
    ResetEncStatus(ObjectOf(hObj));
    return kOk;
  });
}

extern "C" int32_t qvSetAdjustParam(HEOBJ hEObj, SqvAdjustParam* pInput, SqvAdjustParam* pOutput) {
  return Guarded("qvSetAdjustParam", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hEObj, -31677, "qvSetAdjustParam", &manager); rc != kOk) return rc;
    return TracedInOut("qvSetAdjustParam", hEObj, pInput, pOutput,
                       [&] { return SetAdjustParam(ObjectOf(hEObj), pInput, pOutput); });
  });
}

extern "C" int32_t qvReadEncStatus(HEOBJ hObj, SqvStatus* pStatus, uint32_t* pisEncoding) {
  return Guarded("qvReadEncStatus", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hObj, -31678, "qvReadEncStatus", &manager); rc != kOk) return rc;
    if (!pStatus && !pisEncoding) return kOk;
    SqvStatus status = ObjectOf(hObj)->Status()->ReadStatus();
    if (pStatus) *pStatus = status;
    if (pisEncoding) *pisEncoding = status.dwErrorCode > 0 ? 1 : 0;
    return kOk;
  });
}

extern "C" int32_t qvSetRealtimeParam(HEOBJ hEObj, SqvEncParam* pInput, SqvEncParam* pOutput) {
  return Guarded("qvSetRealtimeParam", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hEObj, -31917, "qvSetRealtimeParam", &manager); rc != kOk) return rc;
    return TracedInOut("qvSetRealtimeParam", hEObj, pInput, pOutput,
                       [&] { return SetRealtimeParam(ObjectOf(hEObj), pInput, pOutput); });
  });
}

extern "C" int32_t qvReadReport(HEOBJ hEObj, SqvReport* pReport) {
  return Guarded("qvReadReport", [&]() -> int32_t {
    CManObject* manager = nullptr;
    if (int32_t rc = CheckEncHandle(hEObj, -31918, "qvReadReport", &manager); rc != kOk) return rc;
    TraceStart("qvReadReport");
    TraceArg("hEObj", hEObj, "(input,ouput)");
    ObjectOf(hEObj)->Dump();
    TraceArg("pReport", pReport, "(report)");
    TraceInputsEnd();
    int32_t status = pReport ? ReadReport(ObjectOf(hEObj), pReport) : kOk;
    TraceEnd("qvReadReport", status);
    if (status == kOk) TraceArg("pReport", pReport, "(report)");
    TraceClose();
    return status;
  });
}

extern "C" int32_t qvReadInfo(SqvManagerInfo* pInfo) {
  return Guarded("qvReadInfo", [&]() -> int32_t {
    if (!pInfo) return IllegalArgument(kQvErrNullManagerInfo, "qvReadInfo");
    CManObject* manager = g_pManObject.load();
    if (!manager) return NoManager("qvReadInfo");
    return ReadDriverInfo(manager, pInfo);
  });
}

extern "C" int32_t qvGetAllParam(uint32_t udwQVID, SqvAllParam* pParam) {
  return Guarded("qvGetAllParam", [&]() -> int32_t {
    if (!pParam) return IllegalArgument(kQvErrNullAllParam, "qvGetAllParam");
    InstallDriver();
    SqvmanHandle* device = nullptr;
    int32_t status = qvmanOpen(&device, udwQVID);
    if (status != kOk) return status;
    // Read into a scratch record: a failure leaves the caller's record as it was.
    SqvAllParam scratch{};
    std::memcpy(&scratch, pParam, sizeof(scratch));
    SqvREncMethod method{};
    JobDescriptor job{};
    job.pREncMethod = &method;
    int16_t gain = 0;
    status = qvmanGetControl(device, &scratch.system, &scratch.defEnc, &job);
    if (status == kOk) status = qvmanGetParam(device, &scratch.defEnc, &gain, &job);
    int32_t closed = qvmanClose(device);
    if (status == kOk) status = closed;
    if (status != kOk) return status;
    scratch.adjust.wAudioInputADGain = gain;
    scratch.system.szTmpDir[0] = '\0';
    scratch.defEnc.isDeleteSequenceEnd = 0;
    scratch.system.wNumOfTransBufInit = 0;
    scratch.system.wNumOfTransBufMax = 0;
    std::memset(&scratch.defEnc.vobParam, 0, sizeof(scratch.defEnc.vobParam));
    std::memcpy(pParam, &scratch, sizeof(scratch));
    return kOk;
  });
}
