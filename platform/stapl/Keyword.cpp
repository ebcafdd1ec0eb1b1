#include "platform/stapl/Keyword.h"

#include <array>
#include <utility>

#include "platform/stapl/Names.h"

namespace qv::stapl {

Keyword KeywordOf(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, Keyword>, 31> kKeywords = {{
      {"ACTION", Keyword::kAction},       {"BOOLEAN", Keyword::kBoolean},   {"CALL", Keyword::kCall},
      {"CRC", Keyword::kCrc},             {"DATA", Keyword::kData},         {"DRSCAN", Keyword::kDrscan},
      {"DRSTOP", Keyword::kDrstop},       {"ENDDATA", Keyword::kEnddata},   {"ENDPROC", Keyword::kEndproc},
      {"EXIT", Keyword::kExit},           {"EXPORT", Keyword::kExport},     {"FOR", Keyword::kFor},
      {"FREQUENCY", Keyword::kFrequency}, {"GOTO", Keyword::kGoto},         {"IF", Keyword::kIf},
      {"INTEGER", Keyword::kInteger},     {"IRSCAN", Keyword::kIrscan},     {"IRSTOP", Keyword::kIrstop},
      {"LET", Keyword::kLet},             {"NEXT", Keyword::kNext},         {"NOTE", Keyword::kNote},
      {"POP", Keyword::kPop},             {"POSTDR", Keyword::kPostdr},     {"POSTIR", Keyword::kPostir},
      {"PREDR", Keyword::kPredr},         {"PREIR", Keyword::kPreir},       {"PRINT", Keyword::kPrint},
      {"PROCEDURE", Keyword::kProcedure}, {"PUSH", Keyword::kPush},         {"STATE", Keyword::kState},
      {"WAIT", Keyword::kWait},
  }};
  if (word.empty()) return Keyword::kNone;
  for (const auto& [name, keyword] : kKeywords) {
    if (SameName(word, name)) return keyword;
  }
  return Keyword::kUnknown;
}

}  // namespace qv::stapl
