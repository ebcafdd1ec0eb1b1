// The CRC of a program's text, and the check against its CRC statement: matched, mismatched, missing, malformed.

#include <gtest/gtest.h>

#include <string>

#include "platform/stapl/ProgramCrc.h"
#include "platform/stapl/tests/PlayerStatusPrinter.h"
#include "platform/stapl/tests/TestPrograms.h"

namespace {

using namespace qv::stapl;
using qv::stapl::test::WithCrc;

const std::string kBody =
    "NOTE \"DEVICE\" \"FPGA\";\n"
    "' a comment; with a semicolon and \"quotes\"\n"
    "PRINT \"CRC inside a string;\";\n"
    "EXIT 0;\n";

TEST(ProgramCrcTest, IsTheCcittCrcWorkedLsbFirstWithCarriageReturnsLeftOut) {
  EXPECT_EQ(0x906E, ProgramCrc("123456789"));  // the catalogue's check value of this CRC-16
  EXPECT_EQ(0x0000, ProgramCrc(""));
  EXPECT_EQ(ProgramCrc("A\nB\n"), ProgramCrc("A\r\nB\r\n"));
  EXPECT_NE(ProgramCrc("AB"), ProgramCrc("BA"));
}

TEST(ProgramCrcTest, MatchesTheTextBeforeTheCrcKeyword) {
  const std::string program = WithCrc(kBody);
  const CrcCheck check = CheckCrc(program);
  EXPECT_EQ(CrcOutcome::kMatched, check.outcome);
  EXPECT_EQ(ProgramCrc(kBody), check.expected);
  EXPECT_EQ(check.expected, check.actual);

  // What follows the CRC statement is not covered, and carriage returns never are.
  EXPECT_EQ(CrcOutcome::kMatched, CheckCrc(program + "' trailing text\n").outcome);
  std::string crlf;
  for (char c : program) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(CrcOutcome::kMatched, CheckCrc(crlf).outcome);
}

TEST(ProgramCrcTest, ReportsAMismatchWithBothValues) {
  std::string damaged = WithCrc(kBody);
  damaged[damaged.find("EXIT 0") + 5] = '1';
  const CrcCheck check = CheckCrc(damaged);
  EXPECT_EQ(CrcOutcome::kMismatch, check.outcome);
  EXPECT_EQ(ProgramCrc(kBody), check.expected);
  EXPECT_EQ(ProgramCrc(damaged.substr(0, damaged.rfind("CRC "))), check.actual);
  EXPECT_NE(check.expected, check.actual);
}

TEST(ProgramCrcTest, ReportsAMissingStatementWithTheCrcOfTheWholeText) {
  const std::string cases[] = {
      kBody,                                  // no CRC statement
      WithCrc(kBody).substr(0, kBody.size() + 6),  // cut short inside it
      "",
  };
  for (const std::string& text : cases) {
    const CrcCheck check = CheckCrc(text);
    EXPECT_EQ(CrcOutcome::kNotFound, check.outcome) << text;
    EXPECT_EQ(ProgramCrc(text), check.actual) << text;
  }
  // "CRC" in a string or a comment is no statement.
  EXPECT_EQ(CrcOutcome::kNotFound, CheckCrc("PRINT \"CRC 1234;\";\n' CRC 1234;\n").outcome);
}

TEST(ProgramCrcTest, AMalformedStatementIsAnError) {
  for (const char* statement : {"CRC;", "CRC 12345;", "CRC 12G4;", "CRC 12 34;"}) {
    const CrcCheck check = CheckCrc(kBody + statement);
    EXPECT_EQ(CrcOutcome::kError, check.outcome) << statement;
    EXPECT_EQ(kPlayerIllegalInstruction, check.error) << statement;
  }
  // Fewer than four digits, either case.
  EXPECT_EQ(0x00AB, CheckCrc(kBody + "crc ab;").expected);
}

}  // namespace
