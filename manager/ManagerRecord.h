#pragma once
// The shared manager record "QV-Manager Manager Parameter": the manager's parameters, the board descriptions of
// the last scan and the tables of open board objects and live encoder objects, for every process of the machine.

#include <cstddef>
#include <cstdint>

#include "QvMpgRecords.h"

namespace qv::manager {

constexpr const char kManagerMapName[] = "QV-Manager Manager Parameter";
constexpr const char kManagerKeyPath[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99";
constexpr size_t kManagerRecordSize = 1196;
constexpr size_t kStatusPartOffset = 912;
constexpr int kMaxQV = 4;
constexpr int kMaxBoard = 4;
constexpr int kMaxEnc = 4;

#pragma pack(push, 2)
struct SqvManParamArea {
  uint16_t wNumMaxJob;
  uint16_t wNumMaxThread;
  uint32_t fudwExecMode;
  uint32_t fudwPrintMode;
  char szMsgFile[260];
  uint16_t wMaxQV;
  uint16_t uwNumInputVideoBuffer;
  uint16_t uwNumInputAudioBuffer;
  SqvSpecQV desc[kMaxQV];
  uint8_t reserved[2];
};

struct SqvManStatusArea {
  SqvManagerInfo info;
  uint32_t ppBObj[kMaxBoard];  // tokens of open board objects, slot = board number
  int16_t wMaxBoard;
  uint16_t reserved1;
  uint32_t ppEObj[kMaxEnc];    // tokens of live encoder objects
  int16_t wMaxEnc;
  uint16_t reserved2;
};
#pragma pack(pop)

static_assert(sizeof(SqvManParamArea) == 912);
static_assert(offsetof(SqvManParamArea, wNumMaxThread) == 2);
static_assert(offsetof(SqvManParamArea, fudwExecMode) == 4);
static_assert(offsetof(SqvManParamArea, fudwPrintMode) == 8);
static_assert(offsetof(SqvManParamArea, szMsgFile) == 12);
static_assert(offsetof(SqvManParamArea, wMaxQV) == 272);
static_assert(offsetof(SqvManParamArea, uwNumInputVideoBuffer) == 274);
static_assert(offsetof(SqvManParamArea, uwNumInputAudioBuffer) == 276);
static_assert(offsetof(SqvManParamArea, desc) == 278);
static_assert(offsetof(SqvManParamArea, reserved) == 910);
static_assert(sizeof(SqvManStatusArea) == 184);
static_assert(offsetof(SqvManStatusArea, ppBObj) == 144);
static_assert(offsetof(SqvManStatusArea, wMaxBoard) == 160);
static_assert(offsetof(SqvManStatusArea, ppEObj) == 164);
static_assert(offsetof(SqvManStatusArea, wMaxEnc) == 180);
static_assert(kStatusPartOffset + sizeof(SqvManStatusArea) <= kManagerRecordSize);

/// The manager's own version record, written once by the first process.
constexpr const char kManagerVersion[] = "3.50";
constexpr uint32_t kManagerMinorVersion = 50;
constexpr uint32_t kManagerMajorVersion = 3;
constexpr uint32_t kManagerCompileNo = 1;
constexpr const char kManagerCopyright[] = "Copyright (C) Velmora Technologies, Inc. All rights reserved.";
static_assert(sizeof(kManagerCopyright) <= 64);

}  // namespace qv::manager
