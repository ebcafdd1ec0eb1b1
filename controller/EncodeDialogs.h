#pragma once
// What the encode start hands the real-time and the off-line encode dialogs, and the seam it runs them through.
// The main window keeps one hand-over of each kind for the whole run of the program: the condition's output
// pointers address the append records and paths inside it, which must outlive the dialog.

#include <cstdint>
#include <string>

#include "QvMpgRecords.h"
#include "QvMpgUIRecords.h"
#include "controller/ControllerRecords.h"
#include "controller/RemoteControl.h"

namespace qv::controller {

/// Dialog results.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

/// Append records: index 0 the video output's, 1 the audio output's.
enum : int { kAppendVideo = 0, kAppendAudio = 1 };

struct EncodeHandOver {
  SqvEncCondition condition{};
  HQV board = nullptr;
  /// What is written: the output format, or 1 for a transport stream with two audio streams.
  uint16_t outputKind = 0;
  uint16_t typeCode = 0;
  uint16_t videoMode = 0;
  SqvCtrlParam ctrlParam{};
  SqvUiParam uiParam{};
  uint32_t commandLineFlags = 0;
  /// For the dialog and for its error dialog alike.
  uint32_t remoteFlags = 0;
  RemoteControl* remoteServer = nullptr;
  int tsTwoAudio = 0;
  SqvOutTarget append[2]{};
  /// The encode report: the log file beside the program, whether the INI flag Log is on, the board's serial.
  std::string reportPath;
  bool reportEnabled = false;
  uint32_t boardId = 0;
};

struct RealTimeHandOver : EncodeHandOver {
  /// The gain slider position; the dialog writes the position it ends with back here.
  uint16_t gain = 0;
  uint32_t funcId = 0;
  /// 1 when the dialog drives the deck (time-code start and stop on live input with deck control on).
  uint32_t vtrMode = 0;
  uint16_t stopMode = 0;
  char startText[12] = {};
  char stopText[12] = {};
};

struct OfflineHandOver : EncodeHandOver {
  char inputPath[260] = {};
  uint16_t fuwOutFormat = 0;
  uint32_t inputRate = 0;
  /// 1 when the audio is converted to 48 kHz, with `quality` ([Audio] SRQ...).
  int conversion = 0;
  int32_t quality = 0;
  /// The first of 486 lines kept for a 480-line picture.
  int32_t startLine = 0;
  int16_t lineBytes = 0;
  int flag = 0;
};

class EncodeDialogs {
 public:
  virtual ~EncodeDialogs() = default;
  /// Runs the dialog modally; kIdOk or kIdCancel.
  virtual int RunRealTime(RealTimeHandOver& handOver) = 0;
  virtual int RunOffline(OfflineHandOver& handOver) = 0;
};

/// Until the encode dialogs are built: each ends at once with Cancel, so an encode opens and closes the board and
/// writes nothing.
class CancelledEncodeDialogs final : public EncodeDialogs {
 public:
  int RunRealTime(RealTimeHandOver&) override { return kIdCancel; }
  int RunOffline(OfflineHandOver&) override { return kIdCancel; }
};

}  // namespace qv::controller
