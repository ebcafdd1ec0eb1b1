#pragma once
// The exports of the encoder manager and the settings library that the plug-ins call, in one table, so that unit
// tests put their own functions in place of the libraries' (a failing end, a message that does not load).

#include <cstdint>

#include "QvMpgMan.h"
#include "QvMpgUI.h"

namespace qv::plugins {

struct LibraryCalls {
  // The encoder manager.
  int32_t (*initManager)(SqvInit*, SqvInfo*);
  int32_t (*exitManager)();
  int32_t (*scanQV)(int16_t, SqvSpecQV*, int16_t*);
  int32_t (*openQV)(SqvInitQV*, SqvInfoQV*, HQV*);
  int32_t (*closeQV)(HQV);
  int32_t (*createEncObject)(HQV, SqvEncCondition*, HEOBJ*);
  int32_t (*addPacketOFFEnc)(HEOBJ, SqvPacket*, uint16_t*, SqvStatus*, uint32_t*);
  int32_t (*endEnc)(HEOBJ, SqvStatus*);
  // The settings library.
  uint16_t (*uiInitialize)(SqvUiInit*, uint32_t*);
  uint16_t (*uiExit)(uint32_t);
  uint16_t (*uiGetMes)(uintptr_t, uint32_t, uint32_t, char*);
  void* (*uiGetParentH)();
  int32_t (*getParamFromIni)(const char*, SqvAllParam*);
  int32_t (*initIniFile)(const char*);
  int32_t (*setOutputFileToIni)(const char*, uint32_t, const char*, const char*, const char*);
  int32_t (*setParamToIni)(const char*, SqvAllParam*);
};

/// The libraries' own exports.
[[nodiscard]] const LibraryCalls& RealLibraryCalls();

}  // namespace qv::plugins
