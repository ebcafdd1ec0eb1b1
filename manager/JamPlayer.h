#pragma once
// What the FPGA configuration needs from a STAPL (JEDEC JESD71) player, and the host functions the player gets in
// return: its only way to the board's JTAG port. The player lives in a library of its own; an adapter puts it behind
// JamPlayer, and the manager names it with SetJamPlayer (JamPlayerEntry.h).

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qv::manager {

/// The host functions a player runs on, for the length of one execution, on the thread that executes it.
class JamHostFunctions {
 public:
  virtual ~JamHostFunctions() = default;
  /// One JTAG clock with the given TMS and TDI (0 or 1). With `readTdo` the result is the TDO sampled at that clock
  /// (0 or 1), else 0; -1 when the port cannot be reached, which ends the program.
  [[nodiscard]] virtual int JtagIo(int tms, int tdi, bool readTdo) = 0;
  /// Waits `microseconds`; false when the port cannot be reached, which ends the program.
  [[nodiscard]] virtual bool Delay(uint32_t microseconds) = 0;
  /// A text the program prints.
  virtual void Message(const char* text) = 0;
  /// A value the program exports.
  virtual void Export(const char* key, int32_t value) = 0;
};

/// The program's CRC as the player checks it.
struct JamCrcResult {
  enum class Outcome { kMatched, kNotFound, kMismatch, kError };
  Outcome outcome = Outcome::kError;
  uint16_t expected = 0;  // the CRC the program states (kMatched, kMismatch)
  uint16_t actual = 0;    // the CRC computed (kMatched, kNotFound, kMismatch)
  int32_t errorCode = 0;  // the player's code (kError)
};

/// How an execution ended. `status` 0 means the program ran to its end and `exitCode` is its exit code (0 success,
/// 1 to 7 the standard's failures); 1 to 12 are the player's own failures, at the statement `errorAddress`.
struct JamRunResult {
  int32_t status = 0;
  int32_t exitCode = 0;
  int32_t errorAddress = 0;
};

/// A STAPL player. The program image is the configuration file's contents, which stay the caller's.
class JamPlayer {
 public:
  virtual ~JamPlayer() = default;
  [[nodiscard]] virtual JamCrcResult CheckCrc(std::span<const uint8_t> image) = 0;
  /// The program's NOTE fields (key, value), in the program's order.
  [[nodiscard]] virtual std::vector<std::pair<std::string, std::string>> NoteFields(
      std::span<const uint8_t> image) = 0;
  /// Runs the program with the initialisation list (assignments "NAME=value") on the host functions.
  [[nodiscard]] virtual JamRunResult Execute(std::span<const uint8_t> image, const std::vector<std::string>& initList,
                                             JamHostFunctions& host) = 0;
};

}  // namespace qv::manager
