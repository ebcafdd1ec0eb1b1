#pragma once
// The NOTE fields of a STAPL program: NOTE "key" "text"; statements, which describe the program (its device, its
// creator, the stack depth it needs) and are not run.

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

#include "platform/stapl/PlayerStatus.h"

namespace qv::stapl {

struct NoteField {
  std::string key;
  std::string text;
};

struct NoteList {
  std::vector<NoteField> fields;   // in the order of the text
  PlayerStatus status = kPlayerOk; // kPlayerIllegalInstruction for a malformed NOTE, kPlayerUnexpectedEof when the
                                   // text is cut short; fields holds those read before it
  long address = 0;                // with a failing status: the line
};

/// The NOTE fields of the program, up to its CRC statement. Does not run anything.
NoteList ReadNotes(std::string_view image);

}  // namespace qv::stapl
