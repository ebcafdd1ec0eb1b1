#pragma once
// A view over the parameter part of the shared manager record. Board and encoder objects hold their own copies
// (Duplicate), all over the same bytes.

#include <cstdint>

#include "manager/ManagerRecord.h"

namespace qv::sys {
struct RegKeyObject;
}

class CManParam {
 public:
  /// A view of an area that is already initialised.
  CManParam(void* area, int32_t* status);
  /// The first process's view: writes the defaults, then the values of the registry key under `root`.
  CManParam(void* area, qv::sys::RegKeyObject* registryRoot, const char* keyPath, int32_t* status);

  [[nodiscard]] int32_t GetNumMaxJob(uint16_t* out) const;
  [[nodiscard]] int32_t GetNumMaxThread(uint16_t* out) const;
  [[nodiscard]] int32_t GetExecMode(uint32_t* out) const;
  [[nodiscard]] int32_t GetPrintMode(uint32_t* out) const;
  /// Copies the text into `out` (at most `size` bytes, always terminated).
  [[nodiscard]] int32_t GetMsgFile(char* out, uint32_t size) const;
  [[nodiscard]] int32_t GetMaxQV(uint16_t* out) const;
  [[nodiscard]] int32_t GetNumInputVideoBuffer(uint16_t* out) const;
  [[nodiscard]] int32_t GetNumInputAudioBuffer(uint16_t* out) const;
  [[nodiscard]] int32_t GetSpec(uint32_t qvid, SqvSpecQV* out) const;
  [[nodiscard]] int32_t SetSpec(uint32_t qvid, SqvSpecQV desc);
  /// A new view over the same area; the caller owns it.
  [[nodiscard]] int32_t Duplicate(CManParam** out) const;
  int32_t Dump() const;

 private:
  int32_t ReadRegistry(qv::sys::RegKeyObject* registryRoot, const char* keyPath);
  qv::manager::SqvManParamArea* m_pArea = nullptr;
};
