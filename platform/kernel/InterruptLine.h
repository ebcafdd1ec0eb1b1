#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/kernel/Interrupt.h"

namespace qv::kernel {

/// An interrupt line of a device model, known to the kernel by its vector. The model raises it while the device
/// requests service and lowers it when the request is cleared (as a rule by a register access of the service
/// routine).
///
/// The connected service routines run on the thread that raises the line, each at its interrupt's synchronize
/// level holding its spin lock. Level-sensitive: in connection order until one claims the interrupt, and again as
/// long as the line stays raised and a routine claimed it. Latched: all of them, once per rising edge. A line raised
/// while it is being serviced (by the service routine itself, or by another thread) is serviced again by the thread
/// that is servicing it; a line raised by a thread at or above its level (inside KeSynchronizeExecution) is
/// serviced when that thread lowers its level again. Raise it without holding a lock that a service routine takes.
class InterruptLine {
 public:
  /// Registers the line under `vector`; a bug check when the vector has a line already.
  explicit InterruptLine(ULONG vector);
  /// Unregisters the line; a bug check while interrupts are still connected to it.
  ~InterruptLine();

  InterruptLine(const InterruptLine&) = delete;
  InterruptLine& operator=(const InterruptLine&) = delete;

  ULONG Vector() const { return m_vector; }

  void Assert();
  void Deassert();
  [[nodiscard]] bool IsAsserted() const;

  /// Services a pending interrupt unless the calling thread masks it or another thread is servicing the line.
  void DeliverPending();

  /// Returns once no line is being serviced. The DPC runner waits here before each DPC: a processor takes an
  /// interrupt that is pending before it drops to dispatch level, so no DPC starts between the interrupts of a
  /// device that keeps interrupting (its driver counts them to see a storm).
  static void WaitWhileAnyServiced();

  /// For IoConnectInterrupt and IoDisconnectInterrupt, which find the line by its vector.
  [[nodiscard]] static NTSTATUS Connect(ULONG vector, KINTERRUPT& interrupt);
  void Disconnect(KINTERRUPT& interrupt);

 private:
  // Calls the service routines once; true when one of them claimed the interrupt.
  bool RunServiceRoutines();

  const ULONG m_vector;

  std::shared_mutex m_chainMutex;            // shared while routines run; exclusive to connect or disconnect
  std::vector<KINTERRUPT*> m_connected;      // guarded by m_chainMutex

  mutable std::mutex m_mutex;
  bool m_asserted = false;                   // guarded by m_mutex, and the rest below
  bool m_pending = false;                    // an interrupt to service
  bool m_delivering = false;                 // a thread is servicing the line
  bool m_levelSensitive = true;              // the mode of the connected interrupts
  KIRQL m_irql = HIGH_LEVEL;                 // their device level: a thread at or above it masks the line
};

}  // namespace qv::kernel
