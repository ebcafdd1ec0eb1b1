#include "platform/stapl/Lexer.h"

#include <array>

#include "platform/stapl/Names.h"

namespace qv::stapl {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Longest first, so that "<=" is not read as "<" and "=".
constexpr std::array<std::string_view, 9> kTwoCharSymbols = {"==", "!=", "<=", ">=", "<<", ">>", "&&", "||", ".."};
constexpr std::string_view kOneCharSymbols = "()[],=<>+-*/%&|^~!:";

}  // namespace

PlayerStatus Lexer::Tokenize(std::string_view text) {
  m_text = text;
  m_tokens.clear();
  m_next = 0;
  m_end = Token{Token::Kind::kEnd, {}, text.size()};
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      ++pos;
      continue;
    }
    if (c == '\'') {
      while (pos < text.size() && text[pos] != '\n') ++pos;
      continue;
    }
    const size_t start = pos;
    Token token;
    token.offset = start;
    if (IsNameStart(c)) {
      while (pos < text.size() && IsNameChar(text[pos])) ++pos;
      // CHR$ is the one name with a '$' in it.
      if (pos < text.size() && text[pos] == '$' && SameName(text.substr(start, pos - start), "CHR")) ++pos;
      token.kind = Token::Kind::kName;
      token.text = text.substr(start, pos - start);
    } else if (IsDigit(c)) {
      while (pos < text.size() && IsDigit(text[pos])) ++pos;
      token.kind = Token::Kind::kNumber;
      token.text = text.substr(start, pos - start);
    } else if (c == '"') {
      const size_t close = text.find('"', start + 1);
      if (close == std::string_view::npos) return kPlayerIllegalInstruction;
      token.kind = Token::Kind::kString;
      token.text = text.substr(start + 1, close - start - 1);
      pos = close + 1;
    } else if (c == '#' || c == '$') {
      ++pos;
      while (pos < text.size() && (c == '#' ? (text[pos] == '0' || text[pos] == '1') : IsHexDigit(text[pos]))) ++pos;
      if (pos == start + 1) return kPlayerIllegalInstruction;
      token.kind = c == '#' ? Token::Kind::kBinary : Token::Kind::kHex;
      token.text = text.substr(start + 1, pos - start - 1);
    } else if (c == '@') {
      ++pos;
      while (pos < text.size() && (IsNameChar(text[pos]) || text[pos] == '@')) ++pos;
      token.kind = Token::Kind::kCompressed;
      token.text = text.substr(start + 1, pos - start - 1);
    } else {
      token.kind = Token::Kind::kSymbol;
      for (std::string_view symbol : kTwoCharSymbols) {
        if (text.substr(start, 2) == symbol) {
          token.text = symbol;
          break;
        }
      }
      if (token.text.empty()) {
        if (kOneCharSymbols.find(c) == std::string_view::npos) return kPlayerIllegalInstruction;
        token.text = text.substr(start, 1);
      }
      token.text = text.substr(start, token.text.size());
      pos += token.text.size();
    }
    m_tokens.push_back(token);
  }
  return kPlayerOk;
}

const Token& Lexer::Peek(size_t ahead) const {
  return m_next + ahead < m_tokens.size() ? m_tokens[m_next + ahead] : m_end;
}

Token Lexer::Take() {
  Token token = Peek();
  if (m_next < m_tokens.size()) ++m_next;
  return token;
}

bool Lexer::NextIsSymbol(std::string_view symbol) const {
  return Peek().kind == Token::Kind::kSymbol && Peek().text == symbol;
}

bool Lexer::NextIsName(std::string_view word) const {
  return Peek().kind == Token::Kind::kName && SameName(Peek().text, word);
}

bool Lexer::TakeSymbol(std::string_view symbol) {
  if (!NextIsSymbol(symbol)) return false;
  ++m_next;
  return true;
}

bool Lexer::TakeName(std::string_view word) {
  if (!NextIsName(word)) return false;
  ++m_next;
  return true;
}

std::string_view Lexer::Rest() const { return m_text.substr(Peek().offset); }

}  // namespace qv::stapl
