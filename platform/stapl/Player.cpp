#include "platform/stapl/Player.h"

#include <exception>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

#include "platform/stapl/Interpreter.h"
#include "platform/stapl/Names.h"
#include "platform/stapl/Program.h"

namespace qv::stapl {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "NAME=integer", blanks allowed around either side.
bool ParseInitEntry(std::string_view entry, std::string* name, int32_t* value) {
  const size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view key = Trim(entry.substr(0, equals));
  std::string_view number = Trim(entry.substr(equals + 1));
  if (key.empty() || !IsNameStart(key.front())) return false;
  for (char c : key) {
    if (!IsNameChar(c)) return false;
  }
  const bool negative = !number.empty() && number.front() == '-';
  if (negative || (!number.empty() && number.front() == '+')) number.remove_prefix(1);
  if (number.empty()) return false;
  int64_t wide = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    wide = wide * 10 + (c - '0');
    if (wide > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) wide = -wide;
  if (wide > std::numeric_limits<int32_t>::max()) return false;
  *name = CanonicalName(key);
  *value = static_cast<int32_t>(wide);
  return true;
}

}  // namespace

RunResult Player::Execute(std::string_view image, std::string_view action, const std::vector<std::string>& initList) {
  // Nothing throws out of the player: allocation failure outside a statement (reading the program) is reported
  // as out of memory with no statement to blame; the statements catch their own.
  try {
    std::unordered_map<std::string, int32_t> initialValues;
    for (const std::string& entry : initList) {
      std::string name;
      int32_t value = 0;
      if (!ParseInitEntry(entry, &name, &value)) return {kPlayerInternalError, 0, 0, {}};
      initialValues[name] = value;
    }

    Program program;
    if (const PlayerStatus status = program.Load(image); status != kPlayerOk) {
      return {status, program.ErrorLine(), 0, {}};
    }

    const Action* chosen = nullptr;
    if (!action.empty()) {
      chosen = program.FindAction(CanonicalName(action));
      if (chosen == nullptr) return {kPlayerInternalError, 0, 0, {}};
    } else if (!program.Actions().empty()) {
      return {kPlayerInternalError, program.Actions().front().line, 0, {}};
    }

    RunBudget budget(m_limits);
    Interpreter interpreter(m_host, program, std::move(initialValues), budget);
    const PlayerStatus status = chosen != nullptr ? interpreter.RunAction(*chosen) : interpreter.RunProgram();
    if (status != kPlayerOk) return {status, interpreter.ErrorLine(), 0, budget.Used()};
    return {kPlayerOk, 0, interpreter.ExitCode(), budget.Used()};
  } catch (const std::bad_alloc&) {
    return {kPlayerOutOfMemory, 0, 0, {}};
  } catch (const std::exception&) {
    return {kPlayerInternalError, 0, 0, {}};
  }
}

}  // namespace qv::stapl
