#include "platform/stapl/StatementReader.h"

#include "platform/stapl/Names.h"

namespace qv::stapl {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

void StatementReader::SkipBlanks(size_t* pos, int32_t* line) const {
  while (*pos < m_image.size()) {
    const char c = m_image[*pos];
    if (c == '\n') {
      ++*line;
      ++*pos;
    } else if (IsBlank(c)) {
      ++*pos;
    } else if (c == '\'') {
      while (*pos < m_image.size() && m_image[*pos] != '\n') ++*pos;
    } else {
      break;
    }
  }
}

StatementReader::Result StatementReader::Next(Statement* out) {
  if (m_cutShort) return Result::kCutShort;
  SkipBlanks(&m_pos, &m_line);
  if (m_pos >= m_image.size()) return Result::kEnd;

  size_t pos = m_pos;
  int32_t line = m_line;
  Statement statement;

  // A label is a name followed by ':'; anything else at the start is the keyword.
  if (IsNameStart(m_image[pos])) {
    size_t end = pos;
    while (end < m_image.size() && IsNameChar(m_image[end])) ++end;
    size_t after = end;
    int32_t afterLine = line;
    SkipBlanks(&after, &afterLine);
    if (after < m_image.size() && m_image[after] == ':') {
      statement.label = m_image.substr(pos, end - pos);
      pos = after + 1;
      line = afterLine;
      SkipBlanks(&pos, &line);
    }
  }

  statement.keywordOffset = pos;
  statement.line = line;
  if (pos < m_image.size() && IsNameStart(m_image[pos])) {
    const size_t start = pos;
    while (pos < m_image.size() && IsNameChar(m_image[pos])) ++pos;
    statement.keyword = m_image.substr(start, pos - start);
  }

  const size_t bodyStart = pos;
  while (pos < m_image.size() && m_image[pos] != ';') {
    const char c = m_image[pos];
    if (c == '\n') {
      ++line;
      ++pos;
    } else if (c == '"') {
      ++pos;
      while (pos < m_image.size() && m_image[pos] != '"') {
        if (m_image[pos] == '\n') ++line;
        ++pos;
      }
      if (pos < m_image.size()) ++pos;
    } else if (c == '\'') {
      while (pos < m_image.size() && m_image[pos] != '\n') ++pos;
    } else {
      ++pos;
    }
  }
  if (pos >= m_image.size()) {
    // Nothing more can be read: stay at the statement so that every further call says the same.
    m_line = statement.line;
    m_cutShort = true;
    return Result::kCutShort;
  }
  statement.body = m_image.substr(bodyStart, pos - bodyStart);
  m_pos = pos + 1;
  m_line = line;
  *out = statement;
  return Result::kStatement;
}

}  // namespace qv::stapl
