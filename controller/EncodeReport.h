#pragma once
// The encode report: a plain-text entry for each encode, appended to the log file beside the program when the INI
// flag Log is "o". An entry gives the result (output kind, sampling rate, sizes, the last warning) and then either
// the error code, module and detail of a failed encode or, for one that went well, every setting of the encode.
// The real-time and off-line encode dialogs each hold one and write it when their encode ends.
//
// The entry is made whole in memory and appended with one write, so lines of any length fit and no other entry
// can land in the middle of it; a write that fails is reported, not taken for success.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "QvMpgRecords.h"
#include "QvMpgUIRecords.h"
#include "controller/ControllerRecords.h"
#include "platform/ui/Timers.h"

namespace qv::controller {

/// Which encode dialog writes: the off-line one always reads a file and has no gain to print.
enum class ReportSession : uint8_t { kRealTime, kOffLine };

/// The normal form's "Stop Mode" line.
enum class ReportStopMode : uint8_t { kManual = 0, kTimeCodeOrDuration = 1 };

/// What a write came to.
enum class ReportResult : uint8_t {
  kWritten,       // the entry was appended
  kOff,           // the report is off: nothing written
  kStatusFailed,  // normal form: the status read failed or names a failure; nothing written
  kNotOpened,     // the file could not be opened: nothing written
  kWriteFailed,   // the entry could not be appended in full
};

/// What the report prints, kept current by the encode dialog as its encode goes.
struct EncodeReportInputs {
  std::string path;           // the log file beside the program
  bool enabled = false;       // the INI flag Log is "o"
  uint32_t boardId = 0;       // the board's serial number
  uint16_t boardType = 0;     // type code 0-9 (540 NN, SA, CA, CD, DD, then 760); others print no TYPE line
  uint16_t timeCodeMode = 0;  // 0 NTSC non-drop, 1 NTSC drop, 2 PAL, 3 and 4 other settings (not PAL)
  uint16_t outputKind = 0;    // 0 VOB, 1 video ES + audio ES, 2 video ES, 3 audio ES; others have no kind line
  uint16_t lastWarning = 0;   // 0 none; 1-7 the last warning the encode reported
  uint16_t gain = 0;          // the kept gain slider position (real-time encodes)
  SqvStatus status{};         // the last status read
  int32_t errorCode = 0;      // the failure of the error form
  uint32_t errorModule = 0;
  int32_t errorDetail = 0;
  SqvUiParam settings{};      // the user's settings of the encode
  SqvCtrlParam output{};      // the main window's output and start/stop block
};

/// Reads the encoder object's status (qvReadEncStatus); 0 on success.
using ReportStatusReader = std::function<int32_t(SqvStatus* status)>;

class EncodeReport {
 public:
  /// `clock` (borrowed) gives the moment of writing, as local time.
  EncodeReport(ReportSession session, const ui::Clock& clock) : m_session(session), m_clock(clock) {}

  EncodeReportInputs& Inputs() { return m_in; }
  const EncodeReportInputs& Inputs() const { return m_in; }

  /// Normal form, when an encode ended well. Reads the status first (into Inputs().status); a failed read or a
  /// status with an error detail writes nothing and gives kStatusFailed: the real-time dialog then takes its
  /// failure path with the status read, which writes the error form.
  [[nodiscard]] ReportResult WriteNormal(ReportStopMode stopMode, const ReportStatusReader& readStatus);
  /// Error form, after a failure: the result lines, then the error code, module and detail.
  [[nodiscard]] ReportResult WriteError();

 private:
  std::string Beginning(const std::tm& now, const ReportStopMode* stopMode) const;
  std::string SettingsSections(const std::string& installVersion) const;
  std::tm Now() const;
  ReportResult Append(const std::string& entry) const;

  ReportSession m_session;
  const ui::Clock& m_clock;
  EncodeReportInputs m_in;
};

}  // namespace qv::controller
