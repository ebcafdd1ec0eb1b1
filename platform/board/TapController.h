#pragma once

#include <cstdint>

namespace qv::board {

/// The sixteen states of an IEEE 1149.1 test access port controller.
enum class TapState : uint8_t {
  kTestLogicReset,
  kRunTestIdle,
  kSelectDrScan,
  kCaptureDr,
  kShiftDr,
  kExit1Dr,
  kPauseDr,
  kExit2Dr,
  kUpdateDr,
  kSelectIrScan,
  kCaptureIr,
  kShiftIr,
  kExit1Ir,
  kPauseIr,
  kExit2Ir,
  kUpdateIr,
};

/// The TAP controller's state machine: the state changes on TMS at each rising edge of TCK. It starts in
/// Test-Logic-Reset, as at power-up; five clocks with TMS high reach Test-Logic-Reset from any state.
class TapController {
 public:
  TapState State() const { return m_state; }

  /// One rising edge of TCK with the given TMS.
  void Clock(bool tms) { m_state = Next(m_state, tms); }

  /// The state that follows `state` on a rising edge with `tms`.
  [[nodiscard]] static TapState Next(TapState state, bool tms);

  /// The state's name as the standard's diagram writes it ("Shift-DR"), for traces and test messages.
  [[nodiscard]] static const char* Name(TapState state);

 private:
  TapState m_state = TapState::kTestLogicReset;
};

}  // namespace qv::board
