#pragma once
// The tokens of one statement: names, decimal numbers, strings, Boolean array literals (#binary, $hex, @compressed)
// and operators. Comments are skipped.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/stapl/PlayerStatus.h"

namespace qv::stapl {

struct Token {
  enum class Kind : unsigned char {
    kEnd,         // past the last token
    kName,        // a keyword, a name, or CHR$
    kNumber,      // decimal digits
    kString,      // text: the characters between the quotes
    kBinary,      // #0101: the digits
    kHex,         // $3FF: the digits
    kCompressed,  // @...: the characters after '@'
    kSymbol,      // an operator or punctuation, as written
  };
  Kind kind = Kind::kEnd;
  std::string_view text;
  size_t offset = 0;  // where the token starts in the statement's text (its quote or sign included)
};

/// Tokenizes a statement's text and hands the tokens out one by one. The text must outlive the lexer.
class Lexer {
 public:
  /// kPlayerOk, or kPlayerIllegalInstruction for a character no token starts with or a string left open.
  [[nodiscard]] PlayerStatus Tokenize(std::string_view text);

  const Token& Peek(size_t ahead = 0) const;
  Token Take();
  bool AtEnd() const { return Peek().kind == Token::Kind::kEnd; }

  bool NextIsSymbol(std::string_view symbol) const;
  /// Whether the next token is the name `word`, case aside.
  bool NextIsName(std::string_view word) const;
  /// Takes the next token when it is that symbol (that name); says whether it did.
  bool TakeSymbol(std::string_view symbol);
  bool TakeName(std::string_view word);

  /// The text from the start of the next token to the end, for data that is read as characters rather than
  /// tokens (array data, which may run over several lines).
  std::string_view Rest() const;

 private:
  std::string_view m_text;
  std::vector<Token> m_tokens;
  size_t m_next = 0;
  Token m_end;
};

}  // namespace qv::stapl
