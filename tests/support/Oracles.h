#pragma once
// The outside tools that check what we write (ffmpeg, ffprobe, psreport, tsreport, dvdauthor, mediainfo, crcmod).
// On a developer's machine a test whose tool is missing is skipped; where the environment sets
// QV_REQUIRE_ORACLES=1 (scripts/test, and so CI) it fails instead, so that no check goes missing unnoticed.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::test {

/// True when QV_REQUIRE_ORACLES is set to 1.
bool OraclesRequired();

/// The tools of `tools` that cannot be run here, separated by spaces; empty when all can. A tool is a program
/// on the PATH, or "crcmod" for the Python module that /usr/bin/python3 must import.
std::string MissingOracles(std::initializer_list<std::string_view> tools);

/// For a check inside a test that goes on without it: true when `tool` can be run. When it cannot, the test fails
/// where oracles are required, and otherwise records that the check was left out.
bool HaveOracle(std::string_view tool);

}  // namespace qv::test

/// In a test body or SetUp: skips the test when one of the tools is missing, or fails it where oracles are
/// required.
#define QV_REQUIRE_ORACLES(...)                                                                    \
  do {                                                                                             \
    if (const std::string qvMissing = ::qv::test::MissingOracles({__VA_ARGS__}); !qvMissing.empty()) { \
      if (::qv::test::OraclesRequired()) GTEST_FAIL() << "missing (QV_REQUIRE_ORACLES=1): " << qvMissing; \
      GTEST_SKIP() << "missing: " << qvMissing;                                                    \
    }                                                                                              \
  } while (0)
