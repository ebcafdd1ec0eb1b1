#pragma once
// Expressions of a STAPL program, parsed and worked out in one pass over a statement's tokens, and the places a
// value is stored (variables, array elements, ranges of Boolean arrays).
//
// Operators, loosest binding first: ||; &&; |; ^; &; == !=; < <= > >=; << >>; + -; * / %; unary - ! ~. Integers
// are 32-bit and every overflow is an error. A Boolean stands for 0 or 1 where an integer is wanted, an integer for
// "not zero" where a Boolean is wanted. Functions: INT (a Boolean, or a Boolean array of up to 32 bits, as an
// integer), BOOL, LOG2 and SQRT (real results), CEIL and FLOOR (of those, to integers), CHR$ (a character, for
// PRINT). Both sides of && and || are worked out.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/stapl/Lexer.h"
#include "platform/stapl/PlayerStatus.h"
#include "platform/stapl/Value.h"
#include "platform/stapl/VariableStore.h"

namespace qv::stapl {

/// How deep expressions (parentheses, unary operators) and IF ... THEN may nest; deeper is kPlayerStackOverflow.
constexpr int kMaxNesting = 64;

/// A place a value can be stored: a scalar, an array element, a range of a Boolean array, or a whole array.
struct Target {
  enum class Kind : uint8_t { kScalar, kElement, kRange, kWhole };
  Variable* variable = nullptr;
  Kind kind = Kind::kScalar;
  size_t index = 0;        // kElement: the element; kRange: the array index of the range's bit 0
  size_t count = 0;        // kRange, kWhole: the number of elements
  bool downward = false;   // kRange written low..high (a[0..7]): bit j of the range is element index - j
};

class ExpressionEvaluator {
 public:
  explicit ExpressionEvaluator(VariableStore& variables) : m_variables(variables) {}

  /// Parses an expression from the lexer's next token and works it out; stops before the first token that cannot
  /// continue it (',', ']', '..', THEN, the end). Statuses: kPlayerIllegalInstruction (syntax, names, types),
  /// kPlayerIntegerOverflow, kPlayerDivideByZero, kPlayerBoundsError, kPlayerStackOverflow.
  [[nodiscard]] PlayerStatus Evaluate(Lexer& lexer, Value* out);

  /// Parses a place: NAME, NAME[index], NAME[high..low], NAME[] (the whole array). A bare name of an array is the
  /// whole array.
  [[nodiscard]] PlayerStatus ParseTarget(Lexer& lexer, Target* out);

  /// Stores `value` at `target`, converting between integer and Boolean; a range or a whole Boolean array takes
  /// bits as ToBits does without `prefix`.
  [[nodiscard]] static PlayerStatus Assign(const Target& target, const Value& value);

  /// Writes `bits` over the first bits.size() elements of a range or a whole Boolean array, which must hold that
  /// many (a scan's capture).
  static void WriteBits(const Target& target, const std::vector<bool>& bits);

  /// The value at a target (a range or a whole Boolean array as bits).
  [[nodiscard]] static PlayerStatus Read(const Target& target, Value* out);

  [[nodiscard]] static PlayerStatus ToInteger(const Value& value, int32_t* out);
  /// As ToInteger, and a row of up to 32 bits as the integer it spells, element 0 the least significant bit (INT,
  /// and the value EXPORT hands on); a longer row is kPlayerBoundsError.
  [[nodiscard]] static PlayerStatus ToWord(const Value& value, int32_t* out);
  [[nodiscard]] static PlayerStatus ToBoolean(const Value& value, bool* out);

  /// `value` as exactly `count` bits. Bits of the right number pass as they are; a literal is widened with zeros,
  /// and narrowed when the bits it loses are zeros; with `prefix`, any longer row gives its first `count` bits (scan
  /// data and compare masks). Anything else is kPlayerBoundsError, and a value that is no row of bits
  /// kPlayerIllegalInstruction.
  [[nodiscard]] static PlayerStatus ToBits(const Value& value, size_t count, bool prefix, std::vector<bool>* out);

  /// Array data written most significant first, as in #0101 and $3FF: the rightmost digit holds element 0. The
  /// digits must be binary (hex) digits.
  static std::vector<bool> BitsFromBinary(std::string_view digits);
  static std::vector<bool> BitsFromHex(std::string_view digits);

 private:
  [[nodiscard]] PlayerStatus Binary(Lexer& lexer, int level, Value* out);
  [[nodiscard]] PlayerStatus Unary(Lexer& lexer, Value* out);
  [[nodiscard]] PlayerStatus Primary(Lexer& lexer, Value* out);
  [[nodiscard]] PlayerStatus Function(Lexer& lexer, const Token& name, Value* out);
  [[nodiscard]] PlayerStatus Nested(Lexer& lexer, Value* out);  // Evaluate one level deeper

  VariableStore& m_variables;
  int m_depth = 0;
};

}  // namespace qv::stapl
