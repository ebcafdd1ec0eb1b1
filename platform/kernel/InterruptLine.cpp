#include "platform/kernel/InterruptLine.h"

#include <algorithm>
#include <condition_variable>
#include <map>

#include "platform/kernel/BugCheck.h"

namespace qv::kernel {

namespace {

// The lines by vector. The registry's lock is held while an interrupt is connected, so that a line cannot go away
// between the look-up and the connection.
std::mutex g_linesMutex;
std::map<ULONG, InterruptLine*>& Lines() {
  static std::map<ULONG, InterruptLine*> lines;
  return lines;
}

// How many lines are being serviced now, for the DPC runner.
std::mutex g_servicingMutex;
std::condition_variable g_servicingDone;
int g_servicing = 0;  // guarded by g_servicingMutex

void CountServicing(int change) {
  std::lock_guard lock(g_servicingMutex);
  g_servicing += change;
  if (g_servicing == 0) g_servicingDone.notify_all();
}

}  // namespace

void InterruptLine::WaitWhileAnyServiced() {
  std::unique_lock lock(g_servicingMutex);
  g_servicingDone.wait(lock, [] { return g_servicing == 0; });
}

InterruptLine::InterruptLine(ULONG vector) : m_vector(vector) {
  std::lock_guard lock(g_linesMutex);
  if (!Lines().emplace(vector, this).second) BugCheck("two interrupt lines with one vector");
}

InterruptLine::~InterruptLine() {
  std::lock_guard lock(g_linesMutex);
  {
    std::shared_lock chain(m_chainMutex);
    if (!m_connected.empty()) BugCheck("an interrupt line removed while interrupts are connected to it");
  }
  Lines().erase(m_vector);
}

NTSTATUS InterruptLine::Connect(ULONG vector, KINTERRUPT& interrupt) {
  std::unique_lock registry(g_linesMutex);
  auto found = Lines().find(vector);
  if (found == Lines().end()) return STATUS_INVALID_PARAMETER;
  InterruptLine& line = *found->second;
  {
    std::unique_lock chain(line.m_chainMutex);
    if (!line.m_connected.empty()) {
      const bool shareable = std::all_of(line.m_connected.begin(), line.m_connected.end(), [&](KINTERRUPT* other) {
        return other->ShareVector && other->Mode == interrupt.Mode;
      });
      if (!interrupt.ShareVector || !shareable) return STATUS_INVALID_PARAMETER;
    }
    line.m_connected.push_back(&interrupt);
    interrupt.Line = &line;
    std::lock_guard lock(line.m_mutex);
    line.m_levelSensitive = interrupt.Mode == LevelSensitive;
    line.m_irql = std::min(line.m_irql, interrupt.Irql);
    // A device that requests service before its driver connects is serviced as soon as it does.
    if (line.m_asserted) line.m_pending = true;
  }
  registry.unlock();
  line.DeliverPending();
  return STATUS_SUCCESS;
}

void InterruptLine::Disconnect(KINTERRUPT& interrupt) {
  // Exclusive: waits for a service routine that runs now.
  std::unique_lock chain(m_chainMutex);
  m_connected.erase(std::remove(m_connected.begin(), m_connected.end(), &interrupt), m_connected.end());
  std::lock_guard lock(m_mutex);
  m_irql = HIGH_LEVEL;
  for (KINTERRUPT* other : m_connected) m_irql = std::min(m_irql, other->Irql);
}

void InterruptLine::Assert() {
  {
    std::lock_guard lock(m_mutex);
    // Level-sensitive: every raise asks for service. Latched: only the rising edge.
    if (m_levelSensitive || !m_asserted) m_pending = true;
    m_asserted = true;
  }
  DeliverPending();
}

void InterruptLine::Deassert() {
  std::lock_guard lock(m_mutex);
  m_asserted = false;
  // A level request goes with the level; a latched edge stays until it is serviced.
  if (m_levelSensitive) m_pending = false;
}

bool InterruptLine::IsAsserted() const {
  std::lock_guard lock(m_mutex);
  return m_asserted;
}

void InterruptLine::DeliverPending() {
  std::unique_lock lock(m_mutex);
  if (m_delivering || !m_pending || KeGetCurrentIrql() >= m_irql) return;
  m_delivering = true;
  CountServicing(1);
  while (m_pending) {
    m_pending = false;
    lock.unlock();
    const bool claimed = RunServiceRoutines();
    lock.lock();
    // A level-sensitive line that is still raised asks again; one that nobody claimed is left alone, as a device
    // that no driver serves would be.
    if (claimed && m_asserted && m_levelSensitive) m_pending = true;
  }
  m_delivering = false;
  CountServicing(-1);
}

bool InterruptLine::RunServiceRoutines() {
  std::shared_lock chain(m_chainMutex);
  bool claimed = false;
  for (KINTERRUPT* interrupt : m_connected) {
    KIRQL oldIrql;
    KeRaiseIrql(interrupt->SynchronizeIrql, &oldIrql);
    AcquireSpinLockRaw(*interrupt->ActualLock);
    const BOOLEAN mine = interrupt->ServiceRoutine(interrupt, interrupt->ServiceContext);
    ReleaseSpinLockRaw(*interrupt->ActualLock);
    KeLowerIrql(oldIrql);
    if (mine) {
      claimed = true;
      if (interrupt->Mode == LevelSensitive) break;
    }
  }
  return claimed;
}

}  // namespace qv::kernel
