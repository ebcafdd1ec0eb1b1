#pragma once
// The statements of the STAPL language this player knows, by their keyword.

#include <cstdint>
#include <string_view>

namespace qv::stapl {

enum class Keyword : uint8_t {
  kNone,  // no keyword: an empty statement (perhaps with a label), or text that starts with no word
  kAction,
  kBoolean,
  kCall,
  kCrc,
  kData,
  kDrscan,
  kDrstop,
  kEnddata,
  kEndproc,
  kExit,
  kExport,
  kFor,
  kFrequency,
  kGoto,
  kIf,
  kInteger,
  kIrscan,
  kIrstop,
  kLet,
  kNext,
  kNote,
  kPop,
  kPostdr,
  kPostir,
  kPredr,
  kPreir,
  kPrint,
  kProcedure,
  kPush,
  kState,
  kWait,
  kUnknown,  // a word that is no statement of the language as this player has it
};

/// The statement a keyword names, case aside; kNone for an empty word.
Keyword KeywordOf(std::string_view word);

}  // namespace qv::stapl
