#pragma once
// What a machine is made of: whether the board driver is installed, and the boards in their PCI slots. It is read
// from $QV_ROOT/machine.ini:
//
//   [Machine]
//   Driver=installed        ; or "none": no driver is installed
//   Boards=2                ; the number of [BoardN] sections, 0 to 8; 1 when not given
//   [Board0]
//   Slot=0:3                ; PCI bus:device; bus 0, device 3 + N when not given
//   ...                     ; any other keys are the board model's
//   [Deck]                  ; the simulated tape deck, read by the MCI "vcr" device and left alone here
//
// With no file the machine has one board in its default slot and the driver installed.

#include <map>
#include <string>
#include <vector>

#include "platform/kernel/NtDefs.h"

namespace qv::kernel {

/// One board of a machine: its number, its slot and its section's keys (names in lower case, values as they
/// stand, "slot" among them when given), which the board model reads.
struct BoardDescription {
  int index;
  ULONG bus;
  ULONG device;
  std::map<std::string, std::string> keys;
};

struct MachineDescription {
  bool driverInstalled = true;
  std::vector<BoardDescription> boards;

  /// One board in slot 0:3 and the driver installed: the machine without a description file.
  static MachineDescription Default();
};

/// The most boards a description may name.
constexpr int kMaxBoards = 8;

/// $QV_ROOT/machine.ini.
std::string MachineDescriptionPath();

/// Reads the description in the file at `path`, or the default when there is no such file. False for a
/// malformed file (no [Machine] section, a key of [Machine] other than Driver and Boards, a bad Driver or Boards
/// value, a section other than [Machine], [Deck] and [Board0] to [BoardN-1], a missing [BoardN] section when Boards is
/// given, a bad slot, two boards in one slot), with a one-line reason in *error that names the file and the
/// offending line. The keys of a board's section are the board model's to check.
[[nodiscard]] bool ReadMachineDescription(const std::string& path, MachineDescription* out, std::string* error);

}  // namespace qv::kernel
