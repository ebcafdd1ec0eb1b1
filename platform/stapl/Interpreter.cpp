#include "platform/stapl/Interpreter.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/stapl/Names.h"
#include "platform/stapl/StatusTry.h"

namespace qv::stapl {

namespace {

PlayerStatus ExpectEnd(const Lexer& lexer) { return lexer.AtEnd() ? kPlayerOk : kPlayerIllegalInstruction; }

// Statements that open, close or describe the program's structure stand only on their own, never after THEN.
bool MayFollowThen(Keyword keyword) {
  switch (keyword) {
    case Keyword::kNone:
    case Keyword::kUnknown:
    case Keyword::kAction:
    case Keyword::kCrc:
    case Keyword::kData:
    case Keyword::kEnddata:
    case Keyword::kEndproc:
    case Keyword::kFor:
    case Keyword::kNext:
    case Keyword::kNote:
    case Keyword::kProcedure:
      return false;
    default:
      return true;
  }
}

}  // namespace

Interpreter::Interpreter(Host& host, const Program& program, std::unordered_map<std::string, int32_t> initialValues,
                         RunBudget& budget)
    : m_host(host), m_program(program), m_initialValues(std::move(initialValues)), m_budget(budget) {}

PlayerStatus Interpreter::RunProgram() {
  m_pc = 0;
  return Run();
}

PlayerStatus Interpreter::RunAction(const Action& action) {
  for (const Action::Step& step : action.steps) {
    const auto it = m_initialValues.find(step.procedure);
    const bool set = it != m_initialValues.end();
    const bool run = step.kind == Action::Kind::kAlways ||
                     (step.kind == Action::Kind::kOptional && set && it->second != 0) ||
                     (step.kind == Action::Kind::kRecommended && !(set && it->second == 0));
    if (!run) continue;
    m_errorLine = action.line;
    QV_STAPL_TRY(EnterProcedure(*m_program.FindProcedure(step.procedure), Frame::Kind::kAction));
    QV_STAPL_TRY(Run());
    if (m_exited) return kPlayerOk;
  }
  m_exitCode = 0;
  return kPlayerOk;
}

PlayerStatus Interpreter::Run() {
  const size_t count = m_program.Statements().size();
  while (!m_exited && !m_returned) {
    if (m_pc >= count) {
      m_errorLine = m_program.EndLine();
      return kPlayerUnexpectedEof;
    }
    QV_STAPL_TRY(ExecuteAt(m_pc++));
  }
  m_returned = false;
  return kPlayerOk;
}

PlayerStatus Interpreter::ExecuteAt(size_t index) {
  m_errorLine = m_program.Statements()[index].line;
  QV_STAPL_TRY(m_budget.Statement());
  // The one place allocation failure is turned into a status: a statement that cannot get memory stops the run
  // where it is.
  try {
    Lexer lexer;
    QV_STAPL_TRY(lexer.Tokenize(m_program.Statements()[index].body));
    return Execute(m_program.KeywordAt(index), lexer, index, 0);
  } catch (const std::bad_alloc&) {
    return kPlayerOutOfMemory;
  }
}

PlayerStatus Interpreter::Execute(Keyword keyword, Lexer& lexer, size_t index, int depth) {
  switch (keyword) {
    case Keyword::kNone:
    case Keyword::kNote:
    case Keyword::kAction:
      return kPlayerOk;  // read when the program was loaded
    case Keyword::kProcedure:
    case Keyword::kData:
      // Reached in the flow of the program: the block runs only when called (declared only when used).
      m_pc = m_program.BlockEnd(index) + 1;
      return kPlayerOk;
    case Keyword::kEndproc:
      return EndProcedure();
    case Keyword::kBoolean:
      return Declare(true, lexer);
    case Keyword::kInteger:
      return Declare(false, lexer);
    case Keyword::kLet:
      return Let(lexer);
    case Keyword::kIf:
      return If(lexer, index, depth);
    case Keyword::kGoto:
      return Goto(lexer);
    case Keyword::kCall:
      return Call(lexer);
    case Keyword::kFor:
      return For(lexer, index);
    case Keyword::kNext:
      return Next(lexer);
    case Keyword::kPrint:
      return Print(lexer);
    case Keyword::kExport:
      return Export(lexer);
    case Keyword::kExit:
      return Exit(lexer);
    case Keyword::kPush:
      return Push(lexer);
    case Keyword::kPop:
      return Pop(lexer);
    case Keyword::kWait:
      return Wait(lexer);
    case Keyword::kState:
      return State(lexer);
    case Keyword::kIrstop:
      return Stop(lexer, &m_irStop);
    case Keyword::kDrstop:
      return Stop(lexer, &m_drStop);
    case Keyword::kPreir:
      return Padding(lexer, true, &m_preIr);
    case Keyword::kPostir:
      return Padding(lexer, true, &m_postIr);
    case Keyword::kPredr:
      return Padding(lexer, false, &m_preDr);
    case Keyword::kPostdr:
      return Padding(lexer, false, &m_postDr);
    case Keyword::kIrscan:
      return Scan(lexer, true);
    case Keyword::kDrscan:
      return Scan(lexer, false);
    case Keyword::kFrequency:
      // The host clocks as fast as it can; a program's frequency limit is read and has nothing to change.
      if (!lexer.AtEnd()) {
        Value ignored;
        QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &ignored));
      }
      return ExpectEnd(lexer);
    case Keyword::kEnddata:  // reached only by a GOTO into a data block
    case Keyword::kCrc:
    case Keyword::kUnknown:
      break;
  }
  return kPlayerIllegalInstruction;
}

