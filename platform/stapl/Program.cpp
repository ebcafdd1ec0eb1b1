#include "platform/stapl/Program.h"

#include "platform/stapl/Lexer.h"
#include "platform/stapl/Names.h"
#include "platform/stapl/StatusTry.h"

namespace qv::stapl {

PlayerStatus Program::Fail(PlayerStatus status, int32_t line) {
  m_errorLine = line;
  return status;
}

PlayerStatus Program::Load(std::string_view image) {
  *this = Program{};
  QV_STAPL_TRY(ReadStatements(image));
  QV_STAPL_TRY(CheckStructure());
  return CheckReferences();
}

PlayerStatus Program::ReadStatements(std::string_view image) {
  StatementReader reader(image);
  for (;;) {
    Statement statement;
    switch (reader.Next(&statement)) {
      case StatementReader::Result::kEnd:
        m_endLine = reader.Line();
        return kPlayerOk;
      case StatementReader::Result::kCutShort:
        return Fail(kPlayerUnexpectedEof, reader.Line());
      case StatementReader::Result::kStatement:
        break;
    }
    const Keyword keyword = KeywordOf(statement.keyword);
    // The CRC statement ends the program; whatever follows it is not read.
    if (keyword == Keyword::kCrc) {
      m_endLine = statement.line;
      return kPlayerOk;
    }
    if (keyword == Keyword::kUnknown) return Fail(kPlayerIllegalInstruction, statement.line);
    if (keyword == Keyword::kNone) {
      Lexer lexer;
      if (lexer.Tokenize(statement.body) != kPlayerOk || !lexer.AtEnd()) {
        return Fail(kPlayerIllegalInstruction, statement.line);
      }
    }
    if (!statement.label.empty() && !m_labels.emplace(CanonicalName(statement.label), m_statements.size()).second) {
      return Fail(kPlayerIllegalInstruction, statement.line);
    }
    m_statements.push_back(statement);
    m_keywords.push_back(keyword);
  }
}

PlayerStatus Program::CheckStructure() {
  enum class Region { kTop, kProcedure, kData };
  Region region = Region::kTop;
  size_t open = 0;
  std::string openName;
  std::vector<size_t> fors;  // FORs of the current region still waiting for their NEXT

  for (size_t i = 0; i < m_statements.size(); ++i) {
    const int32_t line = m_statements[i].line;
    const Keyword keyword = m_keywords[i];
    if (region == Region::kData && keyword != Keyword::kBoolean && keyword != Keyword::kInteger &&
        keyword != Keyword::kEnddata && keyword != Keyword::kNone) {
      return Fail(kPlayerIllegalInstruction, line);
    }
    switch (keyword) {
      case Keyword::kProcedure: {
        if (region != Region::kTop) return Fail(kPlayerIllegalInstruction, line);
        QV_STAPL_TRY(ReadProcedure(i, &openName));
        region = Region::kProcedure;
        open = i;
        fors.clear();
        break;
      }
      case Keyword::kEndproc:
        if (region != Region::kProcedure) return Fail(kPlayerIllegalInstruction, line);
        m_procedures[openName].end = i;
        m_blockEnds[open] = i;
        region = Region::kTop;
        fors.clear();
        break;
      case Keyword::kData: {
        if (region != Region::kTop) return Fail(kPlayerIllegalInstruction, line);
        Lexer lexer;
        if (lexer.Tokenize(m_statements[i].body) != kPlayerOk || lexer.Peek().kind != Token::Kind::kName) {
          return Fail(kPlayerIllegalInstruction, line);
        }
        openName = CanonicalName(lexer.Take().text);
        if (!lexer.AtEnd() || m_data.contains(openName) || m_procedures.contains(openName)) {
          return Fail(kPlayerIllegalInstruction, line);
        }
        m_data[openName].begin = i;
        region = Region::kData;
        open = i;
        break;
      }
      case Keyword::kEnddata:
        if (region != Region::kData) return Fail(kPlayerIllegalInstruction, line);
        m_data[openName].end = i;
        m_blockEnds[open] = i;
        region = Region::kTop;
        break;
      case Keyword::kAction:
        if (region != Region::kTop) return Fail(kPlayerIllegalInstruction, line);
        QV_STAPL_TRY(ReadAction(i));
        break;
      case Keyword::kFor:
        fors.push_back(i);
        break;
      case Keyword::kNext:
        if (!fors.empty()) {
          m_nextOfFor[fors.back()] = i;
          fors.pop_back();
        }
        break;
      default:
        break;
    }
  }
  if (region != Region::kTop) return Fail(kPlayerUnexpectedEof, m_statements[open].line);
  return kPlayerOk;
}

PlayerStatus Program::ReadProcedure(size_t index, std::string* nameOut) {
  const int32_t line = m_statements[index].line;
  Lexer lexer;
  if (lexer.Tokenize(m_statements[index].body) != kPlayerOk || lexer.Peek().kind != Token::Kind::kName) {
    return Fail(kPlayerIllegalInstruction, line);
  }
  const std::string name = CanonicalName(lexer.Take().text);
  if (m_procedures.contains(name) || m_data.contains(name)) return Fail(kPlayerIllegalInstruction, line);
  Procedure procedure;
  procedure.begin = index;
  if (lexer.TakeName("USES")) {
    do {
      if (lexer.Peek().kind != Token::Kind::kName) return Fail(kPlayerIllegalInstruction, line);
      procedure.uses.push_back(CanonicalName(lexer.Take().text));
    } while (lexer.TakeSymbol(","));
  }
  if (!lexer.AtEnd()) return Fail(kPlayerIllegalInstruction, line);
  m_procedures[name] = std::move(procedure);
  m_procedureOrder.push_back(name);
  *nameOut = name;
  return kPlayerOk;
}

PlayerStatus Program::ReadAction(size_t index) {
  const int32_t line = m_statements[index].line;
  Lexer lexer;
  if (lexer.Tokenize(m_statements[index].body) != kPlayerOk || lexer.Peek().kind != Token::Kind::kName) {
    return Fail(kPlayerIllegalInstruction, line);
  }
  Action action;
  action.name = CanonicalName(lexer.Take().text);
  action.line = line;
  if (lexer.Peek().kind == Token::Kind::kString) lexer.Take();  // the description is for people
  if (!lexer.TakeSymbol("=") || FindAction(action.name) != nullptr) return Fail(kPlayerIllegalInstruction, line);
  do {
    if (lexer.Peek().kind != Token::Kind::kName) return Fail(kPlayerIllegalInstruction, line);
    Action::Step step;
    step.procedure = CanonicalName(lexer.Take().text);
    if (lexer.TakeName("OPTIONAL")) {
      step.kind = Action::Kind::kOptional;
    } else if (lexer.TakeName("RECOMMENDED")) {
      step.kind = Action::Kind::kRecommended;
    }
    action.steps.push_back(std::move(step));
  } while (lexer.TakeSymbol(","));
  if (!lexer.AtEnd()) return Fail(kPlayerIllegalInstruction, line);
  m_actions.push_back(std::move(action));
  return kPlayerOk;
}

PlayerStatus Program::CheckReferences() {
  // In the order of the text, so that the first fault is the one reported.
  for (const Action& action : m_actions) {
    for (const Action::Step& step : action.steps) {
      if (FindProcedure(step.procedure) == nullptr) return Fail(kPlayerIllegalInstruction, action.line);
    }
  }
  for (const std::string& procedureName : m_procedureOrder) {
    const Procedure& procedure = m_procedures.at(procedureName);
    for (const std::string& name : procedure.uses) {
      if (FindData(name) == nullptr && FindProcedure(name) == nullptr) {
        return Fail(kPlayerIllegalInstruction, m_statements[procedure.begin].line);
      }
    }
  }
  return kPlayerOk;
}

std::optional<size_t> Program::Label(std::string_view canonical) const {
  const auto it = m_labels.find(std::string(canonical));
  if (it == m_labels.end()) return std::nullopt;
  return it->second;
}

const Procedure* Program::FindProcedure(std::string_view canonical) const {
  const auto it = m_procedures.find(std::string(canonical));
  return it == m_procedures.end() ? nullptr : &it->second;
}

const DataBlock* Program::FindData(std::string_view canonical) const {
  const auto it = m_data.find(std::string(canonical));
  return it == m_data.end() ? nullptr : &it->second;
}

const Action* Program::FindAction(std::string_view canonical) const {
  for (const Action& action : m_actions) {
    if (action.name == canonical) return &action;
  }
  return nullptr;
}

std::optional<size_t> Program::MatchingNext(size_t forIndex) const {
  const auto it = m_nextOfFor.find(forIndex);
  if (it == m_nextOfFor.end()) return std::nullopt;
  return it->second;
}

}  // namespace qv::stapl
