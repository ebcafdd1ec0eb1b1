#pragma once
// The bounds of one run of the player, and what the run has used of them. A program that never ends (a GOTO to
// itself, a FOR to 2147483647, a WAIT or a scan of 2147483647) would hold its caller for ever, and nothing can
// cancel a player from outside: past a bound the run stops with kPlayerCancelled at the statement that reached it.

#include <cstdint>

#include "platform/stapl/PlayerStatus.h"

namespace qv::stapl {

/// The defaults are far above what a configuration of the board's FPGA takes and far below what a person would wait
/// for. The largest configuration the device holds is 256 KiB and 44 bytes, 2,097,504 bits shifted in one scan, and
/// the program around it runs a few dozen statements and waits at most milliseconds. So:
/// - statements: 2^24 (16,777,216), room for a program that spends eight statements on every bit of the largest
///   configuration;
/// - clocks: 2^25 (33,554,432), sixteen times the largest configuration;
/// - wait: 10 seconds in all, a thousand times the longest wait a configuration asks.
struct PlayerLimits {
  uint64_t statements = uint64_t{1} << 24;
  uint64_t clocks = uint64_t{1} << 25;
  uint64_t waitMicroseconds = 10'000'000;
};

/// What a run used: statements carried out, TCK clocks given to the host, microseconds of delay asked of it.
struct RunUsage {
  uint64_t statements = 0;
  uint64_t clocks = 0;
  uint64_t waitMicroseconds = 0;
};

/// Counts a run against its limits. A statement, clock or wait that would pass a limit is refused
/// (kPlayerCancelled) and not counted, so the usage never exceeds the limits.
class RunBudget {
 public:
  explicit RunBudget(const PlayerLimits& limits) : m_limits(limits) {}

  [[nodiscard]] PlayerStatus Statement() { return Take(&m_used.statements, 1, m_limits.statements); }
  [[nodiscard]] PlayerStatus Clock() { return Take(&m_used.clocks, 1, m_limits.clocks); }
  /// Whether `clocks` more fit, without counting them: a scan or a wait refuses its whole length before it builds
  /// its data or clocks its first bit.
  [[nodiscard]] PlayerStatus AffordClocks(uint64_t clocks) const {
    return clocks <= m_limits.clocks - m_used.clocks ? kPlayerOk : kPlayerCancelled;
  }
  [[nodiscard]] PlayerStatus Wait(uint64_t microseconds) {
    return Take(&m_used.waitMicroseconds, microseconds, m_limits.waitMicroseconds);
  }

  const RunUsage& Used() const { return m_used; }

 private:
  static PlayerStatus Take(uint64_t* used, uint64_t amount, uint64_t limit) {
    if (amount > limit - *used) return kPlayerCancelled;
    *used += amount;
    return kPlayerOk;
  }

  const PlayerLimits m_limits;
  RunUsage m_used;
};

}  // namespace qv::stapl
