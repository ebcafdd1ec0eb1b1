#pragma once
// The last information record of a board opened by qvOpenQV.

#include <cstdint>

#include "QvMpgRecords.h"

/// The board's information record (zero at creation, replaced by every qvReadQVInfo).
class CBoardStatus {
 public:
  SqvQVInfo& Info() { return m_info; }
  const SqvQVInfo& Info() const { return m_info; }
  /// -15100 with module 3 and the video status in the detail's third byte when udwVideoStatus1 is 5; else 0.
  int32_t Check(uint32_t* module, uint32_t* detail) const;

 private:
  SqvQVInfo m_info{};
};
