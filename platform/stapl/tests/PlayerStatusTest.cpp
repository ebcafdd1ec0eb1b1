// The texts of the player's statuses and of the exit codes, which the reports quote.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/stapl/PlayerStatus.h"

namespace {

using namespace qv::stapl;

TEST(PlayerStatusTest, EachStatusHasItsText) {
  struct Case {
    int32_t status;
    std::string_view text;
  };
  const Case cases[] = {
      {kPlayerOutOfMemory, "out of memory"},
      {kPlayerStackOverflow, "stack overflow"},
      {kPlayerFileAccessError, "file access error"},
      {kPlayerUnexpectedEof, "unexpected end of file"},
      {kPlayerIllegalInstruction, "illegal instruction code"},
      {kPlayerIntegerOverflow, "integer overflow"},
      {kPlayerDivideByZero, "divide by zero"},
      {kPlayerCrcMismatch, "CRC mismatch"},
      {kPlayerInternalError, "internal error"},
      {kPlayerBoundsError, "bounds error"},
      {kPlayerVectorSignalNotFound, "vector signal name not found"},
      {kPlayerCancelled, "execution cancelled"},
      // Beyond the list the report gives the number.
      {kPlayerOk, ""},
      {13, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, PlayerStatusText(c.status)) << c.status;
}

TEST(PlayerStatusTest, EachExitCodeHasItsText) {
  struct Case {
    int32_t code;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "Success"},
      {1, "Illegal initialization values"},
      {2, "Unrecognized device"},
      {3, "Device revision is not supported"},
      {4, "Device programming failure"},
      {5, "Device is not blank"},
      {6, "Device verify failure"},
      {7, "SRAM configuration failure"},
      {8, "Unknown exit code"},
      {-1, "Unknown exit code"},
      {1000, "Unknown exit code"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, ExitCodeText(c.code)) << c.code;
}

}  // namespace