PlayerStatus Interpreter::Integer(Lexer& lexer, int32_t* out) {
  Value value;
  QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
  return ExpressionEvaluator::ToInteger(value, out);
}

PlayerStatus Interpreter::Declare(bool boolean, Lexer& lexer) {
  if (lexer.Peek().kind != Token::Kind::kName) return kPlayerIllegalInstruction;
  const std::string name = CanonicalName(lexer.Take().text);

  if (lexer.TakeSymbol("[")) {
    int32_t size = 0;
    QV_STAPL_TRY(Integer(lexer, &size));
    if (!lexer.TakeSymbol("]")) return kPlayerIllegalInstruction;
    Variable* array = nullptr;
    QV_STAPL_TRY(m_variables.DeclareArray(
        name, boolean ? Variable::Type::kBooleanArray : Variable::Type::kIntegerArray, size, &array));
    if (!lexer.TakeSymbol("=")) return ExpectEnd(lexer);
    if (boolean) return FillBooleanArray(lexer, array);
    size_t i = 0;
    do {
      if (i >= array->integers.size()) return kPlayerBoundsError;
      QV_STAPL_TRY(Integer(lexer, &array->integers[i]));
      ++i;
    } while (lexer.TakeSymbol(","));
    return ExpectEnd(lexer);
  }

  int32_t integer = 0;
  bool flag = false;
  if (lexer.TakeSymbol("=")) {
    Value value;
    QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
    QV_STAPL_TRY(boolean ? ExpressionEvaluator::ToBoolean(value, &flag)
                         : ExpressionEvaluator::ToInteger(value, &integer));
  }
  QV_STAPL_TRY(ExpectEnd(lexer));
  // The initialisation list has the last word over a scalar's first value: "DO_CONFIGURE=1" switches on what
  // the program declares switched off.
  if (const auto it = m_initialValues.find(name); it != m_initialValues.end()) {
    integer = it->second;
    flag = it->second != 0;
  }
  m_variables.DeclareScalar(name, boolean ? Variable::Type::kBoolean : Variable::Type::kInteger, integer, flag);
  return kPlayerOk;
}

