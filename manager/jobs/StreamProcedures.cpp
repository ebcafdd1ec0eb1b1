#include "manager/jobs/StreamProcedures.h"

#include "manager/jobs/ESFormatThread.h"
#include "manager/jobs/MultiplexThread.h"
#include "manager/jobs/PSFormatThread.h"
#include "manager/jobs/VOBFormatThread.h"

namespace qv::manager {

void RegisterStreamProcedures() {
  RegisterESFormatThread();
  RegisterPSFormatThread();
  RegisterVOBFormatThread();
  RegisterMultiplexThread();
}

}  // namespace qv::manager
