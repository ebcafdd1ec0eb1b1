#pragma once
// A value while an expression is worked out: an integer, a Boolean, a row of bits (a Boolean array or a part of
// one, or an array literal), the real result of LOG2 and SQRT, or text for PRINT.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::stapl {

struct Value {
  enum class Type : uint8_t { kInteger, kBoolean, kBits, kReal, kText };

  static Value Integer(int32_t v) {
    Value value;
    value.integer = v;
    return value;
  }
  static Value Boolean(bool v) {
    Value value;
    value.type = Type::kBoolean;
    value.boolean = v;
    return value;
  }
  static Value Bits(std::vector<bool> v, bool literal) {
    Value value;
    value.type = Type::kBits;
    value.bits = std::move(v);
    value.literal = literal;
    return value;
  }

  Type type = Type::kInteger;
  int32_t integer = 0;
  bool boolean = false;
  double real = 0;
  std::vector<bool> bits;  // kBits: element 0 (the array's index 0, the first bit shifted) first
  bool literal = false;    // kBits written as #... or $...: widened with zeros where more bits are needed
  std::string text;        // kText
};

}  // namespace qv::stapl