PlayerStatus Interpreter::FillBooleanArray(Lexer& lexer, Variable* array) {
  const size_t size = array->booleans.size();
  // Array data in #binary, $hex or the BIN and HEX forms is read as characters to the end of the statement, so
  // that long data may run over many lines.
  bool hex = false;
  std::string_view data;
  if (lexer.NextIsName("BIN") || lexer.NextIsName("HEX")) {
    hex = lexer.NextIsName("HEX");
    lexer.Take();
    data = lexer.Rest();
  } else if (lexer.Peek().kind == Token::Kind::kBinary || lexer.Peek().kind == Token::Kind::kHex) {
    hex = lexer.Peek().kind == Token::Kind::kHex;
    data = lexer.Rest().substr(1);
  } else if (lexer.NextIsName("RLC") || lexer.NextIsName("ACA") || lexer.Peek().kind == Token::Kind::kCompressed) {
    return kPlayerIllegalInstruction;  // compressed array data: not supported
  } else {
    Value value;
    QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
    QV_STAPL_TRY(ExpectEnd(lexer));
    return ExpressionEvaluator::ToBits(value, size, false, &array->booleans);
  }

  std::string digits;
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\'') {
      while (i < data.size() && data[i] != '\n') ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      continue;
    } else {
      const bool digit = hex ? ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
                             : (c == '0' || c == '1');
      if (!digit) return kPlayerIllegalInstruction;
      digits.push_back(c);
    }
  }
  if (digits.empty()) return kPlayerIllegalInstruction;
  const Value value = Value::Bits(
      hex ? ExpressionEvaluator::BitsFromHex(digits) : ExpressionEvaluator::BitsFromBinary(digits), true);
  return ExpressionEvaluator::ToBits(value, size, false, &array->booleans);
}

PlayerStatus Interpreter::Let(Lexer& lexer) {
  Target target;
  QV_STAPL_TRY(m_evaluator.ParseTarget(lexer, &target));
  if (!lexer.TakeSymbol("=")) return kPlayerIllegalInstruction;
  Value value;
  QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
  QV_STAPL_TRY(ExpectEnd(lexer));
  return ExpressionEvaluator::Assign(target, value);
}

PlayerStatus Interpreter::If(Lexer& lexer, size_t index, int depth) {
  if (depth >= kMaxNesting) return kPlayerStackOverflow;
  Value condition;
  QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &condition));
  bool taken = false;
  QV_STAPL_TRY(ExpressionEvaluator::ToBoolean(condition, &taken));
  if (!lexer.TakeName("THEN") || lexer.Peek().kind != Token::Kind::kName) return kPlayerIllegalInstruction;
  const Keyword keyword = KeywordOf(lexer.Take().text);
  if (!MayFollowThen(keyword)) return kPlayerIllegalInstruction;
  if (!taken) return kPlayerOk;
  return Execute(keyword, lexer, index, depth + 1);
}

PlayerStatus Interpreter::Goto(Lexer& lexer) {
  if (lexer.Peek().kind != Token::Kind::kName) return kPlayerIllegalInstruction;
  const std::optional<size_t> target = m_program.Label(CanonicalName(lexer.Take().text));
  QV_STAPL_TRY(ExpectEnd(lexer));
  if (!target) return kPlayerIllegalInstruction;
  m_pc = *target;
  return kPlayerOk;
}

PlayerStatus Interpreter::Call(Lexer& lexer) {
  if (lexer.Peek().kind != Token::Kind::kName) return kPlayerIllegalInstruction;
  const Procedure* procedure = m_program.FindProcedure(CanonicalName(lexer.Take().text));
  QV_STAPL_TRY(ExpectEnd(lexer));
  if (procedure == nullptr) return kPlayerIllegalInstruction;
  return EnterProcedure(*procedure, Frame::Kind::kCall);
}

