#include "platform/stapl/ExpressionEvaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "platform/stapl/Names.h"
#include "platform/stapl/StatusTry.h"

namespace qv::stapl {

namespace {

// The binary operators by level, loosest binding first; Binary() climbs them.
constexpr int kLevels = 10;
constexpr std::array<std::array<std::string_view, 4>, kLevels> kOperators = {{
    {"||"},
    {"&&"},
    {"|"},
    {"^"},
    {"&"},
    {"==", "!="},
    {"<", "<=", ">", ">="},
    {"<<", ">>"},
    {"+", "-"},
    {"*", "/", "%"},
}};

bool IsOperatorOf(const Token& token, int level) {
  if (token.kind != Token::Kind::kSymbol) return false;
  for (std::string_view op : kOperators[static_cast<size_t>(level)]) {
    if (!op.empty() && op == token.text) return true;
  }
  return false;
}

PlayerStatus Narrow(int64_t wide, Value* out) {
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
    return kPlayerIntegerOverflow;
  }
  *out = Value::Integer(static_cast<int32_t>(wide));
  return kPlayerOk;
}

Value Real(double r) {
  Value value;
  value.type = Value::Type::kReal;
  value.real = r;
  return value;
}

bool BitOf(const std::vector<bool>& bits, size_t i) { return i < bits.size() && bits[i]; }

PlayerStatus Apply(std::string_view op, const Value& a, const Value& b, Value* out) {
  if (op == "||" || op == "&&") {
    bool x = false;
    bool y = false;
    QV_STAPL_TRY(ExpressionEvaluator::ToBoolean(a, &x));
    QV_STAPL_TRY(ExpressionEvaluator::ToBoolean(b, &y));
    *out = Value::Boolean(op == "||" ? (x || y) : (x && y));
    return kPlayerOk;
  }
  if (op == "==" || op == "!=") {
    bool equal = true;
    if (a.type == Value::Type::kBits || b.type == Value::Type::kBits) {
      if (a.type != b.type) return kPlayerIllegalInstruction;
      // Rows of different lengths compare as if the shorter were widened with zeros.
      const size_t n = std::max(a.bits.size(), b.bits.size());
      for (size_t i = 0; i < n && equal; ++i) equal = BitOf(a.bits, i) == BitOf(b.bits, i);
    } else if (a.type == Value::Type::kBoolean && b.type == Value::Type::kBoolean) {
      equal = a.boolean == b.boolean;
    } else {
      int32_t x = 0;
      int32_t y = 0;
      QV_STAPL_TRY(ExpressionEvaluator::ToInteger(a, &x));
      QV_STAPL_TRY(ExpressionEvaluator::ToInteger(b, &y));
      equal = x == y;
    }
    *out = Value::Boolean(op == "==" ? equal : !equal);
    return kPlayerOk;
  }
  if ((op == "|" || op == "^" || op == "&") && a.type == Value::Type::kBoolean && b.type == Value::Type::kBoolean) {
    *out = Value::Boolean(op == "|" ? (a.boolean || b.boolean)
                                    : op == "^" ? (a.boolean != b.boolean) : (a.boolean && b.boolean));
    return kPlayerOk;
  }

  int32_t x = 0;
  int32_t y = 0;
  QV_STAPL_TRY(ExpressionEvaluator::ToInteger(a, &x));
  QV_STAPL_TRY(ExpressionEvaluator::ToInteger(b, &y));
  const int64_t wx = x;
  const int64_t wy = y;
  if (op == "<") *out = Value::Boolean(x < y);
  else if (op == "<=") *out = Value::Boolean(x <= y);
  else if (op == ">") *out = Value::Boolean(x > y);
  else if (op == ">=") *out = Value::Boolean(x >= y);
  else if (op == "|") *out = Value::Integer(x | y);
  else if (op == "^") *out = Value::Integer(x ^ y);
  else if (op == "&") *out = Value::Integer(x & y);
  else if (op == "<<" || op == ">>") {
    if (y < 0 || y > 31) return kPlayerIntegerOverflow;
    // Shifts work on the 32 bits as they stand: bits shifted out of the top are lost, >> keeps the sign.
    *out = Value::Integer(op == "<<" ? static_cast<int32_t>(static_cast<uint32_t>(x) << y) : (x >> y));
  } else if (op == "+") return Narrow(wx + wy, out);
  else if (op == "-") return Narrow(wx - wy, out);
  else if (op == "*") return Narrow(wx * wy, out);
  else if (op == "/" || op == "%") {
    if (y == 0) return kPlayerDivideByZero;
    return Narrow(op == "/" ? wx / wy : wx % wy, out);
  } else {
    return kPlayerIllegalInstruction;
  }
  return kPlayerOk;
}

}  // namespace

