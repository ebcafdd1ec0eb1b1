#pragma once
// The tests' host for the STAPL player: a JTAG scan chain of the tests' own (IEEE 1149.1 TAP controllers, each
// device with its instruction register and data registers), which records every clock the player gives, the
// delays, the messages and the exported values, and can be told to fail.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/stapl/Host.h"

namespace qv::stapl::test {

/// The TAP states, written out here apart from the player's table so that the two check each other.
enum class Tap : uint8_t {
  kReset, kIdle, kDrSelect, kDrCapture, kDrShift, kDrExit1, kDrPause, kDrExit2, kDrUpdate,
  kIrSelect, kIrCapture, kIrShift, kIrExit1, kIrPause, kIrExit2, kIrUpdate,
};
Tap NextTap(Tap state, bool tms);
const char* TapName(Tap state);

/// Bits from an integer, element 0 the least significant; and back.
std::vector<bool> BitsOf(uint64_t value, size_t count);
uint64_t ValueOf(const std::vector<bool>& bits);

struct DataRegister {
  size_t length = 1;
  uint64_t capture = 0;  // what Capture-DR loads (bits above 64 load 0)
};

/// One device of the chain. Instructions without a register listed select the 1-bit bypass register (captures 0).
struct ChainDevice {
  size_t irLength = 4;
  uint64_t irCapture = 0b01;       // the two low bits that every IR captures
  uint64_t resetInstruction = 0;   // the instruction Test-Logic-Reset selects
  std::map<uint64_t, DataRegister> registers;

  // State, driven by the clocks.
  uint64_t instruction = 0;
  std::vector<bool> shift;  // the register being shifted, element 0 nearest TDO
  /// Every Update-DR: the instruction and the bits the register held.
  std::vector<std::pair<uint64_t, std::vector<bool>>> updates;
  /// Every Update-IR: the instruction loaded.
  std::vector<uint64_t> instructions;
};

struct Clock {
  bool tms = false;
  bool tdi = false;
  bool readTdo = false;
  Tap before = Tap::kReset;  // the state the clock was given in
};

/// The chain runs from TDI through devices[0], devices[1], ... to TDO.
class ScanChain : public Host {
 public:
  ScanChain();
  explicit ScanChain(std::vector<ChainDevice> devices);

  bool JtagIo(bool tms, bool tdi, bool readTdo, bool* tdo) override;
  bool Delay(uint32_t microseconds) override;
  void Message(std::string_view text) override { messages.emplace_back(text); }
  void Export(std::string_view key, int32_t value) override { exports.emplace_back(std::string(key), value); }

  std::vector<bool> Tms() const;
  std::vector<bool> Tdi() const;
  /// The TMS values as a string of '0' and '1', clocks [from, to).
  std::string TmsText(size_t from = 0, size_t to = SIZE_MAX) const;

  std::vector<ChainDevice> devices;
  // Where the chain stands before the player's first clock. Idle, so that the reset the player starts with passes
  // through no update state and the devices' logs hold only what the program did; the player's reset from every
  // other state has a test of its own.
  Tap state = Tap::kIdle;
  std::vector<Clock> clocks;
  std::vector<std::pair<size_t, uint32_t>> delays;  // clocks given before the delay, microseconds
  std::vector<std::string> messages;
  std::vector<std::pair<std::string, int32_t>> exports;

  std::optional<size_t> failJtagAt;   // JtagIo fails on the call with this index (0: the first)
  bool failDelay = false;
};

}  // namespace qv::stapl::test
