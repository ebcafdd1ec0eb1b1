#pragma once
// The variables of a running STAPL program: Boolean and integer scalars and arrays, by name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stapl/PlayerStatus.h"

namespace qv::stapl {

/// The most memory a program's variables may take together; a declaration past it gives kPlayerOutOfMemory. Far
/// above what a configuration needs (a few megabits of bitstream), far below what would hurt the process.
constexpr size_t kMaxVariableBytes = size_t{64} << 20;

struct Variable {
  enum class Type : uint8_t { kInteger, kBoolean, kIntegerArray, kBooleanArray };

  bool IsArray() const { return type == Type::kIntegerArray || type == Type::kBooleanArray; }
  size_t Size() const { return type == Type::kIntegerArray ? integers.size() : booleans.size(); }

  Type type = Type::kInteger;
  int32_t integer = 0;
  bool boolean = false;
  std::vector<int32_t> integers;  // kIntegerArray
  std::vector<bool> booleans;     // kBooleanArray
};

/// Variables live from their declaration to the end of the run; declaring a name again replaces the variable.
/// Variables are reached by the canonical (upper-case) name. A Variable* stays valid until its name is declared
/// again.
class VariableStore {
 public:
  /// The variable, or null when the name is not declared.
  Variable* Find(std::string_view name);

  /// Declares `name` as a scalar of `type` with the value given.
  void DeclareScalar(const std::string& name, Variable::Type type, int32_t integer, bool boolean);

  /// Declares `name` as an array of `count` elements of `type`, all 0; *out is the new variable.
  /// kPlayerBoundsError for a count below 1, kPlayerOutOfMemory when the variables would pass kMaxVariableBytes.
  [[nodiscard]] PlayerStatus DeclareArray(const std::string& name, Variable::Type type, int64_t count,
                                          Variable** out);

 private:
  static size_t BytesOf(const Variable& variable);

  std::unordered_map<std::string, Variable> m_variables;
  size_t m_bytes = 0;  // what the arrays take, as BytesOf counts
};

}  // namespace qv::stapl
