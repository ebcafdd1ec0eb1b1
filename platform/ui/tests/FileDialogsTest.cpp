/*
 * Checks how a Windows-style filter string is split into descriptions and patterns, how a default
 * extension is added to a path, and how the scripted file dialogs reply. The first two tests run
 * tables through one free function each. The scripted dialogs need their answers queued before the
 * calls; afterwards the test reads back the recorded requests, so one object serves as both source
 * of answers and log.
 */
#include "platform/ui/FileDialogs.h"

#include <gtest/gtest.h>

#include "platform/ui/scripted/ScriptedFileDialogs.h"

namespace qv::ui {
namespace {

TEST(FileDialogsTest, ReadsWindowsFilters) {
  struct Case {
    const char* name;
    const char* filter;
    std::vector<FileFilter> expected;
  };
  const Case kCases[] = {
      {"every file, with the blanks and the stray semicolon", "All files(*.*) | *.*; ||",
       {{"All files(*.*)", {"*"}}}},
      {"two entries, several patterns", "Text (*.txt)|*.txt;*.log|Lists|*.lst||",
       {{"Text (*.txt)", {"*.txt", "*.log"}}, {"Lists", {"*.lst"}}}},
      {"no end bars", "Lists|*.lst", {{"Lists", {"*.lst"}}}},
      {"an entry without patterns selects everything", "Any||", {{"Any", {"*"}}}},
      {"empty", "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<FileFilter> got = ParseWindowsFilter(c.filter);
    // Stops the test on a size mismatch, because the loop below indexes expected by the size of
    // got.
    ASSERT_EQ(c.expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(c.expected[i].description, got[i].description);
      EXPECT_EQ(c.expected[i].patterns, got[i].patterns);
    }
  }
}

TEST(FileDialogsTest, AddsTheDefaultExtensionOnlyToANameWithout) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  const Case kCases[] = {
      {"/tmp/list", "txt", "/tmp/list.txt"},
      {"/tmp/list.lst", "txt", "/tmp/list.lst"},
      {"/tmp/dir.d/list", "txt", "/tmp/dir.d/list.txt"},
      {"/tmp/list", "", "/tmp/list"},
      {"", "txt", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    // The dot in the folder of "/tmp/dir.d/list" does not count as an extension, and an empty path
    // stays empty.
    EXPECT_EQ(c.expected, WithDefaultExtension(c.path, c.ext));
  }
}

TEST(ScriptedFileDialogsTest, RecordsRequestsAndAnswersInOrder) {
  ScriptedFileDialogs files;
  files.Answer("/tmp/in.txt");
  // Queued without an extension, so the save request has to turn it into "/tmp/out.txt".
  files.Answer("/tmp/out");
  files.Answer(std::nullopt);
  FileRequest open;
  open.filters = ParseWindowsFilter("All files(*.*) | *.*; ||");
  FileRequest save;
  save.defaultExtension = "txt";
  EXPECT_EQ("/tmp/in.txt", files.OpenFile(open));
  EXPECT_EQ("/tmp/out.txt", files.SaveFile(save));
  EXPECT_EQ(std::nullopt, files.ChooseFolder("Folder", "/tmp"));
  EXPECT_EQ(std::nullopt, files.OpenFile(open));  // nothing queued: cancelled
  // Three answers met four calls. The queued nullopt counts as an answer, so one call is left
  // over.
  EXPECT_EQ(1u, files.Unanswered());
  ASSERT_EQ(4u, files.Requests().size());
  EXPECT_EQ(ScriptedFileDialogs::Kind::kSave, files.Requests()[1].kind);
  EXPECT_TRUE(files.Requests()[1].request.overwritePrompt);
  EXPECT_EQ(ScriptedFileDialogs::Kind::kFolder, files.Requests()[2].kind);
  EXPECT_EQ("/tmp", files.Requests()[2].request.initialPath);
}

}  // namespace
}  // namespace qv::ui