PlayerStatus Interpreter::EnterProcedure(const Procedure& procedure, Frame::Kind kind) {
  if (m_frames.size() >= kMaxStackDepth) return kPlayerStackOverflow;
  // A data block's declarations run once, when the first procedure that uses it is entered.
  for (const std::string& name : procedure.uses) {
    const DataBlock* block = m_program.FindData(name);
    if (block == nullptr || !m_dataRead.insert(name).second) continue;
    const int32_t callerLine = m_errorLine;
    for (size_t i = block->begin + 1; i < block->end; ++i) QV_STAPL_TRY(ExecuteAt(i));
    m_errorLine = callerLine;
  }
  Frame frame;
  frame.kind = kind;
  frame.resume = m_pc;
  m_frames.push_back(std::move(frame));
  m_pc = procedure.begin + 1;
  return kPlayerOk;
}

PlayerStatus Interpreter::EndProcedure() {
  // Loops the procedure left by GOTO end with it.
  while (!m_frames.empty() && m_frames.back().kind == Frame::Kind::kFor) m_frames.pop_back();
  if (m_frames.empty()) return kPlayerIllegalInstruction;
  const Frame frame = std::move(m_frames.back());
  m_frames.pop_back();
  if (frame.kind == Frame::Kind::kAction) {
    m_returned = true;
  } else {
    m_pc = frame.resume;
  }
  return kPlayerOk;
}

PlayerStatus Interpreter::For(Lexer& lexer, size_t index) {
  if (lexer.Peek().kind != Token::Kind::kName) return kPlayerIllegalInstruction;
  const std::string name = CanonicalName(lexer.Take().text);
  Variable* variable = m_variables.Find(name);
  if (variable == nullptr || variable->type != Variable::Type::kInteger) return kPlayerIllegalInstruction;
  if (!lexer.TakeSymbol("=")) return kPlayerIllegalInstruction;
  int32_t start = 0;
  int32_t limit = 0;
  int32_t step = 1;
  QV_STAPL_TRY(Integer(lexer, &start));
  if (!lexer.TakeName("TO")) return kPlayerIllegalInstruction;
  QV_STAPL_TRY(Integer(lexer, &limit));
  if (lexer.TakeName("STEP")) QV_STAPL_TRY(Integer(lexer, &step));
  QV_STAPL_TRY(ExpectEnd(lexer));
  if (step == 0) return kPlayerIllegalInstruction;  // the loop could never end

  variable->integer = start;
  if (step > 0 ? start > limit : start < limit) {
    const std::optional<size_t> next = m_program.MatchingNext(index);
    if (!next) return kPlayerUnexpectedEof;
    m_pc = *next + 1;
    return kPlayerOk;
  }
  if (m_frames.size() >= kMaxStackDepth) return kPlayerStackOverflow;
  Frame frame;
  frame.kind = Frame::Kind::kFor;
  frame.resume = index + 1;
  frame.variable = name;
  frame.limit = limit;
  frame.step = step;
  m_frames.push_back(std::move(frame));
  return kPlayerOk;
}

PlayerStatus Interpreter::Next(Lexer& lexer) {
  if (lexer.Peek().kind != Token::Kind::kName) return kPlayerIllegalInstruction;
  const std::string name = CanonicalName(lexer.Take().text);
  QV_STAPL_TRY(ExpectEnd(lexer));
  if (m_frames.empty() || m_frames.back().kind != Frame::Kind::kFor || m_frames.back().variable != name) {
    return kPlayerIllegalInstruction;
  }
  Variable* variable = m_variables.Find(name);
  if (variable == nullptr || variable->type != Variable::Type::kInteger) return kPlayerIllegalInstruction;
  const Frame& frame = m_frames.back();
  // Worked out in 64 bits: a loop up to the largest integer ends instead of overflowing.
  const int64_t next = int64_t{variable->integer} + frame.step;
  if (frame.step > 0 ? next <= frame.limit : next >= frame.limit) {
    variable->integer = static_cast<int32_t>(next);
    m_pc = frame.resume;
    return kPlayerOk;
  }
  if (next >= INT32_MIN && next <= INT32_MAX) variable->integer = static_cast<int32_t>(next);
  m_frames.pop_back();
  return kPlayerOk;
}

