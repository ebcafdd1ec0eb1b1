#pragma once
// The stream procedures of the format and job threads, made available to the manager's stream thread.

namespace qv::manager {

/// Registers every format thread as the stream procedure of the outputs it serves. The library calls it when the
/// manager starts (qvInitManager); calling it again is harmless. Call while no job runs.
void RegisterStreamProcedures();

}  // namespace qv::manager
