#pragma once
// Whole files read and written in one call, for fixtures and for outputs a test compares.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

/// The bytes of the file at `path`; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
/// The text of the file at `path`; empty when it cannot be read.
std::string ReadFileText(const std::string& path);
/// Replaces the file at `path` with `bytes`; false when it cannot be written whole.
[[nodiscard]] bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qv::test
