// The library's one logger, over the manager's key. It is built when the library is loaded, so each process
// that loads the library starts a fresh log file.
#include "manager/ManagerRecord.h"
#include "stream/log/CLogObject.h"

CLogObject g_LogObject(qv::manager::kManagerKeyPath);
