#pragma once
// The entry list of the user's settings as the all-parameter record names it: by a token of the process's
// entry-point registry (manager/EntryPointRegistry.h), which the manager resolves.

#include <cstdint>

#include "QvMpgUIRecords.h"

namespace qv::settings {

/// The token of the 256 entries of param.avParam.entryPoint, registered on first use. The registry keeps the
/// entries' address, not a copy: whoever resolves the token reads the record as it is then, so the record must
/// stay where it is while the token is in use.
[[nodiscard]] uint32_t EntryListToken(const SqvUiParam& param);

}  // namespace qv::settings
