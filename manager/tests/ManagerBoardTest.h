#pragma once
// The board a case of the manager's exports encodes on, one of the two the library has: the simulated board inside
// the manager (selected by the "DummyBoard" key), or the driver with the board model behind it, both in the test's
// process as the library composes them. Either way the machine that the case's $QV_ROOT/machine.ini describes
// counts the boards (the driver's "NumOfCard"); with the simulated board the driver's devices stay closed. Its boards
// start blank, as after a restart, and take the firmware that the case's first open downloads.
//
// Each case has its own root and runtime directory (with the process logger's lines caught), and its own machine:
// the process's machine is taken down before the case writes its description and after it ends, so the next case
// boots from its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "QvMpgMan.h"
#include "platform/board/tools/FirmwarePlan.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/LoggedTest.h"

namespace qv::test {

enum class BoardKind : uint8_t { kSimulated, kDriver };

/// "simulated" or "driver", as the case names end.
std::string BoardKindName(const ::testing::TestParamInfo<BoardKind>& info);
/// The same words in gtest's messages.
void PrintTo(BoardKind kind, std::ostream* os);

/// What the boards of a case's machine are like.
struct MachineSetup {
  int boards = 1;
  /// The board model's pacing: "realtime" (its thread paces the encode at the frame rate) or "manual" (nothing
  /// moves on: a board that never delivers a block).
  std::string pacing = "realtime";
  /// More keys of every [BoardN] section, one "key=value" a line (fault knobs, devices).
  std::string boardKeys;
  /// The simulated board's block period ("EncodeTime").
  uint32_t encodeTimeMs = 5;
};

/// What both boards report of themselves: the simulated board's fixed board ID, which the model's serial number
/// copies, and the function ID of a board that encodes AC-3.
inline constexpr uint32_t kBoardId = 1234567;
inline constexpr uint32_t kFunctionId = 1;

/// The download mode the cases open boards in: the first of the settings library's message table.
const char* DownloadMode();

/// What Describe writes into the Windows directory: the generator's firmware for every download mode of the
/// message table, so that a case can tell which files a mode downloads.
const qv::board::tools::FirmwarePlan& FirmwareOfModes();

/// The time-outs of the platform's defaults, with the pauses of the firmware download and of the audio dummy
/// command cut to a millisecond: a board of the driver downloads its firmware at every case's first open.
qv::sys::Timeouts BoardTimeouts();

/// A machine without the driver ("Driver=none": the machine deletes the driver's service key when it boots), for
/// the cases that script their own board count and board devices. Takes down a machine booted before, so the
/// next use boots this one; the case takes it down again at its end (qv::kernel::RestartMachine).
void DescribeMachineWithoutDriver();

class ManagerBoardTest : public LoggedTest, public ::testing::WithParamInterface<BoardKind> {
 protected:
  /// `logMode`: what the process logger prints (and the test catches) while the case runs.
  explicit ManagerBoardTest(const char* logMode = "print error") : LoggedTest(logMode) {}

  /// Describes the case's machine (Setup()).
  void SetUp() override;
  /// Ends the manager and takes the case's machine down while its root still exists.
  void TearDown() override;

  /// The case's machine; MachineSetup's defaults unless a fixture says otherwise.
  virtual MachineSetup Setup() const { return {}; }

  /// Writes the case's machine description, the firmware of every download mode with its list (the generator's,
  /// into the Windows directory) and, for the simulated board, the "DummyBoard" key. Takes down a machine booted
  /// before, so the next use boots this one.
  void Describe(const MachineSetup& setup);

  bool Simulated() const { return GetParam() == BoardKind::kSimulated; }

  /// Starts the manager and opens the board in the first download mode with `initial` to `maximum` transfer
  /// buffers, into *hqv.
  static void StartAndOpen(int16_t initial, int16_t maximum, HQV* hqv);

  /// Opens board `qvid`'s device as the manager does (exclusive, overlapped): true when it could, and closes it
  /// again. With the simulated board, or once the manager has closed it, it can.
  static bool DeviceFree(uint32_t qvid);
};

}  // namespace qv::test
