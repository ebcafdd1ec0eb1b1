#include "platform/stapl/JtagPort.h"

#include "platform/stapl/StatusTry.h"

namespace qv::stapl {

PlayerStatus JtagPort::Clock(bool tms, bool tdi, bool readTdo, bool* tdo) {
  QV_STAPL_TRY(m_budget.Clock());
  bool sample = false;
  if (!m_host.JtagIo(tms, tdi, readTdo, &sample)) return kPlayerCancelled;
  if (readTdo && tdo != nullptr) *tdo = sample;
  if (m_state) m_state = NextTapState(*m_state, tms);
  return kPlayerOk;
}

PlayerStatus JtagPort::MoveTo(TapState target) {
  if (!m_state) {
    for (int i = 0; i < kTapResetClocks; ++i) QV_STAPL_TRY(Clock(true, false, false, nullptr));
    m_state = TapState::kReset;
    if (target == TapState::kReset) return kPlayerOk;
  }
  for (const bool tms : TapPath(*m_state, target)) QV_STAPL_TRY(Clock(tms, false, false, nullptr));
  return kPlayerOk;
}

PlayerStatus JtagPort::Step(bool tms) {
  if (!m_state) QV_STAPL_TRY(MoveTo(TapState::kReset));
  return Clock(tms, false, false, nullptr);
}

PlayerStatus JtagPort::Shift(TapState shiftState, const std::vector<bool>& tdi, size_t readFrom, size_t readCount,
                             std::vector<bool>* tdo, TapState stop) {
  QV_STAPL_TRY(MoveTo(shiftState));
  if (tdo != nullptr) tdo->assign(readCount, false);
  for (size_t i = 0; i < tdi.size(); ++i) {
    const bool last = i + 1 == tdi.size();
    const bool read = i >= readFrom && i - readFrom < readCount;
    bool sample = false;
    QV_STAPL_TRY(Clock(last, tdi[i], read, &sample));
    if (read) (*tdo)[i - readFrom] = sample;
  }
  return MoveTo(stop);
}

PlayerStatus JtagPort::Idle(TapState waitState, int64_t cycles) {
  QV_STAPL_TRY(MoveTo(waitState));
  const bool tms = waitState == TapState::kReset;
  for (int64_t i = 0; i < cycles; ++i) QV_STAPL_TRY(Clock(tms, false, false, nullptr));
  return kPlayerOk;
}

}  // namespace qv::stapl
