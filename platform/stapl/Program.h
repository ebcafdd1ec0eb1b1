#pragma once
// A STAPL program read into statements, with what execution looks up: labels, procedures, data blocks, actions,
// and the NEXT that closes each FOR. Reading checks the structure, so that a program with an unknown statement or a
// block left open fails before anything reaches the port.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stapl/Keyword.h"
#include "platform/stapl/PlayerStatus.h"
#include "platform/stapl/StatementReader.h"

namespace qv::stapl {

/// PROCEDURE name [USES name, ...]; ... ENDPROC;  Indexes are statement indexes.
struct Procedure {
  size_t begin = 0;  // the PROCEDURE statement
  size_t end = 0;    // its ENDPROC
  std::vector<std::string> uses;  // canonical names of the data blocks (and procedures) it uses
};

/// DATA name; declarations ... ENDDATA;
struct DataBlock {
  size_t begin = 0;
  size_t end = 0;
};

/// ACTION name ["description"] = procedure [OPTIONAL | RECOMMENDED], ...;
struct Action {
  enum class Kind : uint8_t { kAlways, kOptional, kRecommended };
  struct Step {
    std::string procedure;  // canonical
    Kind kind = Kind::kAlways;
  };
  std::string name;  // canonical
  std::vector<Step> steps;
  int32_t line = 0;
};

class Program {
 public:
  /// Reads `image` (which must outlive the program) up to its CRC statement or its end. kPlayerUnexpectedEof for a
  /// statement cut short or a block left open, kPlayerIllegalInstruction for an unknown statement, a statement out
  /// of place (a nested block, ENDPROC outside a procedure, anything but declarations in DATA), a malformed
  /// PROCEDURE, DATA or ACTION statement, a name declared twice, or an action or USES naming what the program
  /// lacks. ErrorLine() tells where.
  [[nodiscard]] PlayerStatus Load(std::string_view image);
  int32_t ErrorLine() const { return m_errorLine; }

  const std::vector<Statement>& Statements() const { return m_statements; }
  Keyword KeywordAt(size_t index) const { return m_keywords[index]; }
  /// The address execution reports when it runs past the last statement: the CRC statement's line, or the last
  /// line of the text.
  int32_t EndLine() const { return m_endLine; }

  std::optional<size_t> Label(std::string_view canonical) const;
  const Procedure* FindProcedure(std::string_view canonical) const;
  const DataBlock* FindData(std::string_view canonical) const;
  const Action* FindAction(std::string_view canonical) const;
  const std::vector<Action>& Actions() const { return m_actions; }
  /// The NEXT that closes the FOR at `forIndex` in the text, if there is one.
  std::optional<size_t> MatchingNext(size_t forIndex) const;
  /// The ENDPROC or ENDDATA that closes the PROCEDURE or DATA statement at `beginIndex`.
  size_t BlockEnd(size_t beginIndex) const { return m_blockEnds.at(beginIndex); }

 private:
  [[nodiscard]] PlayerStatus ReadStatements(std::string_view image);
  [[nodiscard]] PlayerStatus CheckStructure();
  [[nodiscard]] PlayerStatus ReadProcedure(size_t index, std::string* name);
  [[nodiscard]] PlayerStatus ReadAction(size_t index);
  [[nodiscard]] PlayerStatus CheckReferences();
  [[nodiscard]] PlayerStatus Fail(PlayerStatus status, int32_t line);

  std::vector<Statement> m_statements;
  std::vector<Keyword> m_keywords;
  int32_t m_endLine = 0;
  int32_t m_errorLine = 0;
  std::unordered_map<std::string, size_t> m_labels;
  std::unordered_map<std::string, Procedure> m_procedures;
  std::vector<std::string> m_procedureOrder;  // in the order of the text
  std::unordered_map<std::string, DataBlock> m_data;
  std::vector<Action> m_actions;
  std::unordered_map<size_t, size_t> m_nextOfFor;
  std::unordered_map<size_t, size_t> m_blockEnds;
};

}  // namespace qv::stapl
