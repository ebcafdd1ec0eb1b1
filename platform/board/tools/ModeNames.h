#pragma once
// The download modes' names where the settings library keeps them: the texts 6005 to 6019 (the controller's modes)
// and 7190 to 7198 (the plug-ins') of its message table, which are also the sections of the firmware list. The
// table's data file has a line "number TAB text" per text, '#' comment lines and "group" lines.

#include <optional>
#include <string>
#include <vector>

namespace qv::board::tools {

/// The mode names in the message table's data file at `path`, in the order of their numbers. Nothing, with the
/// reason in *error, when the file cannot be read or one of the numbers has no text.
[[nodiscard]] std::optional<std::vector<std::string>> ReadModeNames(const std::string& path, std::string* error);

}  // namespace qv::board::tools
