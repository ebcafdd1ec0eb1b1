// The language as the player runs it: expressions, declarations, assignments, control flow, procedures and data,
// the stack, PRINT and EXPORT, the initialisation list, actions and exit codes. Programs report through EXPORT
// and PRINT to the scripted host.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/stapl/Player.h"
#include "platform/stapl/tests/PlayerStatusPrinter.h"
#include "platform/stapl/tests/ScanChain.h"
#include "platform/stapl/tests/TestPrograms.h"

namespace {

using namespace qv::stapl;
using qv::stapl::test::ScanChain;
using qv::stapl::test::WithCrc;
using Exports = std::vector<std::pair<std::string, int32_t>>;

struct Outcome {
  RunResult result;
  ScanChain chain;
};

Outcome RunProgram(const std::string& program, std::string_view action = {}, std::vector<std::string> init = {}) {
  Outcome outcome;
  Player player(outcome.chain);
  outcome.result = player.Execute(WithCrc(program), action, init);
  return outcome;
}

TEST(PlayerTest, ExpressionsFollowThePrecedenceAndTypesOfTheLanguage) {
  const std::string declarations =
      "BOOLEAN a[8] = $A5;\n"
      "INTEGER v[3] = 10, -20, 30;\n"
      "INTEGER n = 7;\n"
      "BOOLEAN t = 1;\n";
  struct Case {
    const char* expression;
    int32_t value;
  };
  const Case cases[] = {
      {"2 + 3 * 4", 14},
      {"(2 + 3) * 4", 20},
      {"10 - 4 - 3", 3},
      {"7 / 2", 3},
      {"-7 / 2", -3},
      {"-7 % 3", -1},
      {"2 * 3 % 4", 2},
      {"1 + 2 << 1", 6},
      {"-16 >> 2", -4},
      {"1 << 31", INT32_MIN},
      {"5 & 3", 1},
      {"5 | 3", 7},
      {"5 ^ 3", 6},
      {"1 | 2 ^ 3 & 4", 3},
      {"~0", -1},
      {"3 - -2", 5},
      {"2 + 3 == 5", 1},
      {"2 + 3 != 5", 0},
      {"1 < 2 && 2 < 1", 0},
      {"1 < 2 || 2 < 1", 1},
      {"1 == 1 == 1", 1},
      {"!(n > 6)", 0},
      {"n >= 7", 1},
      {"n <= 6", 0},
      {"t == 1", 1},
      {"t & (n == 7)", 1},
      {"2147483647", INT32_MAX},
      {"-2147483647 - 1", INT32_MIN},
      {"INT(#1011)", 11},
      {"INT($FF)", 255},
      {"INT($FFFFFFFF)", -1},
      {"INT(t)", 1},
      {"CEIL(LOG2(5))", 3},
      {"FLOOR(LOG2(5))", 2},
      {"CEIL(LOG2(8))", 3},
      {"FLOOR(SQRT(17))", 4},
      {"CEIL(SQRT(16))", 4},
      {"CEIL(SQRT(17))", 5},
      {"BOOL(5)", 1},
      {"BOOL(0)", 0},
      {"INT(a[])", 0xA5},
      {"INT(a)", 0xA5},
      {"INT(a[3..0])", 5},
      {"INT(a[7..4])", 10},
      {"INT(a[0..3])", 10},  // written low..high: the range runs the other way
      {"a[7]", 1},
      {"a[6]", 0},
      {"a[7..0] == $A5", 1},
      {"a[3..0] == #101", 1},  // rows of different lengths: the shorter widened with zeros
      {"a[] == $A4", 0},
      {"v[0] + v[1] + v[2]", 20},
      {"v[n - 6]", -20},
      {"N + Int(A[3..0])", 12},  // names and keywords in any case
      {"$FF", 255},              // a row of bits is exported as its integer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const Outcome outcome = RunProgram(declarations + "EXPORT \"r\", " + c.expression + ";\nEXIT 0;\n");
    ASSERT_EQ(kPlayerOk, outcome.result.status) << "line " << outcome.result.address;
    EXPECT_EQ((Exports{{"r", c.value}}), outcome.chain.exports);
  }
}

TEST(PlayerTest, StatementsDoWhatTheySay) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> init;
    int32_t exitCode;
    Exports exports;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"array data in every written form",
       "BOOLEAN b[12] = BIN 1010 0101 0011;\n"
       "BOOLEAN c[16] = HEX 12\n"
       "  34;\n"
       "BOOLEAN d[8] = #1100\n"
       "  0011;\n"
       "BOOLEAN e[10] = $3FF;\n"
       "BOOLEAN f[4] = d[7..4];\n"
       "BOOLEAN z[40];\n"
       "EXPORT \"b\", b[];\n"
       "EXPORT \"c\", c[];\n"
       "EXPORT \"d\", d[];\n"
       "EXPORT \"e\", e[];\n"
       "EXPORT \"f\", f[];\n"
       "EXPORT \"z\", z[31..0];\n"
       "EXIT 0;\n",
       {},
       0,
       {{"b", 0xA53}, {"c", 0x1234}, {"d", 0xC3}, {"e", 0x3FF}, {"f", 0xC}, {"z", 0}},
       {}},
      {"let on scalars, elements, ranges and whole arrays",
       "INTEGER i;\n"
       "BOOLEAN f;\n"
       "BOOLEAN a[8] = $A5;\n"
       "INTEGER v[2];\n"
       "LET i = 40 + 2;\n"
       "LET f = i == 42;\n"
       "LET v[1] = i * 2;\n"
       "LET a[3..0] = #1111;\n"
       "LET a[7] = 0;\n"
       "BOOLEAN copy[8];\n"
       "LET copy[] = a[];\n"
       "LET copy[0..1] = #01;\n"
       "EXPORT \"i\", i;\n"
       "EXPORT \"f\", f;\n"
       "EXPORT \"v\", v[1];\n"
       "EXPORT \"a\", a[];\n"
       "EXPORT \"copy\", copy[];\n"
       "EXIT 0;\n",
       {},
       0,
       {{"i", 42}, {"f", 1}, {"v", 84}, {"a", 0x2F}, {"copy", 0x2E}},
       {}},
      {"for loops up, down, empty and nested",
       "INTEGER i;\n"
       "INTEGER j;\n"
       "INTEGER sum = 0;\n"
       "FOR i = 1 TO 10;\n"
       "  LET sum = sum + i;\n"
       "NEXT i;\n"
       "EXPORT \"up\", sum;\n"
       "LET sum = 0;\n"
       "FOR i = 10 TO 1 STEP -2;\n"
       "  LET sum = sum + i;\n"
       "NEXT i;\n"
       "EXPORT \"down\", sum;\n"
       "LET sum = 0;\n"
       "FOR i = 5 TO 4;\n"
       "  LET sum = 99;\n"
       "NEXT i;\n"
       "EXPORT \"empty\", sum;\n"
       "LET sum = 0;\n"
       "FOR i = 1 TO 3;\n"
       "  FOR j = 1 TO 4;\n"
       "    LET sum = sum + 1;\n"
       "  NEXT j;\n"
       "NEXT i;\n"
       "EXPORT \"nested\", sum;\n"
       "EXPORT \"after\", i;\n"
       "FOR i = 2147483646 TO 2147483647;\n"
       "NEXT i;\n"
       "EXPORT \"top\", i;\n"
       "EXIT 0;\n",
       {},
       0,
       {{"up", 55}, {"down", 30}, {"empty", 0}, {"nested", 12}, {"after", 4}, {"top", INT32_MAX}},
       {}},
      {"goto, labels and if",
       "INTEGER n = 0;\n"
       "LOOP: LET n = n + 1;\n"
       "IF n < 5 THEN GOTO LOOP;\n"
       "IF n == 5 THEN IF n > 4 THEN EXPORT \"n\", n;\n"
       "IF n == 6 THEN EXPORT \"never\", 1;\n"
       "GOTO DONE;\n"
       "EXPORT \"skipped\", 1;\n"
       "DONE:\n"
       "  EXIT 3;\n",
       {},
       3,
       {{"n", 5}},
       {}},
      {"procedures, data blocks declared once, and calls",
       "DATA CONSTANTS;\n"
       "  INTEGER BASE = 100;\n"
       "  BOOLEAN MASK[4] = #1010;\n"
       "ENDDATA;\n"
       "PROCEDURE ADD_ONE USES CONSTANTS;\n"
       "  LET BASE = BASE + 1;\n"
       "ENDPROC;\n"
       "PROCEDURE TWICE USES ADD_ONE;\n"
       "  CALL ADD_ONE;\n"
       "  CALL ADD_ONE;\n"
       "ENDPROC;\n"
       "CALL TWICE;\n"
       "CALL ADD_ONE;\n"
       "EXPORT \"base\", BASE;\n"
       "EXPORT \"mask\", MASK[];\n"
       "EXIT 0;\n",
       {},
       0,
       {{"base", 103}, {"mask", 10}},
       {}},
      {"a procedure that exits ends the program",
       "PROCEDURE CHECK;\n"
       "  EXIT 6;\n"
       "ENDPROC;\n"
       "CALL CHECK;\n"
       "EXPORT \"after\", 1;\n"
       "EXIT 0;\n",
       {},
       6,
       {},
       {}},
      {"push and pop",
       "INTEGER x;\n"
       "INTEGER y;\n"
       "BOOLEAN f;\n"
       "PUSH 1;\n"
       "PUSH 2;\n"
       "PUSH 1 == 1;\n"
       "POP f;\n"
       "POP x;\n"
       "POP y;\n"
       "EXPORT \"f\", f;\n"
       "EXPORT \"x\", x;\n"
       "EXPORT \"y\", y;\n"
       "EXIT 0;\n",
       {},
       0,
       {{"f", 1}, {"x", 2}, {"y", 1}},
       {}},
      {"print",
       "INTEGER n = 42;\n"
       "BOOLEAN b = 1;\n"
       "PRINT \"n = \", n, \", b = \", b, CHR$(33);\n"
       "PRINT \"a ; and ' in a string\";\n"
       "PRINT;\n"
       "EXIT 0;\n",
       {},
       0,
       {},
       {"n = 42, b = 1!", "a ; and ' in a string", ""}},
      {"comments, case and frequency",
       "' a comment line; with a semicolon\n"
       "integer Count = 2;  ' a trailing comment\n"
       "Frequency 1000000;\n"
       "FREQUENCY;\n"
       "Let COUNT = count * 3;\n"
       "export \"count\", COUNT;\n"
       "exit 0;\n",
       {},
       0,
       {{"count", 6}},
       {}},
      {"an initialisation list sets a scalar's first value",
       "BOOLEAN DO_CONFIGURE = 0;\n"
       "INTEGER LEVEL = 3;\n"
       "INTEGER OTHER = 4;\n"
       "IF DO_CONFIGURE THEN EXPORT \"configure\", LEVEL;\n"
       "EXPORT \"other\", OTHER;\n"
       "EXIT 0;\n",
       {"DO_CONFIGURE=1", " level = -5 "},
       0,
       {{"configure", -5}, {"other", 4}},
       {}},
      {"without the list the program's own values hold",
       "BOOLEAN DO_CONFIGURE = 0;\n"
       "INTEGER LEVEL = 3;\n"
       "IF DO_CONFIGURE THEN EXPORT \"configure\", LEVEL;\n"
       "EXIT 2 + 3;\n",
       {},
       5,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunProgram(c.program, {}, c.init);
    ASSERT_EQ(kPlayerOk, outcome.result.status) << "line " << outcome.result.address;
    EXPECT_EQ(c.exitCode, outcome.result.exitCode);
    EXPECT_EQ(c.exports, outcome.chain.exports);
    EXPECT_EQ(c.messages, outcome.chain.messages);
    EXPECT_TRUE(outcome.chain.clocks.empty()) << "no statement here reaches the port";
  }
}

