#pragma once
// The operations behind the manager's exports that concern the manager itself and the boards.

#include <cstdint>

class CManObject;

namespace qv::manager {

constexpr const char kDriverParametersKey[] = "System\\CurrentControlSet\\Services\\QvMpg\\Parameters";

/// Creates the process's manager object over the shared record; null and the failure status when it fails.
[[nodiscard]] int32_t CreateManager(CManObject** out);
void DestroyManager(CManObject* manager);

/// The number of installed boards, from the driver's "NumOfCard"; -31660 (count untouched) when it cannot be read.
[[nodiscard]] int32_t CountBoards(uint16_t* count);

}  // namespace qv::manager
