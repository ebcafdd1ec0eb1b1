#pragma once
// Fields of packed records in assertions.

namespace qv::test {

/// A field by value: gtest's assertions take their operands by reference, which a packed field cannot bind to.
template <typename T>
T Val(T v) {
  return v;
}

}  // namespace qv::test