PlayerStatus ExpressionEvaluator::ToInteger(const Value& value, int32_t* out) {
  switch (value.type) {
    case Value::Type::kInteger:
      *out = value.integer;
      return kPlayerOk;
    case Value::Type::kBoolean:
      *out = value.boolean ? 1 : 0;
      return kPlayerOk;
    case Value::Type::kReal: {
      const double whole = std::trunc(value.real);
      if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max())) {
        return kPlayerIntegerOverflow;
      }
      *out = static_cast<int32_t>(whole);
      return kPlayerOk;
    }
    case Value::Type::kBits:
    case Value::Type::kText:
      break;
  }
  return kPlayerIllegalInstruction;
}

PlayerStatus ExpressionEvaluator::ToWord(const Value& value, int32_t* out) {
  if (value.type != Value::Type::kBits) return ToInteger(value, out);
  if (value.bits.size() > 32) return kPlayerBoundsError;
  uint32_t word = 0;
  for (size_t i = 0; i < value.bits.size(); ++i) word |= static_cast<uint32_t>(value.bits[i]) << i;
  *out = static_cast<int32_t>(word);
  return kPlayerOk;
}

PlayerStatus ExpressionEvaluator::ToBoolean(const Value& value, bool* out) {
  switch (value.type) {
    case Value::Type::kBoolean:
      *out = value.boolean;
      return kPlayerOk;
    case Value::Type::kInteger:
      *out = value.integer != 0;
      return kPlayerOk;
    case Value::Type::kReal:
      *out = value.real != 0;
      return kPlayerOk;
    case Value::Type::kBits:
    case Value::Type::kText:
      break;
  }
  return kPlayerIllegalInstruction;
}

PlayerStatus ExpressionEvaluator::ToBits(const Value& value, size_t count, bool prefix, std::vector<bool>* out) {
  if (value.type != Value::Type::kBits) return kPlayerIllegalInstruction;
  const std::vector<bool>& bits = value.bits;
  if (bits.size() < count) {
    if (!value.literal) return kPlayerBoundsError;
    *out = bits;
    out->resize(count, false);
    return kPlayerOk;
  }
  if (bits.size() > count && !prefix) {
    if (!value.literal) return kPlayerBoundsError;
    for (size_t i = count; i < bits.size(); ++i) {
      if (bits[i]) return kPlayerBoundsError;
    }
  }
  out->assign(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(count));
  return kPlayerOk;
}

PlayerStatus ExpressionEvaluator::Read(const Target& target, Value* out) {
  const Variable& v = *target.variable;
  switch (target.kind) {
    case Target::Kind::kScalar:
      *out = v.type == Variable::Type::kInteger ? Value::Integer(v.integer) : Value::Boolean(v.boolean);
      return kPlayerOk;
    case Target::Kind::kElement:
      *out = v.type == Variable::Type::kIntegerArray ? Value::Integer(v.integers[target.index])
                                                      : Value::Boolean(v.booleans[target.index]);
      return kPlayerOk;
    case Target::Kind::kRange: {
      std::vector<bool> bits(target.count);
      for (size_t j = 0; j < target.count; ++j) {
        bits[j] = v.booleans[target.downward ? target.index - j : target.index + j];
      }
      *out = Value::Bits(std::move(bits), false);
      return kPlayerOk;
    }
    case Target::Kind::kWhole:
      if (v.type != Variable::Type::kBooleanArray) return kPlayerIllegalInstruction;
      *out = Value::Bits(v.booleans, false);
      return kPlayerOk;
  }
  return kPlayerIllegalInstruction;
}

PlayerStatus ExpressionEvaluator::Assign(const Target& target, const Value& value) {
  Variable& v = *target.variable;
  switch (target.kind) {
    case Target::Kind::kScalar:
      if (v.type == Variable::Type::kInteger) return ToInteger(value, &v.integer);
      return ToBoolean(value, &v.boolean);
    case Target::Kind::kElement:
      if (v.type == Variable::Type::kIntegerArray) return ToInteger(value, &v.integers[target.index]);
      {
        bool b = false;
        QV_STAPL_TRY(ToBoolean(value, &b));
        v.booleans[target.index] = b;
      }
      return kPlayerOk;
    case Target::Kind::kRange:
    case Target::Kind::kWhole: {
      if (v.type != Variable::Type::kBooleanArray) return kPlayerIllegalInstruction;
      std::vector<bool> bits;
      QV_STAPL_TRY(ToBits(value, target.count, false, &bits));
      WriteBits(target, bits);
      return kPlayerOk;
    }
  }
  return kPlayerIllegalInstruction;
}