TEST(PlayerTest, ExitCodesZeroToSevenComeBackWithTheirTexts) {
  const char* const texts[] = {"Success",
                               "Illegal initialization values",
                               "Unrecognized device",
                               "Device revision is not supported",
                               "Device programming failure",
                               "Device is not blank",
                               "Device verify failure",
                               "SRAM configuration failure"};
  for (int32_t code = 0; code <= 7; ++code) {
    const Outcome outcome = RunProgram("INTEGER CODE = 0;\nEXIT CODE;\n", {}, {"CODE=" + std::to_string(code)});
    ASSERT_EQ(kPlayerOk, outcome.result.status);
    EXPECT_EQ(code, outcome.result.exitCode);
    EXPECT_EQ(texts[code], ExitCodeText(outcome.result.exitCode));
  }
}

TEST(PlayerTest, AnActionRunsTheProceduresTheInitialisationListSelects) {
  const std::string program =
      "NOTE \"STAPL_VERSION\" \"JESD71\";\n"
      "ACTION CONFIGURE \"Configure the FPGA\" = PR_INIT, DO_BLANK_CHECK OPTIONAL, DO_VERIFY RECOMMENDED, PR_DONE;\n"
      "ACTION READ_ID = PR_ID;\n"
      "DATA STATUS;\n"
      "  INTEGER RUNS = 7;\n"
      "ENDDATA;\n"
      "PROCEDURE PR_INIT USES STATUS;\n"
      "  EXPORT \"init\", RUNS;\n"
      "ENDPROC;\n"
      "PROCEDURE DO_BLANK_CHECK;\n"
      "  EXPORT \"blank check\", 1;\n"
      "ENDPROC;\n"
      "PROCEDURE DO_VERIFY;\n"
      "  EXPORT \"verify\", 1;\n"
      "ENDPROC;\n"
      "PROCEDURE PR_DONE;\n"
      "  EXPORT \"done\", 1;\n"
      "ENDPROC;\n"
      "PROCEDURE PR_ID;\n"
      "  EXIT 2;\n"
      "ENDPROC;\n";
  struct Case {
    const char* action;
    std::vector<std::string> init;
    int32_t exitCode;
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {"CONFIGURE", {}, 0, {"init", "verify", "done"}},
      {"CONFIGURE", {"DO_BLANK_CHECK=1"}, 0, {"init", "blank check", "verify", "done"}},
      {"CONFIGURE", {"DO_VERIFY=0"}, 0, {"init", "done"}},
      {"configure", {"DO_BLANK_CHECK=0", "DO_VERIFY=1"}, 0, {"init", "verify", "done"}},
      {"READ_ID", {}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const Outcome outcome = RunProgram(program, c.action, c.init);
    ASSERT_EQ(kPlayerOk, outcome.result.status) << "line " << outcome.result.address;
    EXPECT_EQ(c.exitCode, outcome.result.exitCode);
    std::vector<std::string> ran;
    for (const auto& [key, value] : outcome.chain.exports) ran.push_back(key);
    EXPECT_EQ(c.ran, ran);
  }
}

TEST(PlayerTest, TheCrcIsLeftToTheCrcCheck) {
  // A program whose CRC does not match still runs: the caller decides what a mismatch means.
  ScanChain chain;
  Player player(chain);
  const RunResult result = player.Execute("EXPORT \"ran\", 1;\nEXIT 4;\nCRC 0000;\n", {}, {});
  EXPECT_EQ(kPlayerOk, result.status);
  EXPECT_EQ(4, result.exitCode);
  EXPECT_EQ((Exports{{"ran", 1}}), chain.exports);
}

}  // namespace
