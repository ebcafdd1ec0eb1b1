#pragma once
// The player's side of the JTAG port: it knows the TAP state, walks the state machine by TMS sequences, and shifts
// bits through the host's one-clock-at-a-time function.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/stapl/Host.h"
#include "platform/stapl/PlayerStatus.h"
#include "platform/stapl/RunBudget.h"
#include "platform/stapl/TapState.h"

namespace qv::stapl {

class JtagPort {
 public:
  /// Every clock is counted against `budget`: past its limit the port refuses with kPlayerCancelled.
  JtagPort(Host& host, RunBudget& budget) : m_host(host), m_budget(budget) {}
  JtagPort(const JtagPort&) = delete;
  JtagPort& operator=(const JtagPort&) = delete;

  /// The TAP state; none until the first move, because the player cannot know what state the port was left in.
  std::optional<TapState> State() const { return m_state; }

  /// Walks to `target` by TapPath; from the unknown first state by way of Test-Logic-Reset. kPlayerCancelled when
  /// the host fails.
  [[nodiscard]] PlayerStatus MoveTo(TapState target);

  /// One clock to a neighbouring state (STATE statements that spell out a path).
  [[nodiscard]] PlayerStatus Step(bool tms);

  /// Moves to `shiftState` (DRSHIFT or IRSHIFT) by way of its capture state and shifts `tdi`, element 0 first,
  /// leaving Shift with the last bit; then moves on to `stop`. The TDO of the bits [readFrom, readFrom + readCount)
  /// goes to *tdo (which may be null when readCount is 0). `tdi` must not be empty.
  [[nodiscard]] PlayerStatus Shift(TapState shiftState, const std::vector<bool>& tdi, size_t readFrom, size_t readCount,
                                   std::vector<bool>* tdo, TapState stop);

  /// Moves to the stable state `waitState` and clocks `cycles` times there (TMS high in Test-Logic-Reset, low
  /// elsewhere).
  [[nodiscard]] PlayerStatus Idle(TapState waitState, int64_t cycles);

 private:
  [[nodiscard]] PlayerStatus Clock(bool tms, bool tdi, bool readTdo, bool* tdo);

  Host& m_host;
  RunBudget& m_budget;
  std::optional<TapState> m_state;
};

}  // namespace qv::stapl
