#include "platform/kernel/Timer.h"

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/Irql.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/TimerQueue.h"

void KeInitializeTimer(PKTIMER timer) {
  timer->DueTime = 0;
  timer->Dpc = nullptr;
  timer->Inserted = FALSE;
  timer->Signaled = FALSE;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) qv::kernel::BugCheck("KeSetTimer above dispatch level");
  qv::kernel::Kernel& kernel = qv::kernel::Kernel::Current();
  const int64_t due = dueTime.QuadPart < 0 ? kernel.GetClock().Now() - dueTime.QuadPart : dueTime.QuadPart;
  return kernel.Timers().Set(*timer, due, dpc) ? TRUE : FALSE;
}

BOOLEAN KeCancelTimer(PKTIMER timer) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) qv::kernel::BugCheck("KeCancelTimer above dispatch level");
  return qv::kernel::Kernel::Current().Timers().Cancel(*timer) ? TRUE : FALSE;
}

BOOLEAN KeReadStateTimer(PKTIMER timer) {
  return qv::kernel::Kernel::Current().Timers().IsSignaled(*timer) ? TRUE : FALSE;
}
