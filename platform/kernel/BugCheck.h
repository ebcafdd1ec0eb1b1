#pragma once
// The kernel's answer to a broken rule (a spin lock taken twice, an IRQL lowered instead of raised): it stops at
// once, in every build, as the system would, instead of running on with a hidden race.

namespace qv::kernel {

/// Writes "kernel bug check: <what>" to standard error and aborts the process.
[[noreturn]] void BugCheck(const char* what);

}  // namespace qv::kernel