PlayerStatus Interpreter::Print(Lexer& lexer) {
  std::string text;
  while (!lexer.AtEnd()) {
    Value value;
    QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
    switch (value.type) {
      case Value::Type::kText:
        text += value.text;
        break;
      case Value::Type::kBoolean:
        text += value.boolean ? "1" : "0";
        break;
      case Value::Type::kInteger:
      case Value::Type::kReal: {
        int32_t integer = 0;
        QV_STAPL_TRY(ExpressionEvaluator::ToInteger(value, &integer));
        text += std::to_string(integer);
        break;
      }
      case Value::Type::kBits:
        return kPlayerIllegalInstruction;
    }
    if (!lexer.TakeSymbol(",")) break;
  }
  QV_STAPL_TRY(ExpectEnd(lexer));
  m_host.Message(text);
  return kPlayerOk;
}

PlayerStatus Interpreter::Export(Lexer& lexer) {
  if (lexer.Peek().kind != Token::Kind::kString) return kPlayerIllegalInstruction;
  const std::string_view key = lexer.Take().text;
  if (!lexer.TakeSymbol(",")) return kPlayerIllegalInstruction;
  Value value;
  QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
  QV_STAPL_TRY(ExpectEnd(lexer));
  int32_t word = 0;
  QV_STAPL_TRY(ExpressionEvaluator::ToWord(value, &word));
  m_host.Export(key, word);
  return kPlayerOk;
}

PlayerStatus Interpreter::Exit(Lexer& lexer) {
  int32_t code = 0;
  QV_STAPL_TRY(Integer(lexer, &code));
  QV_STAPL_TRY(ExpectEnd(lexer));
  m_exitCode = code;
  m_exited = true;
  return kPlayerOk;
}

PlayerStatus Interpreter::Push(Lexer& lexer) {
  Value value;
  QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
  QV_STAPL_TRY(ExpectEnd(lexer));
  if (value.type != Value::Type::kInteger && value.type != Value::Type::kBoolean) return kPlayerIllegalInstruction;
  if (m_stack.size() >= kMaxStackDepth) return kPlayerStackOverflow;
  m_stack.push_back(std::move(value));
  return kPlayerOk;
}

PlayerStatus Interpreter::Pop(Lexer& lexer) {
  Target target;
  QV_STAPL_TRY(m_evaluator.ParseTarget(lexer, &target));
  QV_STAPL_TRY(ExpectEnd(lexer));
  if (m_stack.empty()) return kPlayerStackOverflow;  // run out the other way
  const Value value = std::move(m_stack.back());
  m_stack.pop_back();
  return ExpressionEvaluator::Assign(target, value);
}

