#pragma once
// Player statuses by their texts in the tests' failure messages: "4 (unexpected end of file)".

#include <ostream>

#include "platform/stapl/PlayerStatus.h"

namespace qv::stapl {

inline void PrintTo(PlayerStatus status, std::ostream* os) {
  *os << static_cast<long>(status) << " (" << (status == kPlayerOk ? "ok" : PlayerStatusText(status)) << ")";
}

}  // namespace qv::stapl
