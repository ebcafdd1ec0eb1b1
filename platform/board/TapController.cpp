#include "platform/board/TapController.h"

#include <array>
#include <cstddef>

namespace qv::board {

namespace {

struct Transition {
  TapState onLow;    // TMS = 0
  TapState onHigh;   // TMS = 1
  const char* name;
};

using enum TapState;

// Indexed by TapState; the diagram of the standard, row by row.
constexpr std::array<Transition, 16> kTransitions = {{
    {kRunTestIdle, kTestLogicReset, "Test-Logic-Reset"},
    {kRunTestIdle, kSelectDrScan, "Run-Test/Idle"},
    {kCaptureDr, kSelectIrScan, "Select-DR-Scan"},
    {kShiftDr, kExit1Dr, "Capture-DR"},
    {kShiftDr, kExit1Dr, "Shift-DR"},
    {kPauseDr, kUpdateDr, "Exit1-DR"},
    {kPauseDr, kExit2Dr, "Pause-DR"},
    {kShiftDr, kUpdateDr, "Exit2-DR"},
    {kRunTestIdle, kSelectDrScan, "Update-DR"},
    {kCaptureIr, kTestLogicReset, "Select-IR-Scan"},
    {kShiftIr, kExit1Ir, "Capture-IR"},
    {kShiftIr, kExit1Ir, "Shift-IR"},
    {kPauseIr, kUpdateIr, "Exit1-IR"},
    {kPauseIr, kExit2Ir, "Pause-IR"},
    {kShiftIr, kUpdateIr, "Exit2-IR"},
    {kRunTestIdle, kSelectDrScan, "Update-IR"},
}};

}  // namespace

TapState TapController::Next(TapState state, bool tms) {
  const Transition& row = kTransitions[static_cast<size_t>(state)];
  return tms ? row.onHigh : row.onLow;
}

const char* TapController::Name(TapState state) { return kTransitions[static_cast<size_t>(state)].name; }

}  // namespace qv::board
