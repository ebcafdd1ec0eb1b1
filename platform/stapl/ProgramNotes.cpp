#include "platform/stapl/ProgramNotes.h"

#include "platform/stapl/Keyword.h"
#include "platform/stapl/Lexer.h"
#include "platform/stapl/StatementReader.h"

namespace qv::stapl {

NoteList ReadNotes(std::string_view image) {
  NoteList notes;
  StatementReader reader(image);
  for (;;) {
    Statement statement;
    const StatementReader::Result result = reader.Next(&statement);
    if (result == StatementReader::Result::kEnd) return notes;
    if (result == StatementReader::Result::kCutShort) {
      notes.status = kPlayerUnexpectedEof;
      notes.address = reader.Line();
      return notes;
    }
    const Keyword keyword = KeywordOf(statement.keyword);
    if (keyword == Keyword::kCrc) return notes;
    if (keyword != Keyword::kNote) continue;
    Lexer lexer;
    const bool tokens = lexer.Tokenize(statement.body) == kPlayerOk;
    const Token key = lexer.Take();
    const Token text = lexer.Take();
    if (!tokens || key.kind != Token::Kind::kString || text.kind != Token::Kind::kString || !lexer.AtEnd()) {
      notes.status = kPlayerIllegalInstruction;
      notes.address = statement.line;
      return notes;
    }
    notes.fields.push_back({std::string(key.text), std::string(text.text)});
  }
}

}  // namespace qv::stapl
