#include "platform/kernel/Dpc.h"

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/DpcQueue.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/Kernel.h"

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE deferredRoutine, PVOID deferredContext) {
  dpc->DeferredRoutine = deferredRoutine;
  dpc->DeferredContext = deferredContext;
  dpc->SystemArgument1 = nullptr;
  dpc->SystemArgument2 = nullptr;
  InitializeListHead(&dpc->DpcListEntry);
  dpc->Inserted = FALSE;
}

BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID systemArgument1, PVOID systemArgument2) {
  return qv::kernel::Kernel::Current().Dpcs().Insert(*dpc, systemArgument1, systemArgument2) ? TRUE : FALSE;
}

BOOLEAN KeRemoveQueueDpc(PKDPC dpc) {
  return qv::kernel::Kernel::Current().Dpcs().Remove(*dpc) ? TRUE : FALSE;
}

void KeFlushQueuedDpcs() {
  if (KeGetCurrentIrql() != PASSIVE_LEVEL) qv::kernel::BugCheck("KeFlushQueuedDpcs above passive level");
  qv::kernel::Kernel::Current().FlushDpcs();
}
