#pragma once
// The parameters of a board opened by qvOpenQV, and the download mode it holds.

#include <cstdint>

#include "QvMpgRecords.h"

struct SqvmanHandle;

/// The board's parameters: the all-parameter record given at open, the board number, the opened device and the
/// download mode last recorded. The download mode each board holds is also kept in a volatile registry key per
/// board, so it survives the process but not a restart.
class CBoardParam {
 public:
  CBoardParam(uint32_t qvid, SqvmanHandle* device, const SqvAllParam* param);

  /// Copies each given part into the stored record; NULL parts are left alone. Always 0.
  int32_t Set(const SqvSystemParam* system, const SqvEncParam* enc, const SqvAdjustParam* adjust);
  /// Copies each asked part out. Always 0.
  int32_t Get(SqvSystemParam* system, SqvEncParam* enc, SqvAdjustParam* adjust) const;
  /// A new object with the same contents, device handle included; -21126 when it cannot be allocated.
  [[nodiscard]] int32_t Clone(CBoardParam** out) const;

  /// The mode of a board whose contents no record names.
  static constexpr char kPowerOn[] = "power on";

  /// The mode recorded for this board, or "power on" when none is. Always 0.
  int32_t GetDLMode(char mode[32]) const;
  /// Records the mode in the registry and in this object: 0, or a failure status when it could not be recorded.
  [[nodiscard]] int32_t SetDLMode(const char* mode);
  /// Deletes the board's record: 0 or -31867.
  [[nodiscard]] int32_t DelDLMode();
  void Dump() const;

  const SqvAllParam& AllParam() const { return m_param; }
  uint32_t QVID() const { return m_udwQVID; }
  SqvmanHandle* Device() const { return m_pDevice; }
  const char* DLMode() const { return m_szDLMode; }

 private:
  SqvAllParam m_param{};
  uint32_t m_udwQVID = 0;
  SqvmanHandle* m_pDevice = nullptr;
  char m_szDLMode[32] = {};
};
