#include "platform/kernel/Kernel.h"

#include <atomic>

#include "platform/kernel/BugCheck.h"

namespace qv::kernel {

namespace {

std::atomic<Kernel*> g_current{nullptr};

}  // namespace

void Kernel::Install() {
  Kernel* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this)) {
    BugCheck("a second kernel installed (the process-wide machine runs one until RestartMachine() takes it down)");
  }
}

Kernel::Kernel() : m_clock(m_steadyClock) {
  Install();
  m_dpcThread = std::jthread([this] { m_dpcs.RunUntilStopped(); });
  m_timerThread = std::jthread([this] { m_timers.RunUntilStopped(m_steadyClock); });
}

Kernel::Kernel(ManualClock& clock) : m_manualClock(&clock), m_clock(clock) {
  Install();
  clock.SetAdvanceHook([this](int64_t now) { m_timers.Expire(now); });
}

Kernel::~Kernel() {
  if (m_manualClock) m_manualClock->SetAdvanceHook({});
  m_timers.Stop();
  m_dpcs.Stop();
  if (m_timerThread.joinable()) m_timerThread.join();
  if (m_dpcThread.joinable()) m_dpcThread.join();
  g_current.store(nullptr);
}

Kernel* Kernel::Installed() { return g_current.load(); }

Kernel& Kernel::Current() {
  Kernel* kernel = g_current.load();
  if (!kernel) BugCheck("no kernel installed");
  return *kernel;
}

}  // namespace qv::kernel
