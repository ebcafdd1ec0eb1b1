#pragma once
// The boundary of every export: no exception of the library's own reaches its client.

#include <cstdint>
#include <new>

#include "QvMpgMan.h"
#include "manager/ManagerStatus.h"
#include "stream/log/CLogObject.h"

namespace qv::manager {

/// Runs an export's body and returns its status. Memory running out gives kErrAllocManObject; any other failure
/// the body does not handle itself gives kQvErrUnexpected. Both are logged with the export's name.
template <typename Body>
int32_t Guarded(const char* exportName, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    g_LogObject.PrintError("# Error: %d : ", kErrAllocManObject);
    g_LogObject.PrintError("Out of memory (%s)\n", exportName);
    return kErrAllocManObject;
  } catch (...) {
    g_LogObject.PrintError("# Error: %d : ", kQvErrUnexpected);
    g_LogObject.PrintError("Unexpected failure (%s)\n", exportName);
    return kQvErrUnexpected;
  }
}

}  // namespace qv::manager
