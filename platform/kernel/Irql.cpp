#include "platform/kernel/Irql.h"

#include "platform/kernel/BugCheck.h"

namespace {

thread_local KIRQL t_irql = PASSIVE_LEVEL;

}  // namespace

KIRQL KeGetCurrentIrql() { return t_irql; }

void KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql) {
  if (newIrql < t_irql) qv::kernel::BugCheck("KeRaiseIrql to a level below the current one");
  if (newIrql > HIGH_LEVEL) qv::kernel::BugCheck("KeRaiseIrql above HIGH_LEVEL");
  *oldIrql = t_irql;
  t_irql = newIrql;
}

void KeLowerIrql(KIRQL newIrql) {
  if (newIrql > t_irql) qv::kernel::BugCheck("KeLowerIrql to a level above the current one");
  t_irql = newIrql;
}