void ExpressionEvaluator::WriteBits(const Target& target, const std::vector<bool>& bits) {
  std::vector<bool>& elements = target.variable->booleans;
  for (size_t j = 0; j < bits.size(); ++j) {
    const size_t index = target.kind == Target::Kind::kWhole ? j
                         : target.downward                   ? target.index - j
                                                             : target.index + j;
    elements[index] = bits[j];
  }
}

PlayerStatus ExpressionEvaluator::Evaluate(Lexer& lexer, Value* out) { return Binary(lexer, 0, out); }

PlayerStatus ExpressionEvaluator::Nested(Lexer& lexer, Value* out) {
  if (m_depth >= kMaxNesting) return kPlayerStackOverflow;
  ++m_depth;
  const PlayerStatus status = Evaluate(lexer, out);
  --m_depth;
  return status;
}

PlayerStatus ExpressionEvaluator::Binary(Lexer& lexer, int level, Value* out) {
  if (level == kLevels) return Unary(lexer, out);
  Value left;
  QV_STAPL_TRY(Binary(lexer, level + 1, &left));
  while (IsOperatorOf(lexer.Peek(), level)) {
    const std::string_view op = lexer.Take().text;
    Value right;
    QV_STAPL_TRY(Binary(lexer, level + 1, &right));
    Value result;
    QV_STAPL_TRY(Apply(op, left, right, &result));
    left = std::move(result);
  }
  *out = std::move(left);
  return kPlayerOk;
}

PlayerStatus ExpressionEvaluator::Unary(Lexer& lexer, Value* out) {
  const bool minus = lexer.NextIsSymbol("-");
  const bool logicalNot = lexer.NextIsSymbol("!");
  const bool bitwiseNot = lexer.NextIsSymbol("~");
  if (!minus && !logicalNot && !bitwiseNot) return Primary(lexer, out);
  lexer.Take();
  if (m_depth >= kMaxNesting) return kPlayerStackOverflow;
  ++m_depth;
  Value operand;
  const PlayerStatus status = Unary(lexer, &operand);
  --m_depth;
  QV_STAPL_TRY(status);
  if (logicalNot) {
    bool b = false;
    QV_STAPL_TRY(ToBoolean(operand, &b));
    *out = Value::Boolean(!b);
    return kPlayerOk;
  }
  int32_t x = 0;
  QV_STAPL_TRY(ToInteger(operand, &x));
  if (bitwiseNot) {
    *out = Value::Integer(~x);
    return kPlayerOk;
  }
  return Narrow(-static_cast<int64_t>(x), out);
}

PlayerStatus ExpressionEvaluator::Primary(Lexer& lexer, Value* out) {
  const Token& next = lexer.Peek();
  switch (next.kind) {
    case Token::Kind::kNumber: {
      const Token token = lexer.Take();
      int64_t wide = 0;
      for (char c : token.text) {
        wide = wide * 10 + (c - '0');
        if (wide > std::numeric_limits<int32_t>::max()) return kPlayerIntegerOverflow;
      }
      *out = Value::Integer(static_cast<int32_t>(wide));
      return kPlayerOk;
    }
    case Token::Kind::kBinary:
      *out = Value::Bits(BitsFromBinary(lexer.Take().text), true);
      return kPlayerOk;
    case Token::Kind::kHex:
      *out = Value::Bits(BitsFromHex(lexer.Take().text), true);
      return kPlayerOk;
    case Token::Kind::kString:
      out->type = Value::Type::kText;
      out->text = std::string(lexer.Take().text);
      return kPlayerOk;
    case Token::Kind::kName: {
      static constexpr std::array<std::string_view, 7> kFunctions = {"INT",  "BOOL",  "LOG2", "SQRT",
                                                                     "CEIL", "FLOOR", "CHR$"};
      if (lexer.Peek(1).kind == Token::Kind::kSymbol && lexer.Peek(1).text == "(") {
        for (std::string_view function : kFunctions) {
          if (SameName(next.text, function)) {
            const Token name = lexer.Take();
            return Function(lexer, name, out);
          }
        }
      }
      Target target;
      QV_STAPL_TRY(ParseTarget(lexer, &target));
      return Read(target, out);
    }
    case Token::Kind::kSymbol:
      if (next.text == "(") {
        lexer.Take();
        QV_STAPL_TRY(Nested(lexer, out));
        return lexer.TakeSymbol(")") ? kPlayerOk : kPlayerIllegalInstruction;
      }
      break;
    case Token::Kind::kCompressed:  // compressed array data is not supported
    case Token::Kind::kEnd:
      break;
  }
  return kPlayerIllegalInstruction;
}

