#pragma once
// What the controller makes of the board it found: the board type code that its rules and project files use, the
// audio interface and audio option from the function bits, the option words the settings library takes, the model
// name of the About box and the download mode the board is opened in.

#include <cstdint>
#include <string>

#include "QvMpgRecords.h"

namespace qv::controller {

/// The type code of a board whose devices form none of the five known combinations: the first value outside 0-9,
/// which the option-word table's last row serves.
constexpr uint16_t kUnknownTypeCode = 10;

/// The three option words of SqvUiInit (+96, +100, +104).
struct OptionWords {
  uint32_t option1;
  uint32_t option2;
  uint32_t option3;
};

class BoardIdentity {
 public:
  /// From a scanned board description (or the test-mode keys in the same shape). When function bit 2 is set and
  /// the board reports no video device, the component mode is taken from function bit 3 and written back into
  /// scanned->qvinfo, as the rest of start-up reads it from there.
  [[nodiscard]] static BoardIdentity FromScan(SqvSpecQV* scanned);

  uint16_t TypeCode() const { return m_typeCode; }
  uint32_t BoardId() const { return m_boardId; }
  uint32_t FuncId() const { return m_funcId; }
  /// 0 none, 1 present, 3 present with component-mode substitution.
  uint32_t Aif() const { return m_aif; }
  /// 0, 1 or 2.
  uint16_t AudioOption() const { return m_audioOption; }
  /// 1: the 760 series (function bit 0).
  uint32_t Series() const { return m_funcId & 1u; }

  /// The number of the download mode's name in the message table: 6005-6007 for the 540 series, 6008-6010 for
  /// the 760 series, by the audio option.
  uint32_t DownloadModeMessage() const { return 6000u + (Series() ? 8u : 5u) + m_audioOption; }

  /// The settings library's option words for a type code; any value outside 0-9 gives 0, 0, 2.
  static OptionWords OptionWordsOf(uint16_t typeCode);
  /// The series word the settings library is given: 1 for type codes 5-9, else 0 (an unknown code too).
  static uint32_t SeriesWordOf(uint16_t typeCode) { return typeCode >= 5 && typeCode <= 9 ? 1u : 0u; }
  /// Model suffix of a type code: "NN", "SA", "CA", "CD", "DD", and "??" above 9.
  static const char* ModelSuffix(uint16_t typeCode);
  /// The model name the project loader's messages show: "KR-540", "KR-540SA" .. "KR-760DD" (no suffix for NN);
  /// "--------" outside 0-9.
  static std::string ModelName(uint16_t typeCode);
  /// 540 (570 with the x30 revision) for codes below 5, else 760 (790).
  static int ModelNumber(uint16_t typeCode, uint32_t revision);
  /// True for the codes without live video and audio selection of their own (0 and 5).
  static bool IsFileOnly(uint16_t typeCode) { return typeCode == 0 || typeCode == 5; }

 private:
  uint16_t m_typeCode = kUnknownTypeCode;
  uint32_t m_boardId = 0;
  uint32_t m_funcId = 0;
  uint32_t m_aif = 0;
  uint16_t m_audioOption = 0;
};

}  // namespace qv::controller
