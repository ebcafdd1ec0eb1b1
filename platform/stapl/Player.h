#pragma once
// The STAPL (JEDEC JESD71) player: runs a program in the standard's text form against a host that reaches a JTAG
// port. The entry points a caller needs are here and in ProgramCrc.h (the CRC check) and ProgramNotes.h (the NOTE
// fields); Host.h is the interface the caller implements, PlayerStatus.h the statuses and texts.
//
// The language as this player has it:
// - Statements end with ';'; a name followed by ':' labels a statement; an apostrophe starts a comment that runs
//   to the end of the line. Keywords and names are not case-sensitive. The CRC statement ends the program.
// - NOTE "key" "text"; ACTION name ["description"] = procedure [OPTIONAL | RECOMMENDED], ...;
//   PROCEDURE name [USES data-or-procedure, ...]; ... ENDPROC; DATA name; declarations ... ENDDATA; CALL name;
//   Variables are global; a data block is declared when the first procedure that uses it is entered.
// - BOOLEAN and INTEGER scalars (= expression) and arrays (name[size]); integer arrays take a list of values,
//   element 0 first; Boolean arrays take #binary, $hex, BIN binary or HEX hex data, written most significant first
//   (the rightmost digit is element 0) and free to run over many lines, or an expression of bits. Compressed data
//   (@ACA, RLC) is not supported.
// - LET place = expression; places and operands: name, name[index], name[high..low], name[] (a whole array).
// - IF condition THEN statement; GOTO label; FOR name = from TO to [STEP step]; ... NEXT name; (checked first:
//   a loop whose range is empty skips to after its NEXT); PUSH expression; POP place; PRINT item, ...; (to the
//   host's message function); EXPORT "key", value; EXIT code; FREQUENCY [hz]; (accepted, nothing to change).
// - STATE state ...; WAIT [wait-state,] [n CYCLES,] [n USEC,] [end-state]; (IDLE and then the wait state by
//   default; cycles are clocked, then the delay asked of the host); IRSTOP state; DRSTOP state; (IDLE by
//   default); PREIR/POSTIR/PREDR/POSTDR length [, data]; IRSCAN/DRSCAN length, data [, CAPTURE array]
//   [, COMPARE expected, mask, result]; Scan data and captures are element 0 first on TDI and TDO.
// - The TAP is driven as TapPath says; the first move resets it, since its state is unknown when the player starts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stapl/Host.h"
#include "platform/stapl/PlayerStatus.h"
#include "platform/stapl/RunBudget.h"

namespace qv::stapl {

struct RunResult {
  PlayerStatus status = kPlayerOk;
  long address = 0;      // with a failing status: the line of the statement that failed (0: none to blame)
  int32_t exitCode = 0;  // with kPlayerOk: the program's exit code (ExitCodeText)
  RunUsage used;         // what the run used of its limits
};

class Player {
 public:
  /// The host is borrowed for the player's lifetime; each run is bounded by `limits`.
  explicit Player(Host& host, const PlayerLimits& limits = {}) : m_host(host), m_limits(limits) {}
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  /// Runs the program `image` (its text, which need not end in a NUL). `action`: the action to run, or empty for
  /// a program without ACTION statements, which runs from its first statement to an EXIT. `initList`: entries
  /// "NAME=integer" that set the first value of the scalar declared as NAME (DO_CONFIGURE=1 in a program that
  /// declares DO_CONFIGURE = 0) and select an action's OPTIONAL and RECOMMENDED procedures by their names (1 runs
  /// one, 0 leaves one out). Runs in the calling thread; the host's functions are called from it. Past a limit
  /// the run ends with kPlayerCancelled.
  [[nodiscard]] RunResult Execute(std::string_view image, std::string_view action,
                                  const std::vector<std::string>& initList);

 private:
  Host& m_host;
  const PlayerLimits m_limits;
};

}  // namespace qv::stapl