PlayerStatus Interpreter::Wait(Lexer& lexer) {
  // WAIT [wait-state,] [n CYCLES,] [n USEC,] [end-state];  the end state is the wait state unless given.
  std::optional<TapState> waitState;
  std::optional<TapState> endState;
  std::optional<int32_t> cycles;
  std::optional<int32_t> microseconds;
  do {
    if (endState) return kPlayerIllegalInstruction;  // the end state comes last
    const bool alone = lexer.Peek(1).kind == Token::Kind::kEnd ||
                       (lexer.Peek(1).kind == Token::Kind::kSymbol && lexer.Peek(1).text == ",");
    if (lexer.Peek().kind == Token::Kind::kName && alone) {
      if (const std::optional<TapState> state = TapStateNamed(lexer.Peek().text)) {
        lexer.Take();
        if (!IsStableTapState(*state)) return kPlayerIllegalInstruction;
        if (!waitState && !cycles && !microseconds) {
          waitState = *state;
        } else {
          endState = *state;
        }
        continue;
      }
    }
    int32_t count = 0;
    QV_STAPL_TRY(Integer(lexer, &count));
    std::optional<int32_t>* slot = lexer.TakeName("CYCLES") ? &cycles
                                   : lexer.TakeName("USEC") ? &microseconds
                                                            : nullptr;
    if (slot == nullptr || slot->has_value()) return kPlayerIllegalInstruction;
    if (count < 0) return kPlayerBoundsError;
    *slot = count;
  } while (lexer.TakeSymbol(","));
  QV_STAPL_TRY(ExpectEnd(lexer));

  const TapState wait = waitState.value_or(TapState::kIdle);
  // The whole wait is weighed against the limits before its first clock.
  QV_STAPL_TRY(m_budget.AffordClocks(static_cast<uint64_t>(cycles.value_or(0))));
  QV_STAPL_TRY(m_port.Idle(wait, cycles.value_or(0)));
  if (microseconds.value_or(0) > 0) {
    QV_STAPL_TRY(m_budget.Wait(static_cast<uint64_t>(*microseconds)));
    if (!m_host.Delay(static_cast<uint32_t>(*microseconds))) return kPlayerCancelled;
  }
  return m_port.MoveTo(endState.value_or(wait));
}

PlayerStatus Interpreter::State(Lexer& lexer) {
  std::vector<TapState> states;
  while (!lexer.AtEnd()) {
    if (lexer.TakeSymbol(",")) continue;
    const Token token = lexer.Take();
    const std::optional<TapState> state = token.kind == Token::Kind::kName ? TapStateNamed(token.text) : std::nullopt;
    if (!state) return kPlayerIllegalInstruction;
    states.push_back(*state);
  }
  if (states.empty()) return kPlayerIllegalInstruction;
  for (const TapState state : states) {
    // A state next to the current one is one clock away: a list of states spells out the path. Test-Logic-Reset
    // is always reached by the full reset sequence.
    const std::optional<TapState> at = m_port.State();
    if (at && *at != state && state != TapState::kReset) {
      if (NextTapState(*at, false) == state) {
        QV_STAPL_TRY(m_port.Step(false));
        continue;
      }
      if (NextTapState(*at, true) == state) {
        QV_STAPL_TRY(m_port.Step(true));
        continue;
      }
    }
    QV_STAPL_TRY(m_port.MoveTo(state));
  }
  return kPlayerOk;
}

PlayerStatus Interpreter::Stop(Lexer& lexer, TapState* stop) {
  const Token token = lexer.Take();
  const std::optional<TapState> state = token.kind == Token::Kind::kName ? TapStateNamed(token.text) : std::nullopt;
  if (!state || !IsStableTapState(*state)) return kPlayerIllegalInstruction;
  QV_STAPL_TRY(ExpectEnd(lexer));
  *stop = *state;
  return kPlayerOk;
}

PlayerStatus Interpreter::Padding(Lexer& lexer, bool ones, std::vector<bool>* padding) {
  // PREIR/POSTIR/PREDR/POSTDR length [, data];  without data the IR padding is ones (the BYPASS instruction of
  // the other devices), the DR padding zeros.
  int32_t length = 0;
  QV_STAPL_TRY(Integer(lexer, &length));
  if (length < 0) return kPlayerBoundsError;
  // Padding goes around every later scan: more than the clocks left could never be shifted.
  QV_STAPL_TRY(m_budget.AffordClocks(static_cast<uint64_t>(length)));
  std::vector<bool> bits(static_cast<size_t>(length), ones);
  if (lexer.TakeSymbol(",")) {
    Value data;
    QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &data));
    QV_STAPL_TRY(ExpressionEvaluator::ToBits(data, bits.size(), true, &bits));
  }
  QV_STAPL_TRY(ExpectEnd(lexer));
  *padding = std::move(bits);
  return kPlayerOk;
}

