#include "platform/kernel/Dpc.h"

#include "platform/kernel/DpcQueue.h"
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