PlayerStatus ExpressionEvaluator::Function(Lexer& lexer, const Token& name, Value* out) {
  lexer.Take();  // "("
  Value arg;
  QV_STAPL_TRY(Nested(lexer, &arg));
  if (!lexer.TakeSymbol(")")) return kPlayerIllegalInstruction;

  if (SameName(name.text, "INT")) {
    int32_t word = 0;
    QV_STAPL_TRY(ToWord(arg, &word));
    *out = Value::Integer(word);
    return kPlayerOk;
  }
  if (SameName(name.text, "BOOL")) {
    bool b = false;
    QV_STAPL_TRY(ToBoolean(arg, &b));
    *out = Value::Boolean(b);
    return kPlayerOk;
  }
  if (SameName(name.text, "CEIL") || SameName(name.text, "FLOOR")) {
    if (arg.type == Value::Type::kReal) {
      arg.real = SameName(name.text, "CEIL") ? std::ceil(arg.real) : std::floor(arg.real);
    }
    int32_t x = 0;
    QV_STAPL_TRY(ToInteger(arg, &x));
    *out = Value::Integer(x);
    return kPlayerOk;
  }
  int32_t x = 0;
  QV_STAPL_TRY(ToInteger(arg, &x));
  if (SameName(name.text, "LOG2")) {
    if (x < 1) return kPlayerIntegerOverflow;
    *out = Real(std::log2(static_cast<double>(x)));
    return kPlayerOk;
  }
  if (SameName(name.text, "SQRT")) {
    if (x < 0) return kPlayerIntegerOverflow;
    *out = Real(std::sqrt(static_cast<double>(x)));
    return kPlayerOk;
  }
  // CHR$
  if (x < 0 || x > 255) return kPlayerBoundsError;
  out->type = Value::Type::kText;
  out->text = std::string(1, static_cast<char>(x));
  return kPlayerOk;
}

PlayerStatus ExpressionEvaluator::ParseTarget(Lexer& lexer, Target* out) {
  const Token name = lexer.Take();
  if (name.kind != Token::Kind::kName) return kPlayerIllegalInstruction;
  Variable* variable = m_variables.Find(CanonicalName(name.text));
  if (variable == nullptr) return kPlayerIllegalInstruction;
  Target target;
  target.variable = variable;
  if (!lexer.TakeSymbol("[")) {
    target.kind = variable->IsArray() ? Target::Kind::kWhole : Target::Kind::kScalar;
    target.count = variable->IsArray() ? variable->Size() : 0;
    *out = target;
    return kPlayerOk;
  }
  if (!variable->IsArray()) return kPlayerIllegalInstruction;
  const int64_t size = static_cast<int64_t>(variable->Size());
  if (lexer.TakeSymbol("]")) {
    target.kind = Target::Kind::kWhole;
    target.count = variable->Size();
    *out = target;
    return kPlayerOk;
  }
  Value first;
  QV_STAPL_TRY(Nested(lexer, &first));
  int32_t i = 0;
  QV_STAPL_TRY(ToInteger(first, &i));
  if (lexer.TakeSymbol("..")) {
    if (variable->type != Variable::Type::kBooleanArray) return kPlayerIllegalInstruction;
    Value second;
    QV_STAPL_TRY(Nested(lexer, &second));
    int32_t j = 0;
    QV_STAPL_TRY(ToInteger(second, &j));
    if (!lexer.TakeSymbol("]")) return kPlayerIllegalInstruction;
    if (i < 0 || j < 0 || i >= size || j >= size) return kPlayerBoundsError;
    // a[high..low]: bit 0 of the range is a[low]; written the other way round the range runs downward.
    target.kind = Target::Kind::kRange;
    target.index = static_cast<size_t>(j);
    target.count = static_cast<size_t>(i >= j ? i - j : j - i) + 1;
    target.downward = i < j;
  } else {
    if (!lexer.TakeSymbol("]")) return kPlayerIllegalInstruction;
    if (i < 0 || i >= size) return kPlayerBoundsError;
    target.kind = Target::Kind::kElement;
    target.index = static_cast<size_t>(i);
  }
  *out = target;
  return kPlayerOk;
}

std::vector<bool> ExpressionEvaluator::BitsFromBinary(std::string_view digits) {
  // Written most significant first: the rightmost digit is element 0.
  std::vector<bool> bits(digits.size());
  for (size_t i = 0; i < digits.size(); ++i) bits[i] = digits[digits.size() - 1 - i] == '1';
  return bits;
}

std::vector<bool> ExpressionEvaluator::BitsFromHex(std::string_view digits) {
  std::vector<bool> bits(digits.size() * 4);
  for (size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[digits.size() - 1 - i];
    const int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    for (int b = 0; b < 4; ++b) bits[i * 4 + static_cast<size_t>(b)] = ((nibble >> b) & 1) != 0;
  }
  return bits;
}

}  // namespace qv::stapl
