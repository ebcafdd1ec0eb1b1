// Programs that would never end, each stopped at its limit: a GOTO to itself, a FOR to the largest integer, a wait
// and a scan of the largest integer. Each run ends with kPlayerCancelled at the statement that reached a limit,
// and has used, counted in statements, clocks and microseconds, no more than its limits; the host saw exactly the
// clocks and waits counted.

#include <gtest/gtest.h>

#include <string>

#include "platform/stapl/Player.h"
#include "platform/stapl/tests/PlayerStatusPrinter.h"
#include "platform/stapl/tests/ScanChain.h"
#include "platform/stapl/tests/TestPrograms.h"

namespace {

using namespace qv::stapl;
using qv::stapl::test::ScanChain;
using qv::stapl::test::WithCrc;

// Low limits, so that the cases show where each run stops.
constexpr PlayerLimits kLimits{1000, 5000, 2000};

TEST(PlayerLimitsTest, ProgramsThatNeverEndStopAtTheirLimit) {
  struct Case {
    const char* name;
    std::string program;
    int32_t address;
    RunUsage used;
  };
  const Case cases[] = {
      // The thousand statements allowed, the next one refused.
      {"a GOTO to itself", "L1: GOTO L1;\n", 1, {1000, 0, 0}},
      {"a FOR to the largest integer", "INTEGER i;\nFOR i = 1 TO 2147483647;\nNEXT i;\nEXIT 0;\n", 3,
       {1000, 0, 0}},
      // The TAP is reset and brought to Run-Test/Idle (6 clocks); the wait itself is refused whole, before the host
      // is asked to wait at all.
      {"a wait of the largest integer in microseconds", "WAIT 2147483647 USEC;\nEXIT 0;\n", 1, {1, 6, 0}},
      {"a wait of the largest integer in cycles", "WAIT 2147483647 CYCLES;\nEXIT 0;\n", 1, {1, 0, 0}},
      // A scan longer than the clocks left is refused before its data is built or its first bit clocked.
      {"a scan of the largest integer", "DRSCAN 2147483647, $0;\nEXIT 0;\n", 1, {1, 0, 0}},
      {"padding no scan could shift", "PREDR 2147483647;\nEXIT 0;\n", 1, {1, 0, 0}},
      // Waits that each fit, until their sum passes the limit: two of 1000 microseconds, the third refused.
      {"waits adding up", "L1: WAIT 1000 USEC;\nGOTO L1;\n", 1, {5, 6, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanChain chain;
    Player player(chain, kLimits);
    const RunResult result = player.Execute(WithCrc(c.program), "", {});
    EXPECT_EQ(kPlayerCancelled, result.status);
    EXPECT_EQ(c.address, result.address);
    EXPECT_LE(result.used.statements, kLimits.statements);
    EXPECT_LE(result.used.clocks, kLimits.clocks);
    EXPECT_LE(result.used.waitMicroseconds, kLimits.waitMicroseconds);
    if (c.used.statements != 0) {
      EXPECT_EQ(c.used.statements, result.used.statements);
      EXPECT_EQ(c.used.clocks, result.used.clocks);
      EXPECT_EQ(c.used.waitMicroseconds, result.used.waitMicroseconds);
    }
    // The host was given exactly what the run counted.
    EXPECT_EQ(result.used.clocks, chain.clocks.size());
    uint64_t waited = 0;
    for (const auto& delay : chain.delays) waited += delay.second;
    EXPECT_EQ(result.used.waitMicroseconds, waited);
  }
}

TEST(PlayerLimitsTest, ScansStopWhereTheClocksRunOut) {
  // The first scan of 1000 bits resets the TAP (5 clocks) and goes from there to Shift-DR (4), shifts, and goes
  // on to Run-Test/Idle (2); each later one goes from Run-Test/Idle to Shift-DR (3), shifts and returns (2). Four
  // fit into 5000 clocks, the fifth is refused whole.
  ScanChain chain;
  Player player(chain, kLimits);
  const RunResult result = player.Execute(WithCrc("L1: DRSCAN 1000, $0;\nGOTO L1;\n"), "", {});
  EXPECT_EQ(kPlayerCancelled, result.status);
  EXPECT_EQ(1, result.address);
  EXPECT_EQ(9u, result.used.statements);
  EXPECT_EQ(5u + 4 + 1000 + 2 + 3 * (3 + 1000 + 2), result.used.clocks);
  EXPECT_EQ(result.used.clocks, chain.clocks.size());
}

TEST(PlayerLimitsTest, AProgramWithinItsLimitsRunsToItsEnd) {
  // Exactly the limit: the declaration, the FOR, 997 NEXTs and the EXIT make the thousand statements.
  const std::string program = "INTEGER i;\nFOR i = 1 TO 997;\nNEXT i;\nEXIT 3;\n";
  ScanChain chain;
  Player player(chain, kLimits);
  const RunResult result = player.Execute(WithCrc(program), "", {});
  EXPECT_EQ(kPlayerOk, result.status);
  EXPECT_EQ(3, result.exitCode);
  EXPECT_EQ(1000u, result.used.statements);
}

}  // namespace
