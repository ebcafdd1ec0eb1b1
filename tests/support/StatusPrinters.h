#pragma once
// Status codes by name in gtest's messages. A status table is an `enum ... : int32_t` (every one of ours is
// declared so); when a comparison such as EXPECT_EQ(kErrFifoNoFreeEvent, fifo.GetFreeEvent(&e)) fails, both
// sides are printed with their names: "-32409 (kErrFifoNoReadEvent)". The names come from StatusNames.h.
//
// Every test translation unit sees this header (qv_add_test includes it ahead of the source), so that each
// comparison of a status enum is printed the same way throughout a binary.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

#include "tests/support/StatusNames.h"

namespace qv::test {

template <typename T>
concept StatusEnum = std::is_enum_v<T> && std::is_same_v<std::underlying_type_t<T>, int32_t>;

/// gtest's printer for a status enum wherever it prints one value (parameters, matchers).
template <StatusEnum E>
void PrintTo(const E& value, std::ostream* os) {
  *os << DescribeStatus(static_cast<int32_t>(value));
}

}  // namespace qv::test

// gtest finds PrintTo by argument-dependent lookup in the enum's own namespace: the status tables live in the
// global namespace and in these.
using qv::test::PrintTo;
namespace qv::manager {
using qv::test::PrintTo;
}
namespace qv::plexora {
using qv::test::PrintTo;
}

// A failed comparison prints each operand through FormatForComparison<operand, other operand>, the hook gtest
// itself uses to print a C string compared with a std::string as text. The enum side is printed by name; so is
// a plain integer compared with a status enum, which is where the code a call returned shows up.
// tests/support/tests/TestSupportTest.cpp checks that the hook still takes effect.
namespace testing::internal {

template <qv::test::StatusEnum E, typename Other>
class FormatForComparison<E, Other> {
 public:
  static std::string Format(const E& value) { return qv::test::DescribeStatus(static_cast<int32_t>(value)); }
};

template <typename T, qv::test::StatusEnum E>
  requires std::is_integral_v<T>
class FormatForComparison<T, E> {
 public:
  static std::string Format(const T& value) { return qv::test::DescribeStatus(static_cast<int64_t>(value)); }
};

}  // namespace testing::internal