PlayerStatus Interpreter::Scan(Lexer& lexer, bool ir) {
  // IRSCAN/DRSCAN length, data [, CAPTURE array] [, COMPARE expected, mask, result];
  int32_t length = 0;
  QV_STAPL_TRY(Integer(lexer, &length));
  if (length < 1) return kPlayerBoundsError;
  if (!lexer.TakeSymbol(",")) return kPlayerIllegalInstruction;
  const size_t count = static_cast<size_t>(length);
  // Weighed before the data is built: a scan longer than the clocks left is refused whole.
  const std::vector<bool>& prePadding = ir ? m_preIr : m_preDr;
  const std::vector<bool>& postPadding = ir ? m_postIr : m_postDr;
  QV_STAPL_TRY(m_budget.AffordClocks(uint64_t{count} + prePadding.size() + postPadding.size()));
  Value data;
  QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &data));
  std::vector<bool> bits;
  QV_STAPL_TRY(ExpressionEvaluator::ToBits(data, count, true, &bits));

  std::optional<Target> capture;
  std::optional<Target> result;
  std::vector<bool> expected;
  std::vector<bool> mask;
  while (lexer.TakeSymbol(",")) {
    if (lexer.TakeName("CAPTURE") && !capture) {
      Target target;
      QV_STAPL_TRY(m_evaluator.ParseTarget(lexer, &target));
      const bool bitsTarget = (target.kind == Target::Kind::kRange || target.kind == Target::Kind::kWhole) &&
                              target.variable->type == Variable::Type::kBooleanArray;
      if (!bitsTarget) return kPlayerIllegalInstruction;
      if (target.count < count) return kPlayerBoundsError;
      capture = target;
    } else if (lexer.TakeName("COMPARE") && !result) {
      Value value;
      QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
      QV_STAPL_TRY(ExpressionEvaluator::ToBits(value, count, true, &expected));
      if (!lexer.TakeSymbol(",")) return kPlayerIllegalInstruction;
      QV_STAPL_TRY(m_evaluator.Evaluate(lexer, &value));
      QV_STAPL_TRY(ExpressionEvaluator::ToBits(value, count, true, &mask));
      if (!lexer.TakeSymbol(",")) return kPlayerIllegalInstruction;
      Target target;
      QV_STAPL_TRY(m_evaluator.ParseTarget(lexer, &target));
      if (target.kind != Target::Kind::kScalar && target.kind != Target::Kind::kElement) {
        return kPlayerIllegalInstruction;
      }
      result = target;
    } else {
      return kPlayerIllegalInstruction;
    }
  }
  QV_STAPL_TRY(ExpectEnd(lexer));

  // The padding for the other devices of the chain goes around the data: PRE first (it ends up in the devices
  // nearer TDO), POST last; what comes out of TDO while the data goes in is the target device's register.
  const std::vector<bool>& pre = ir ? m_preIr : m_preDr;
  const std::vector<bool>& post = ir ? m_postIr : m_postDr;
  std::vector<bool> tdi;
  tdi.reserve(pre.size() + count + post.size());
  tdi.insert(tdi.end(), pre.begin(), pre.end());
  tdi.insert(tdi.end(), bits.begin(), bits.end());
  tdi.insert(tdi.end(), post.begin(), post.end());
  const bool read = capture || result;
  std::vector<bool> tdo;
  QV_STAPL_TRY(m_port.Shift(ir ? TapState::kIrShift : TapState::kDrShift, tdi, pre.size(), read ? count : 0, &tdo,
                            ir ? m_irStop : m_drStop));
  if (capture) ExpressionEvaluator::WriteBits(*capture, tdo);
  if (result) {
    bool match = true;
    for (size_t i = 0; i < count && match; ++i) match = !mask[i] || tdo[i] == expected[i];
    QV_STAPL_TRY(ExpressionEvaluator::Assign(*result, Value::Boolean(match)));
  }
  return kPlayerOk;
}

}  // namespace qv::stapl
