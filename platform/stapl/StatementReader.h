#pragma once
// Splits the text of a STAPL program into statements: an optional label ("NAME:"), a keyword, and the rest up to
// the ';' that ends the statement. Blanks and comments (from an apostrophe to the end of the line) separate
// statements; a ';' inside a string or a comment does not end one.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::stapl {

/// One statement, as views into the program text.
struct Statement {
  std::string_view label;    // empty when the statement has none
  std::string_view keyword;  // the first word after the label, as written; empty when the statement starts otherwise
  std::string_view body;     // everything after the keyword up to the ';', comments and all
  size_t keywordOffset = 0;  // byte offset of the keyword (of the body when there is no keyword)
  int32_t line = 0;          // line of the keyword, counted from 1: the statement's address in reports
};

class StatementReader {
 public:
  enum class Result {
    kStatement,  // *out holds the next statement
    kEnd,        // only blanks and comments remain
    kCutShort,   // text remains that does not end with ';' (or leaves a string open); Line() is where it starts
  };

  /// Reads `image`, which must outlive the reader and the statements it gives.
  explicit StatementReader(std::string_view image) : m_image(image) {}

  [[nodiscard]] Result Next(Statement* out);

  /// The line the reader stands on: after kEnd the last line of the text, after kCutShort the line of the
  /// statement that is cut short.
  int32_t Line() const { return m_line; }

 private:
  void SkipBlanks(size_t* pos, int32_t* line) const;

  std::string_view m_image;
  size_t m_pos = 0;
  int32_t m_line = 1;
  bool m_cutShort = false;  // sticks: every later call says kCutShort again
};

}  // namespace qv::stapl
