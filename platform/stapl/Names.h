#pragma once
// Names in a STAPL program (keywords, variables, labels, procedures, data blocks, actions and the names of an
// initialisation list) are not case-sensitive; the player keeps and compares them in upper case.

#include <string>
#include <string_view>

namespace qv::stapl {

/// `name` in upper case, the form the player keeps names in.
std::string CanonicalName(std::string_view name);

/// Whether two names are the same name, case aside.
bool SameName(std::string_view a, std::string_view b);

/// A name starts with a letter or '_' and goes on with letters, digits and '_'.
bool IsNameStart(char c);
bool IsNameChar(char c);

}  // namespace qv::stapl
