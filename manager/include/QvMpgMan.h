#pragma once
// The encoder manager library QvMpgMan: its 22 exports.
//
// Every export returns a signed 32-bit status: 0 on success, a negative code on failure (never a positive value).
// Records passed in or out stay the caller's; the pointers inside SqvEncCondition (output targets, file names,
// the entry-point list) must stay valid until qvEndEnc. Handles are valid from the call that returns them until
// qvCloseQV or qvEndEnc. Call qvInitManager once per process before any export but qvScanQV and qvGetAllParam.
// qvEndEnc does not wait for a thread of the job that has outlived its end wait; qvExitManager does, and returns
// only once every such thread has ended and its encoder object is deleted.

#include "QvMpgRecords.h"

/// Codes of the library's own checks (a missing manager, a handle it does not know, a NULL argument), of an
/// operation this build does not have, and of a failure an export's body did not handle.
enum : int32_t {
  kQvErrNoManager = -31930,          // an export that needs the manager was called before qvInitManager
  kQvErrIllegalBoardHandle = -31931, // an HQV that is not an open board of this process
  kQvErrNullInitManager = -31932,    // qvInitManager: pInit is NULL
  kQvErrNullNumQV = -31933,          // qvScanQV: pwNumQV is NULL
  kQvErrNullInitQV = -31934,         // qvOpenQV: pInit is NULL
  kQvErrNullOpenHandle = -31935,     // qvOpenQV: phQV is NULL
  kQvErrNullObjHandle = -31936,      // qvCreateEncObject: phObj is NULL
  kQvErrNullPacket = -31937,         // qvAddPacketOFFEnc: pPacket is NULL
  kQvErrNullPacketStatus = -31938,   // qvAddPacketOFFEnc: pStatus is NULL
  kQvErrNullRequest = -31939,        // qvAddPacketOFFEnc: pwRequest is NULL
  kQvErrNullManagerInfo = -31940,    // qvReadInfo: pInfo is NULL
  kQvErrNullAllParam = -31941,       // qvGetAllParam: pParam is NULL
  kQvErrNullDownloadMode = -31942,   // qvDownloadQV: szDownloadMode is NULL
  kQvErrNotAvailable = -31943,       // the operation behind the export is not available in this build
  kQvErrUnexpected = -31944,         // the export failed in a way its operation does not handle (logged)
};

// The library exports these and nothing else: everything else in it is built with hidden visibility.
#if defined(__GNUC__)
#define QVMPGMAN_API __attribute__((visibility("default")))
#else
#define QVMPGMAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

QVMPGMAN_API int32_t qvInitManager(SqvInit* pInit, SqvInfo* pInfo);
QVMPGMAN_API int32_t qvExitManager(void);
QVMPGMAN_API int32_t qvScanQV(int16_t wMax, SqvSpecQV* pSpec, int16_t* pwNumQV);
QVMPGMAN_API int32_t qvOpenQV(SqvInitQV* pInit, SqvInfoQV* pInfo, HQV* phQV);
QVMPGMAN_API int32_t qvCloseQV(HQV hQV);
QVMPGMAN_API int32_t qvCreateEncObject(HQV hQV, SqvEncCondition* pCondition, HEOBJ* phObj);
QVMPGMAN_API int32_t qvStartRTEnc(HEOBJ hObj);
QVMPGMAN_API int32_t qvAddPacketOFFEnc(HEOBJ hObj, SqvPacket* pPacket, uint16_t* pwRequest, SqvStatus* pStatus,
                                       uint32_t* pisEncoding);
QVMPGMAN_API int32_t qvEndEnc(HEOBJ hObj, SqvStatus* pStatus);
QVMPGMAN_API int32_t qvSetAllParam(HQV hQV, SqvAllParam* pInput, SqvAllParam* pOutput);
QVMPGMAN_API int32_t qvReadQVInfo(HQV hQV, SqvInfoQV* pInfo);
QVMPGMAN_API int32_t qvDumpHqvQV(HQV hQV);
QVMPGMAN_API int32_t qvDumpEObj(HEOBJ hObj);
QVMPGMAN_API int32_t qvResetQV(HQV hQV);
QVMPGMAN_API int32_t qvDownloadQV(HQV hQV, char* szDownloadMode);
QVMPGMAN_API int32_t qvResetEncStatus(HEOBJ hObj);
QVMPGMAN_API int32_t qvSetAdjustParam(HEOBJ hEObj, SqvAdjustParam* pInput, SqvAdjustParam* pOutput);
QVMPGMAN_API int32_t qvReadEncStatus(HEOBJ hObj, SqvStatus* pStatus, uint32_t* pisEncoding);
QVMPGMAN_API int32_t qvSetRealtimeParam(HEOBJ hEObj, SqvEncParam* pInput, SqvEncParam* pOutput);
QVMPGMAN_API int32_t qvReadReport(HEOBJ hEObj, SqvReport* pReport);
/// pInfo points to two records: the manager's version record, then the driver's.
QVMPGMAN_API int32_t qvReadInfo(SqvManagerInfo* pInfo);
QVMPGMAN_API int32_t qvGetAllParam(uint32_t udwQVID, SqvAllParam* pParam);

#ifdef __cplusplus
}
#endif
