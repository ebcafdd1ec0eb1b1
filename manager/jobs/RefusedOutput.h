#pragma once
// What a job that ends with an error does with the output files it made.

#include <cstdint>

class CEncParam;
class CEncStatus;

namespace qv::manager {

/// True when none of the job's streams reached its output: no picture and no audio sample was counted in its
/// status. Such a job was refused (a format it cannot carry, a rate out of range) rather than cut short.
bool NothingWasWritten(CEncStatus* status);

/// Removes the output files of type 2 that the job made, named pipes excepted, so that a refused job leaves
/// nothing that looks like a result. The files must be closed. Returns how many were removed.
uint32_t RemoveOutputFiles(const CEncParam* param);

}  // namespace qv::manager
