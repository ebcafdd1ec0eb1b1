#pragma once
// Status codes of the manager's objects. Every code is the exact value the clients see.

#include <cstdint>

namespace qv::manager {

enum ManagerStatus : int32_t {
  kOk = 0,

  // manager object and shared record
  kErrMapOpen = -11105,           // "Mapped file open failed (%d)"
  kErrRegOpen = -11104,           // "Cannot open reg key(code=%d)"
  kErrMapView = -12103,           // "Cannot get pointer1 from mapped file(%d)"
  kErrAllocManParamFirst = -21115,
  kErrAllocManStatusFirst = -21116,
  kErrAllocManParam = -21117,
  kErrAllocManStatus = -21118,
  kErrAllocBoardObject = -21119,
  kErrAllocRTEncObject = -21120,
  kErrAllocManParamDup = -21121,
  kErrAllocOFFEncObject = -21129,
  kErrAllocMUXEncObject = -21130,
  kErrAllocManObject = -21131,
  kErrAllocBoardParamClone = -21126,
  kErrAllocBoardParam = -21127,
  kErrAllocBoardStatus = -21128,

  // board object
  kErrDLModeKey = -11870,          // the download-mode key could not be created: the mode is not recorded
  kErrDLModeWrite = -13870,        // the download mode could not be written: the mode is not recorded
  kErrBoardVideoStatus = -15100,
  kErrDelDLMode = -31867,

  kErrManParamCtorRegistry = -31160,
  kErrManParamRegClose = -31161,
  kErrManParamDump = -31162,
  kErrManParamExecMode = -31163,
  kErrManParamMaxJob = -31164,
  kErrManParamMaxThread = -31165,
  kErrManParamMaxQV = -31166,
  kErrManParamCtor = -31167,
  kErrManStatusCtor = -31168,
  kErrManStatusCtorInit = -31169,
  kErrManStatusManagerInfo = -31173,
  kErrManStatusCountEnc = -31174,
  kErrManStatusCountBoard = -31175,
  kErrManStatusRegistBoard = -31176,
  kErrManStatusUnregistBoard = -31177,
  kErrIllegalBoardObject = -31178,
  kErrManStatusRegistEnc = -31179,
  kErrNoSpaceEncObject = -31180,
  kErrManStatusUnregistEnc = -31181,
  kErrIllegalEncObjectUnregist = -31182,
  kErrManStatusDump = -31183,
  kErrManStatusCheckEnc = -31184,
  kErrIllegalEncObject = -31185,
  kErrNoSpaceBoardObject = -31503,
  kErrBoardCount = -31660,         // the driver's board count cannot be read (nothing logged)
  kErrManParamInputVideo = -31516,
  kErrManParamInputAudio = -31517,
  kErrManParamPrintMode = -31519,
  kErrManParamMsgFile = -31520,
  kErrManParamGetSpec = -31817,
  kErrManParamSetSpec = -31818,
  kErrGetSpecQVID = -31820,
  kErrSetSpecQVID = -31822,
};

}  // namespace qv::manager
