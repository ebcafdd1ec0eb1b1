#pragma once
// The TAP controller state machine of IEEE 1149.1, by the state names STAPL programs use, and the paths the player
// takes between states.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::stapl {

enum class TapState : uint8_t {
  kReset,  // Test-Logic-Reset
  kIdle,   // Run-Test/Idle
  kDrSelect,
  kDrCapture,
  kDrShift,
  kDrExit1,
  kDrPause,
  kDrExit2,
  kDrUpdate,
  kIrSelect,
  kIrCapture,
  kIrShift,
  kIrExit1,
  kIrPause,
  kIrExit2,
  kIrUpdate,
};

/// TMS-high clocks that bring the TAP to Test-Logic-Reset from any state.
constexpr int kTapResetClocks = 5;

/// The state after one TCK clock with TMS as given.
TapState NextTapState(TapState state, bool tms);

/// The state a STAPL name stands for (RESET, IDLE, DRSELECT, DRCAPTURE, DRSHIFT, DREXIT1, DRPAUSE, DREXIT2, DRUPDATE,
/// and the IR ones), case aside.
std::optional<TapState> TapStateNamed(std::string_view name);
std::string_view TapStateName(TapState state);

/// The states the TAP may rest in: RESET, IDLE, DRPAUSE, IRPAUSE.
bool IsStableTapState(TapState state);

/// The TMS values of the path from `from` to `to`. Test-Logic-Reset is reached by kTapResetClocks TMS-high clocks,
/// whatever the state. Any other state by the shortest path that neither passes through Test-Logic-Reset nor
/// through a shift state, and that enters a shift state only from its capture state, so that every scan captures
/// afresh (from DRPAUSE to DRSHIFT by way of DRUPDATE and DRCAPTURE, not straight from DREXIT2). Empty when `from`
/// is `to`.
std::vector<bool> TapPath(TapState from, TapState to);

}  // namespace qv::stapl
