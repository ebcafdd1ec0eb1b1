#pragma once
// The download modes' names where the settings library keeps them: the texts 6005 to 6019 (the controller's modes)
// and 7190 to 7198 (the plug-ins') of its message table, which are also the sections of the firmware list. The
// table's data file has a line "number TAB text" per text, '#' comment lines and "group" lines.

#include <optional>
#include <string>
#include <vector>

namespace qv::board::tools {

/// The mode names in the message table's data file at `path`, in the order of their numbers. The file holds empty
/// lines, comments ('#'), groups ("group" TAB base TAB count TAB title) and texts (number TAB text), numbers that
/// fit an int. Nothing, with the reason in *error, when the file cannot be read, a line is none of these (the
/// reason names its line: "PATH:LINE: ..."), or one of the numbers has no text.
[[nodiscard]] std::optional<std::vector<std::string>> ReadModeNames(const std::string& path, std::string* error);

}  // namespace qv::board::tools
