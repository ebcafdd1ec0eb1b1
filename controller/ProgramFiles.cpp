/*
 * Joins program directory, base name and extension without testing that the file exists.
 */
#include "controller/ProgramFiles.h"

#include "platform/sys/Paths.h"

namespace qv::controller {

std::string ProgramFile(const char* extension) { return qv::sys::ProgramDir() + "/QvMpgCtrl" + extension; }

}  // namespace qv::controller
