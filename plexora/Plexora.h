#pragma once
// The multiplexer program's entry: the job from the controller's shared record or from an INI file, its run and
// its end.

#include <cstdint>

#include "manager/CEncParam.h"

namespace qv::plexora {

struct MuxSharedParam;

/// The two results of a process run.
struct PlexoraResult {
  int32_t runStatus = 0;    // the run's status, as stored in dwMuxStatus (or the early failure)
  int32_t finalStatus = 0;  // the clean-up's status, printed last
};

/// Everything `main` does, with its console texts. A job comes from the shared record when a controller holds
/// one; otherwise from the INI file that must be the one argument.
PlexoraResult PlexoraMain(int argc, const char* const* argv);

/// The job of an INI file's "InputParam" section; the paths go into `paths` (four buffers of 260 bytes).
/// kErrNameTooLong (logged) when a path does not fit its 259 characters: a cut name would name another file.
[[nodiscard]] int32_t ReadIniJob(const char* iniPath, char (*paths)[260], STSCondition* cond);
/// The job of the shared record; its paths are copied into `paths`, always terminated, whatever the record holds.
/// kErrNameTooLong (logged) when a field holds no terminator within its 260 bytes.
[[nodiscard]] int32_t ReadSharedJob(const MuxSharedParam& record, char (*paths)[260], STSCondition* cond);

/// 0 only when both the run and the clean-up succeeded, else one fixed non-zero code.
int ExitCodeOf(const PlexoraResult& result);

}  // namespace qv::plexora
