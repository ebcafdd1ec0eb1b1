// Programs the player must refuse, each with its status and the line it blames: cut short, unknown or malformed
// statements, bounds, overflow, division by zero, runaway stacks, giant arrays, and callers asking for what the
// program lacks. Then damaged copies of a good program, which must all end with a status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/stapl/Player.h"
#include "platform/stapl/tests/PlayerStatusPrinter.h"
#include "platform/stapl/tests/ScanChain.h"
#include "platform/stapl/tests/TestPrograms.h"

namespace {

using namespace qv::stapl;
using qv::stapl::test::ScanChain;
using qv::stapl::test::WithCrc;

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

struct Case {
  const char* name;
  std::string program;
  PlayerStatus status;
  int32_t address;
  bool crc = true;  // false: the text is given as it stands, without a CRC statement
  std::vector<std::string> init = {};
  const char* action = "";
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  ScanChain chain;
  Player player(chain);
  const RunResult result = player.Execute(c.crc ? WithCrc(c.program) : c.program, c.action, c.init);
  EXPECT_EQ(c.status, result.status);
  EXPECT_EQ(c.address, result.address);
  EXPECT_EQ(0, result.exitCode);
}

TEST(PlayerFaultTest, AProgramCutShortOrLeftOpen) {
  const Case cases[] = {
      {"a statement cut short", "EXPORT \"before\", 1;\nINTEGER n = 1;\nEXIT 0", kPlayerUnexpectedEof, 3, false},
      {"a string left open", "INTEGER n = 1;\nPRINT \"open;\nEXIT 0;\n", kPlayerUnexpectedEof, 2, false},
      {"running onto the CRC statement", "INTEGER n = 1;\nLET n = 2;\n", kPlayerUnexpectedEof, 3},
      {"running off the end of the text", "INTEGER n = 1;\nLET n = 2;\n", kPlayerUnexpectedEof, 3, false},
      {"a procedure without ENDPROC", "PROCEDURE P;\n  EXIT 0;\n", kPlayerUnexpectedEof, 1},
      {"data without ENDDATA", "EXIT 0;\nDATA D;\n  INTEGER x;\n", kPlayerUnexpectedEof, 2},
      {"a FOR to be skipped without its NEXT", "INTEGER i;\nFOR i = 2 TO 1;\nEXIT 0;\n", kPlayerUnexpectedEof, 2},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PlayerFaultTest, StatementsThePlayerCannotCarryOut) {
  const Case cases[] = {
      {"an unknown statement", "EXPORT \"before\", 1;\nFROBNICATE 1;\nEXIT 0;\n", kPlayerIllegalInstruction, 2},
      {"a vector statement", "VECTOR 1, #1;\n", kPlayerIllegalInstruction, 1},
      {"text that starts no statement", "EXIT 0;\n123;\n", kPlayerIllegalInstruction, 2},
      {"a GOTO to a missing label", "INTEGER n;\nGOTO NOWHERE;\nEXIT 0;\n", kPlayerIllegalInstruction, 2},
      {"a CALL of a missing procedure", "CALL NOWHERE;\nEXIT 0;\n", kPlayerIllegalInstruction, 1},
      {"an undeclared variable", "LET x = 1;\n", kPlayerIllegalInstruction, 1},
      {"bits where an integer belongs", "INTEGER i;\nLET i = $FF;\n", kPlayerIllegalInstruction, 2},
      {"an integer where bits belong", "BOOLEAN a[8];\nLET a[] = 3;\n", kPlayerIllegalInstruction, 2},
      {"a NEXT that closes no FOR", "INTEGER i;\nNEXT i;\n", kPlayerIllegalInstruction, 2},
      {"FOR with STEP 0", "INTEGER i;\nFOR i = 1 TO 2 STEP 0;\nNEXT i;\n", kPlayerIllegalInstruction, 2},
      {"ENDPROC reached outside a call", "GOTO INSIDE;\nPROCEDURE P;\nINSIDE: ENDPROC;\n", kPlayerIllegalInstruction,
       3},
      {"a label given twice", "A: EXIT 0;\nA: EXIT 1;\n", kPlayerIllegalInstruction, 2},
      {"a block inside a block", "PROCEDURE P;\nDATA D;\nENDDATA;\nENDPROC;\n", kPlayerIllegalInstruction, 2},
      {"a statement in a data block", "DATA D;\nEXIT 0;\nENDDATA;\n", kPlayerIllegalInstruction, 2},
      {"compressed array data", "BOOLEAN a[8] = @A1B2;\n", kPlayerIllegalInstruction, 1},
      {"run-length array data", "BOOLEAN a[8] = RLC 8 1;\n", kPlayerIllegalInstruction, 1},
      {"hex data with a stray character", "BOOLEAN a[8] = $A\n  G;\n", kPlayerIllegalInstruction, 1},
      {"a parenthesis left open", "INTEGER i = (1 + 2;\n", kPlayerIllegalInstruction, 1},
      {"an operator without its operand", "INTEGER i = 1 +;\n", kPlayerIllegalInstruction, 1},
      {"IF without THEN", "IF 1 EXIT 0;\n", kPlayerIllegalInstruction, 1},
      {"a block statement after THEN", "INTEGER i;\nIF 1 THEN FOR i = 1 TO 2;\nNEXT i;\n", kPlayerIllegalInstruction,
       2},
      {"WAIT in a state no TAP rests in", "WAIT DRSHIFT, 1 CYCLES;\n", kPlayerIllegalInstruction, 1},
      {"IRSTOP in a state no TAP rests in", "IRSTOP IRSHIFT;\n", kPlayerIllegalInstruction, 1},
      {"STATE of no state", "STATE NOWHERE;\n", kPlayerIllegalInstruction, 1},
      {"an action naming a missing procedure", "ACTION A = P;\n", kPlayerIllegalInstruction, 1},
      {"USES naming what the program lacks", "PROCEDURE P USES D;\nENDPROC;\n", kPlayerIllegalInstruction, 1},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PlayerFaultTest, IndexesSizesAndDataOutOfBounds) {
  const Case cases[] = {
      {"an index past the end", "INTEGER v[4];\nLET v[4] = 1;\n", kPlayerBoundsError, 2},
      {"a negative index", "BOOLEAN a[4];\nLET a[-1] = 1;\n", kPlayerBoundsError, 2},
      {"a range past the end", "BOOLEAN a[8];\nEXPORT \"x\", a[8..0];\n", kPlayerBoundsError, 2},
      {"array data longer than its array", "BOOLEAN a[4] = #10000;\n", kPlayerBoundsError, 1},
      {"integer data longer than its array", "INTEGER v[2] = 1, 2, 3;\n", kPlayerBoundsError, 1},
      {"a range given a range of another size", "BOOLEAN a[8];\nBOOLEAN b[4];\nLET a[7..0] = b[];\n",
       kPlayerBoundsError, 3},
      {"a capture array shorter than the scan", "BOOLEAN c[4];\nDRSCAN 8, $00, CAPTURE c[];\n", kPlayerBoundsError, 2},
      {"scan data shorter than the scan", "BOOLEAN d[4];\nDRSCAN 8, d[];\n", kPlayerBoundsError, 2},
      {"a scan of no bits", "DRSCAN 0, $0;\n", kPlayerBoundsError, 1},
      {"negative padding", "PREDR -1;\n", kPlayerBoundsError, 1},
      {"negative wait cycles", "WAIT -1 CYCLES;\n", kPlayerBoundsError, 1},
      {"an array of no elements", "BOOLEAN a[0];\n", kPlayerBoundsError, 1},
      {"more than 32 bits as an integer", "BOOLEAN a[33];\nEXPORT \"a\", a[];\n", kPlayerBoundsError, 2},
      {"CHR$ beyond a byte", "PRINT CHR$(256);\n", kPlayerBoundsError, 1},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PlayerFaultTest, ArithmeticThatOverflowsOrDividesByZero) {
  const Case cases[] = {
      {"divide by zero", "INTEGER z = 0;\nINTEGER q = 10 / z;\n", kPlayerDivideByZero, 2},
      {"remainder by zero", "INTEGER r = 10 % 0;\n", kPlayerDivideByZero, 1},
      {"a sum past the top", "INTEGER x = 2147483647 + 1;\n", kPlayerIntegerOverflow, 1},
      {"a difference past the bottom", "INTEGER x = -2147483647 - 2;\n", kPlayerIntegerOverflow, 1},
      {"a product past the top", "INTEGER x = 65536 * 65536;\n", kPlayerIntegerOverflow, 1},
      {"a literal past the top", "INTEGER x = 2147483648;\n", kPlayerIntegerOverflow, 1},
      {"negating the bottom", "INTEGER x = -(-2147483647 - 1);\n", kPlayerIntegerOverflow, 1},
      {"dividing the bottom by -1", "INTEGER x = (-2147483647 - 1) / -1;\n", kPlayerIntegerOverflow, 1},
      {"a shift by 32", "INTEGER x = 1 << 32;\n", kPlayerIntegerOverflow, 1},
      {"a negative shift", "INTEGER x = 1 >> -1;\n", kPlayerIntegerOverflow, 1},
      {"LOG2 of 0", "INTEGER x = CEIL(LOG2(0));\n", kPlayerIntegerOverflow, 1},
      {"SQRT of a negative value", "INTEGER x = FLOOR(SQRT(-1));\n", kPlayerIntegerOverflow, 1},
  };
  for (const Case& c : cases) Check(c);
}

TEST(PlayerFaultTest, StacksAndMemoryThatRunOut) {
  const Case cases[] = {
      {"endless recursion", "PROCEDURE P;\nCALL P;\nENDPROC;\nCALL P;\n", kPlayerStackOverflow, 2},
      {"PUSH past the stack", "INTEGER i;\nFOR i = 1 TO 2000;\nPUSH i;\nNEXT i;\n", kPlayerStackOverflow, 3},
      {"POP of an empty stack", "INTEGER i;\nPOP i;\n", kPlayerStackOverflow, 2},
      {"parentheses nested too deep", "INTEGER x = " + Repeat("(", 100) + "1" + Repeat(")", 100) + ";\n",
       kPlayerStackOverflow, 1},
      {"unary operators nested too deep", "INTEGER x = " + Repeat("-", 100) + "1;\n", kPlayerStackOverflow, 1},
      {"IF nested too deep", "INTEGER x = 1;\n" + Repeat("IF x THEN ", 100) + "EXIT 0;\n", kPlayerStackOverflow, 2},
      {"a giant Boolean array", "BOOLEAN a[2147483647];\n", kPlayerOutOfMemory, 1},
      {"a giant integer array", "INTEGER v[20000000];\n", kPlayerOutOfMemory, 1},
      {"arrays that pass the limit together", "BOOLEAN a[300000000];\nBOOLEAN b[300000000];\n", kPlayerOutOfMemory,
       2},
  };
  for (const Case& c : cases) Check(c);

  // Declaring a name again replaces its array rather than adding to what the variables take.
  ScanChain chain;
  Player player(chain);
  const RunResult again = player.Execute(
      WithCrc("BOOLEAN a[300000000];\nBOOLEAN a[300000000];\nBOOLEAN a[300000000];\nEXIT 0;\n"), {}, {});
  EXPECT_EQ(kPlayerOk, again.status);
}

TEST(PlayerFaultTest, ACallerAskingForWhatTheProgramLacks) {
  const std::string actions = "NOTE \"A\" \"B\";\nACTION CONFIGURE = P;\nPROCEDURE P;\nENDPROC;\n";
  const Case cases[] = {
      {"an unknown action", actions, kPlayerInternalError, 0, true, {}, "ERASE"},
      {"no action for a program with actions", actions, kPlayerInternalError, 2},
      {"an action for a program without", "EXIT 0;\n", kPlayerInternalError, 0, true, {}, "CONFIGURE"},
      {"an entry without a value", "EXIT 0;\n", kPlayerInternalError, 0, true, {"DO_CONFIGURE"}},
      {"an entry without a name", "EXIT 0;\n", kPlayerInternalError, 0, true, {"=1"}},
      {"an entry that is no integer", "EXIT 0;\n", kPlayerInternalError, 0, true, {"DO_CONFIGURE=one"}},
      {"an entry past 32 bits", "EXIT 0;\n", kPlayerInternalError, 0, true, {"DO_CONFIGURE=2147483648"}},
  };
  for (const Case& c : cases) Check(c);
}

// A good program, loop-free but for a short FOR, that reaches the port.
const char kGood[] =
    "NOTE \"DEVICE\" \"QV-FPGA\";\n"
    "BOOLEAN DO_CONFIGURE = 0;\n"
    "BOOLEAN BITS[16] = $A5C3;\n"
    "BOOLEAN ID[32];\n"
    "INTEGER I;\n"
    "INTEGER SUM = 0;\n"
    "DATA D;\n"
    "  INTEGER K = 3;\n"
    "ENDDATA;\n"
    "PROCEDURE P USES D;\n"
    "  LET SUM = SUM + K * (2 - 1);\n"
    "ENDPROC;\n"
    "IF !DO_CONFIGURE THEN EXIT 1;\n"
    "FOR I = 0 TO 3;\n"
    "  CALL P;\n"
    "NEXT I;\n"
    "IRSCAN 4, #0010;\n"
    "DRSCAN 32, $0, CAPTURE ID[31..0];\n"
    "DRSCAN 16, BITS[15..0], COMPARE $0000, $FFFF, DO_CONFIGURE;\n"
    "WAIT IDLE, 10 CYCLES, 5 USEC;\n"
    "PRINT \"sum \", SUM, CHR$(33);\n"
    "EXPORT \"id\", ID[];\n"
    "EXIT 0;\n";

RunResult RunDamaged(const std::string& text) {
  ScanChain chain;
  chain.failJtagAt = 100000;  // a safety net: no damaged copy of this program should clock that much
  Player player(chain);
  return player.Execute(text, {}, {"DO_CONFIGURE=1"});
}

TEST(PlayerFaultTest, DamagedProgramsEndWithAStatus) {
  const std::string good = WithCrc(kGood);
  const RunResult intact = RunDamaged(good);
  ASSERT_EQ(kPlayerOk, intact.status) << "line " << intact.address;
  ASSERT_EQ(0, intact.exitCode);

  // Cut short anywhere: only a copy that keeps the final EXIT may succeed.
  const size_t exitEnd = good.find("EXIT 0;") + 7;
  for (size_t length = 0; length < good.size(); ++length) {
    const RunResult result = RunDamaged(good.substr(0, length));
    ASSERT_GE(result.status, kPlayerOk) << length;
    ASSERT_LE(result.status, kPlayerCancelled) << length;
    if (length < exitEnd) {
      EXPECT_NE(kPlayerOk, result.status) << "cut at " << length;
    }
  }

  // One character changed anywhere, to characters that matter to the language.
  const std::string replacements = std::string(";\"'[]()$#@X9- \n") + '\0';
  for (size_t at = 0; at < good.size(); ++at) {
    for (char c : replacements) {
      std::string damaged = good;
      damaged[at] = c;
      const RunResult result = RunDamaged(damaged);
      ASSERT_GE(result.status, kPlayerOk) << at << " " << int{c};
      ASSERT_LE(result.status, kPlayerCancelled) << at << " " << int{c};
    }
  }
}

}  // namespace
