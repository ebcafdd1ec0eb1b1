#pragma once
// What every fuzz target shares: a private root and runtime directory for the process, and the fuzzer's bytes
// as a file there, since the readers under test read files.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::fuzz {

/// Points QV_ROOT and XDG_RUNTIME_DIR at a fresh directory of this process and starts the file module (once);
/// returns the directory.
const std::string& ScratchDir();

/// Writes the bytes to `name` in the scratch directory and returns the file's path.
std::string WriteInput(const char* name, const uint8_t* data, size_t size);

/// A bound on the calls a target makes for one input, so that an input that never ends shows as a finding
/// (the fuzzer's time-out) rather than a target that loops on it.
constexpr int kMaxCalls = 100000;

}  // namespace qv::fuzz
