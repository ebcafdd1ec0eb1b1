#pragma once
// What a run of the STAPL player ends with: the player's own status (did the program run to its end) and the exit
// code the program gives, each with the text that reports it.

#include <cstdint>
#include <string_view>

namespace qv::stapl {

/// How a run of the player ended. kPlayerOk: the program ran to an EXIT statement or to the end of its action, and
/// its exit code tells the outcome. Any other status stopped the program at one statement, whose address (its line,
/// counted from 1) the run reports beside the status; the address is 0 when no statement is to blame.
/// A long, as the player's callers print it ("%ld"); these are the player's own numbers, not the system's status
/// codes, so they stay out of the system's status tables.
enum PlayerStatus : long {
  kPlayerOk = 0,
  /// The program's variables would take more than kMaxVariableBytes (a giant array), or memory ran out.
  kPlayerOutOfMemory = 1,
  /// CALL and FOR nested deeper than kMaxStackDepth (endless recursion), PUSH past that depth, POP of an empty
  /// stack, or an expression or IF ... THEN nested deeper than kMaxNesting.
  kPlayerStackOverflow = 2,
  /// Never given: the player runs a program image in memory and reads no file.
  kPlayerFileAccessError = 3,
  /// The program is cut short: a statement without its ';' (or with a string left open), a PROCEDURE without
  /// ENDPROC, DATA without ENDDATA, a FOR to be skipped that has no NEXT, or execution running past the last
  /// statement (onto the CRC statement or the end of the text) without an EXIT.
  kPlayerUnexpectedEof = 4,
  /// A statement the player does not know, or one it cannot carry out as written: a syntax error, an undeclared or
  /// misused name, a value of the wrong type, a GOTO to a missing label, a CALL of a missing procedure, a NEXT
  /// that closes no FOR, FOR with STEP 0, and the parts of the language this player leaves out (compressed array
  /// data in the ACA and RLC forms; VECTOR and VMAP).
  kPlayerIllegalInstruction = 5,
  /// An integer result outside 32 bits: + - * or unary - overflowing, a literal above 2147483647, a shift by a
  /// negative count or one above 31, LOG2 of a value below 1, SQRT of a negative value.
  kPlayerIntegerOverflow = 6,
  /// / or % by zero.
  kPlayerDivideByZero = 7,
  /// Never given by a run: CheckCrc reports a mismatch, and its caller decides what that means.
  kPlayerCrcMismatch = 8,
  /// The player cannot run the program as asked: an initialisation-list entry not of the form NAME=integer, an
  /// action the program does not declare, or no action named for a program that declares actions.
  kPlayerInternalError = 9,
  /// An index or a range outside its array; a size, length or count below what the statement needs (an array of
  /// no elements, a scan of no bits, negative wait cycles); data that does not fit its array or scan; CHR$ of a
  /// value outside 0..255.
  kPlayerBoundsError = 10,
  /// Never given: the player has no vector statements (VECTOR and VMAP are illegal instructions).
  kPlayerVectorSignalNotFound = 11,
  /// A host function (JTAG I/O or delay) failed, or the run reached one of its limits (RunBudget.h: statements,
  /// clocks, total wait); the program stopped at the statement that called the host or reached the limit.
  kPlayerCancelled = 12,
};

/// The text of status 1 to 12, "out of memory" to "execution cancelled"; empty for any other value, which a report
/// shows by its number.
std::string_view PlayerStatusText(long status);

/// The text of the exit code a program gives with EXIT: 0 "Success" to 7 "SRAM configuration failure", the meanings
/// programs and players agree on; "Unknown exit code" for any other value.
std::string_view ExitCodeText(int32_t exitCode);

}  // namespace qv::stapl
