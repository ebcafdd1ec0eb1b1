#pragma once
// Carries out a loaded STAPL program against a host: one interpreter per run, holding the run's variables, its
// stacks, the TAP state and the scan settings (IRSTOP, DRSTOP, PREIR, POSTIR, PREDR, POSTDR).

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/stapl/ExpressionEvaluator.h"
#include "platform/stapl/Host.h"
#include "platform/stapl/JtagPort.h"
#include "platform/stapl/Keyword.h"
#include "platform/stapl/Lexer.h"
#include "platform/stapl/PlayerStatus.h"
#include "platform/stapl/Program.h"
#include "platform/stapl/RunBudget.h"
#include "platform/stapl/TapState.h"
#include "platform/stapl/Value.h"
#include "platform/stapl/VariableStore.h"

namespace qv::stapl {

/// How deep CALL and FOR may nest, and how many values PUSH may stack; more is kPlayerStackOverflow.
constexpr size_t kMaxStackDepth = 1024;

class Interpreter {
 public:
  /// `initialValues`: the initialisation list by canonical name. A scalar declared under one of these names takes
  /// that value in place of the one the declaration gives; an OPTIONAL procedure of an action runs when its name is
  /// set to anything but 0, a RECOMMENDED one unless its name is set to 0.
  /// Statements, clocks and waits are counted against `budget` (borrowed for the run).
  Interpreter(Host& host, const Program& program, std::unordered_map<std::string, int32_t> initialValues,
              RunBudget& budget);
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  /// Runs a program without actions from its first statement to an EXIT.
  [[nodiscard]] PlayerStatus RunProgram();
  /// Runs the procedures of `action`, in order, that the initialisation list selects; ends with exit code 0 when
  /// all have returned, unless one of them exits first.
  [[nodiscard]] PlayerStatus RunAction(const Action& action);

  int32_t ExitCode() const { return m_exitCode; }
  /// The line of the statement that failed.
  int32_t ErrorLine() const { return m_errorLine; }

 private:
  struct Frame {
    enum class Kind : uint8_t { kCall, kAction, kFor };
    Kind kind = Kind::kCall;
    size_t resume = 0;     // kCall: the statement after the CALL; kFor: the first statement of the loop
    std::string variable;  // kFor: the loop variable's canonical name
    int32_t limit = 0;     // kFor
    int32_t step = 1;      // kFor
  };

  [[nodiscard]] PlayerStatus Run();
  [[nodiscard]] PlayerStatus ExecuteAt(size_t index);
  [[nodiscard]] PlayerStatus Execute(Keyword keyword, Lexer& lexer, size_t index, int depth);

  [[nodiscard]] PlayerStatus Declare(bool boolean, Lexer& lexer);
  [[nodiscard]] PlayerStatus FillBooleanArray(Lexer& lexer, Variable* array);
  [[nodiscard]] PlayerStatus Let(Lexer& lexer);
  [[nodiscard]] PlayerStatus If(Lexer& lexer, size_t index, int depth);
  [[nodiscard]] PlayerStatus Goto(Lexer& lexer);
  [[nodiscard]] PlayerStatus Call(Lexer& lexer);
  [[nodiscard]] PlayerStatus EnterProcedure(const Procedure& procedure, Frame::Kind kind);
  [[nodiscard]] PlayerStatus EndProcedure();
  [[nodiscard]] PlayerStatus For(Lexer& lexer, size_t index);
  [[nodiscard]] PlayerStatus Next(Lexer& lexer);
  [[nodiscard]] PlayerStatus Print(Lexer& lexer);
  [[nodiscard]] PlayerStatus Export(Lexer& lexer);
  [[nodiscard]] PlayerStatus Exit(Lexer& lexer);
  [[nodiscard]] PlayerStatus Push(Lexer& lexer);
  [[nodiscard]] PlayerStatus Pop(Lexer& lexer);
  [[nodiscard]] PlayerStatus Wait(Lexer& lexer);
  [[nodiscard]] PlayerStatus State(Lexer& lexer);
  [[nodiscard]] PlayerStatus Stop(Lexer& lexer, TapState* stop);
  [[nodiscard]] PlayerStatus Padding(Lexer& lexer, bool ones, std::vector<bool>* padding);
  [[nodiscard]] PlayerStatus Scan(Lexer& lexer, bool ir);

  [[nodiscard]] PlayerStatus Integer(Lexer& lexer, int32_t* out);

  Host& m_host;
  const Program& m_program;
  const std::unordered_map<std::string, int32_t> m_initialValues;
  RunBudget& m_budget;
  VariableStore m_variables;
  ExpressionEvaluator m_evaluator{m_variables};
  JtagPort m_port{m_host, m_budget};

  std::vector<Frame> m_frames;
  std::vector<Value> m_stack;                    // PUSH and POP
  std::unordered_set<std::string> m_dataRead;    // data blocks declared so far
  size_t m_pc = 0;                               // the next statement
  bool m_exited = false;
  bool m_returned = false;                       // the action's procedure has returned
  int32_t m_exitCode = 0;
  int32_t m_errorLine = 0;

  TapState m_irStop = TapState::kIdle;
  TapState m_drStop = TapState::kIdle;
  std::vector<bool> m_preIr, m_postIr, m_preDr, m_postDr;
};

}  // namespace qv::stapl
