#include "tests/support/StatusNames.h"

#include <algorithm>

namespace qv::test {

std::string StatusName(int64_t code) {
  const detail::StatusNameEntry* begin = detail::kStatusNames;
  const detail::StatusNameEntry* end = begin + detail::kStatusNameCount;
  const auto* it = std::lower_bound(begin, end, code, [](const detail::StatusNameEntry& e, int64_t c) {
    return e.code < c;
  });
  return it != end && it->code == code ? it->name : "";
}

std::string DescribeStatus(int64_t code) {
  const std::string name = StatusName(code);
  return name.empty() ? std::to_string(code) : std::to_string(code) + " (" + name + ")";
}

}  // namespace qv::test
