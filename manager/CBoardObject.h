#pragma once
// A board opened by qvOpenQV: its parameters, its last information record and a view of the manager's
// parameters. Its address is the application's HQV handle.

#include <cstdint>

#include "QvMpgRecords.h"
#include "manager/CBoardParam.h"
#include "manager/CBoardStatus.h"

class CManParam;
struct SqvmanHandle;

class CBoardObject {
 public:
  /// *status receives 0 or the first failure (-21127, -21128, or the view copy's); a failed object is taken apart.
  CBoardObject(uint32_t qvid, SqvmanHandle* device, const SqvAllParam* param, const CManParam* manParam,
               int32_t* status);
  ~CBoardObject();
  CBoardObject(const CBoardObject&) = delete;
  CBoardObject& operator=(const CBoardObject&) = delete;

  void Dump() const;
  CBoardParam* Param() const { return m_pParam; }
  CBoardStatus* Status() const { return m_pStatus; }
  CManParam* ManParam() const { return m_pManParam; }

 private:
  CBoardParam* m_pParam = nullptr;
  CBoardStatus* m_pStatus = nullptr;
  CManParam* m_pManParam = nullptr;
};
