#include "platform/kernel/Interrupt.h"

#include <new>

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/InterruptLine.h"

NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine, PVOID serviceContext,
                            PKSPIN_LOCK spinLock, ULONG vector, KIRQL irql, KIRQL synchronizeIrql,
                            KINTERRUPT_MODE interruptMode, BOOLEAN shareVector, KAFFINITY /*processorEnableMask*/,
                            BOOLEAN /*floatingSave*/) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) qv::kernel::BugCheck("IoConnectInterrupt above passive level");
  if (!interruptObject) return STATUS_INVALID_PARAMETER;
  *interruptObject = nullptr;
  if (!serviceRoutine || irql <= DISPATCH_LEVEL || irql >= PROFILE_LEVEL ||
      synchronizeIrql < irql || synchronizeIrql >= PROFILE_LEVEL) {
    return STATUS_INVALID_PARAMETER;
  }
  auto* interrupt = new (std::nothrow) KINTERRUPT{};
  if (!interrupt) return STATUS_INSUFFICIENT_RESOURCES;
  interrupt->ServiceRoutine = serviceRoutine;
  interrupt->ServiceContext = serviceContext;
  interrupt->ActualLock = spinLock ? spinLock : &interrupt->OwnLock;
  interrupt->Irql = irql;
  interrupt->SynchronizeIrql = synchronizeIrql;
  interrupt->Mode = interruptMode;
  interrupt->ShareVector = shareVector;
  // Stored before the connection: a line that is raised already runs the routine inside Connect.
  *interruptObject = interrupt;
  const NTSTATUS status = qv::kernel::InterruptLine::Connect(vector, *interrupt);
  if (!NT_SUCCESS(status)) {
    *interruptObject = nullptr;
    delete interrupt;
  }
  return status;
}

void IoDisconnectInterrupt(PKINTERRUPT interruptObject) {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) qv::kernel::BugCheck("IoDisconnectInterrupt above passive level");
  interruptObject->Line->Disconnect(*interruptObject);
  delete interruptObject;
}

BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE synchronizeRoutine,
                               PVOID synchronizeContext) {
  KIRQL oldIrql;
  KeRaiseIrql(interrupt->SynchronizeIrql, &oldIrql);
  qv::kernel::AcquireSpinLockRaw(*interrupt->ActualLock);
  const BOOLEAN result = synchronizeRoutine(synchronizeContext);
  qv::kernel::ReleaseSpinLockRaw(*interrupt->ActualLock);
  KeLowerIrql(oldIrql);
  interrupt->Line->DeliverPending();
  return result;
}
