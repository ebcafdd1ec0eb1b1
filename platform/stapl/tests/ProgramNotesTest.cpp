// The NOTE fields of a program, in the order of the text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/stapl/ProgramNotes.h"
#include "platform/stapl/tests/PlayerStatusPrinter.h"

namespace {

using namespace qv::stapl;

std::vector<std::string> Flatten(const NoteList& notes) {
  std::vector<std::string> flat;
  for (const NoteField& field : notes.fields) flat.push_back(field.key + "=" + field.text);
  return flat;
}

TEST(ProgramNotesTest, GivesEveryNoteInTheOrderOfTheText) {
  const std::string program =
      "NOTE \"CREATOR\" \"QV configuration compiler\";\n"
      "NOTE \"DEVICE\" \"FPGA; rev. B\";   ' a semicolon in the text\n"
      "BOOLEAN DO_CONFIGURE = 0;\n"
      "note \"STACK_DEPTH\"\n  \"16\";\n"
      "NOTE \"EMPTY\" \"\";\n"
      "EXIT 0;\n"
      "CRC 0000;\n"
      "NOTE \"AFTER\" \"the end\";\n";
  const NoteList notes = ReadNotes(program);
  EXPECT_EQ(kPlayerOk, notes.status);
  EXPECT_EQ((std::vector<std::string>{"CREATOR=QV configuration compiler", "DEVICE=FPGA; rev. B", "STACK_DEPTH=16",
                                      "EMPTY="}),
            Flatten(notes));
}

TEST(ProgramNotesTest, StopsAtAMalformedNoteOrTheEndOfAShortText) {
  struct Case {
    const char* name;
    std::string program;
    PlayerStatus status;
    int32_t address;
    size_t fields;
  };
  const Case cases[] = {
      {"unquoted key", "NOTE \"A\" \"1\";\nNOTE B \"2\";\n", kPlayerIllegalInstruction, 2, 1},
      {"one string", "NOTE \"A\" \"1\";\n\nNOTE \"B\";\n", kPlayerIllegalInstruction, 3, 1},
      {"three strings", "NOTE \"A\" \"1\" \"2\";\n", kPlayerIllegalInstruction, 1, 0},
      {"cut short", "NOTE \"A\" \"1\";\nNOTE \"B\" \"2", kPlayerUnexpectedEof, 2, 1},
      {"none", "EXIT 0;\n", kPlayerOk, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoteList notes = ReadNotes(c.program);
    EXPECT_EQ(c.status, notes.status);
    EXPECT_EQ(c.address, notes.address);
    EXPECT_EQ(c.fields, notes.fields.size());
  }
}

}  // namespace
