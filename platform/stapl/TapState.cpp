#include "platform/stapl/TapState.h"

#include <array>
#include <deque>
#include <utility>

#include "platform/stapl/Names.h"

namespace qv::stapl {

namespace {

constexpr size_t kStateCount = 16;

struct StateInfo {
  std::string_view name;
  TapState low;   // next state with TMS 0
  TapState high;  // next state with TMS 1
};

// Indexed by TapState.
constexpr std::array<StateInfo, kStateCount> kStates = {{
    {"RESET", TapState::kIdle, TapState::kReset},
    {"IDLE", TapState::kIdle, TapState::kDrSelect},
    {"DRSELECT", TapState::kDrCapture, TapState::kIrSelect},
    {"DRCAPTURE", TapState::kDrShift, TapState::kDrExit1},
    {"DRSHIFT", TapState::kDrShift, TapState::kDrExit1},
    {"DREXIT1", TapState::kDrPause, TapState::kDrUpdate},
    {"DRPAUSE", TapState::kDrPause, TapState::kDrExit2},
    {"DREXIT2", TapState::kDrShift, TapState::kDrUpdate},
    {"DRUPDATE", TapState::kIdle, TapState::kDrSelect},
    {"IRSELECT", TapState::kIrCapture, TapState::kReset},
    {"IRCAPTURE", TapState::kIrShift, TapState::kIrExit1},
    {"IRSHIFT", TapState::kIrShift, TapState::kIrExit1},
    {"IREXIT1", TapState::kIrPause, TapState::kIrUpdate},
    {"IRPAUSE", TapState::kIrPause, TapState::kIrExit2},
    {"IREXIT2", TapState::kIrShift, TapState::kIrUpdate},
    {"IRUPDATE", TapState::kIdle, TapState::kDrSelect},
}};

size_t Index(TapState state) { return static_cast<size_t>(state); }

bool IsShift(TapState state) { return state == TapState::kDrShift || state == TapState::kIrShift; }

bool IsCapture(TapState state) { return state == TapState::kDrCapture || state == TapState::kIrCapture; }

}  // namespace

TapState NextTapState(TapState state, bool tms) {
  const StateInfo& info = kStates[Index(state)];
  return tms ? info.high : info.low;
}

std::optional<TapState> TapStateNamed(std::string_view name) {
  for (size_t i = 0; i < kStateCount; ++i) {
    if (SameName(name, kStates[i].name)) return static_cast<TapState>(i);
  }
  return std::nullopt;
}

std::string_view TapStateName(TapState state) { return kStates[Index(state)].name; }

bool IsStableTapState(TapState state) {
  return state == TapState::kReset || state == TapState::kIdle || state == TapState::kDrPause ||
         state == TapState::kIrPause;
}

std::vector<bool> TapPath(TapState from, TapState to) {
  if (to == TapState::kReset) return std::vector<bool>(kTapResetClocks, true);
  if (from == to) return {};

  // Breadth first, TMS 0 tried before TMS 1, so that the path is the same on every run.
  std::array<bool, kStateCount> seen{};
  std::array<std::pair<TapState, bool>, kStateCount> cameFrom{};  // previous state, TMS that left it
  std::deque<TapState> queue{from};
  seen[Index(from)] = true;
  while (!queue.empty()) {
    const TapState state = queue.front();
    queue.pop_front();
    for (const bool tms : {false, true}) {
      const TapState next = NextTapState(state, tms);
      if (seen[Index(next)]) continue;
      if (next == TapState::kReset) continue;
      if (IsShift(next) && (next != to || !IsCapture(state))) continue;
      seen[Index(next)] = true;
      cameFrom[Index(next)] = {state, tms};
      if (next == to) {
        std::vector<bool> path;
        for (TapState at = to; at != from; at = cameFrom[Index(at)].first) path.push_back(cameFrom[Index(at)].second);
        return {path.rbegin(), path.rend()};
      }
      queue.push_back(next);
    }
  }
  return {};  // not reached: every state but Test-Logic-Reset can be reached so
}

}  // namespace qv::stapl
