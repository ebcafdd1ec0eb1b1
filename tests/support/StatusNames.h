#pragma once
// The names of the status codes, read at build time from the status tables of the headers (status_names.py), so
// that a test can show a code by name without a second list of the names to keep up.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::test {

/// The name of `code` in the status tables; several joined by " or " where tables share the number; empty for a
/// number that no table names.
std::string StatusName(int64_t code);

/// `code` with its name: "-32410 (kErrFifoNoFreeEvent)", or the number alone.
std::string DescribeStatus(int64_t code);

namespace detail {
struct StatusNameEntry {
  int32_t code;
  const char* name;
};
extern const StatusNameEntry kStatusNames[];  // sorted by code
extern const size_t kStatusNameCount;
}  // namespace detail

}  // namespace qv::test
