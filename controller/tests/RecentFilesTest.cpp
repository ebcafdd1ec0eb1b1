// The recent projects: their order, one entry per file whatever its case, five at most, the File menu's entries
// and their commands, and the list in the INI file.

#include "controller/RecentFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "controller/ControllerIni.h"
#include "controller/ProgramFiles.h"
#include "platform/sys/Profile.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

/// A File menu as a list of "<id> <text>" lines ("-" for a separator), laid out as the main window's.
class ListMenu : public RecentMenu {
 public:
  // The id is matched together with the space after it, so removing 1000 would leave "10000 ..."
  // alone. Separators have no id and stay, and an id that is not in the list removes nothing.
  void RemoveCommand(int id) override {
    const std::string prefix = std::to_string(id) + " ";
    std::erase_if(items, [&](const std::string& item) { return item.rfind(prefix, 0) == 0; });
  }
  // Positions count from zero over all lines, separators included, and may be at most the list's
  // size.
  void InsertSeparator(int position) override { items.insert(items.begin() + position, "-"); }
  void InsertCommand(int position, int id, const std::string& text) override {
    items.insert(items.begin() + position, std::to_string(id) + " " + text);
  }

  // Seven lines, with separators at indexes 3 and 5. The recent entries are expected between index
  // 5 and Exit, so the tests compare whole lists and single indexes against this layout.
  std::vector<std::string> items = {"32779 &Open Project...", "32772 &Save Project", "32773 Save Project &As...",
                                    "-", "32781 Set As &User Default", "-", "32774 E&xit"};
};

// Copies the entries out in index order, which is oldest first: the most recent entry is the last
// one.
std::vector<std::string> Entries(const RecentFiles& recent) {
  std::vector<std::string> entries;
  for (int i = 0; i < recent.Count(); ++i) entries.push_back(recent.Entry(i));
  return entries;
}

TEST(RecentFilesTest, OrderDuplicatesAndTheFiveMostRecent) {
  RecentFiles recent;
  recent.AddRecent("c:\\a.vel");
  recent.AddRecent("c:\\b.vel");
  recent.AddRecent("c:\\c.vel");
  EXPECT_EQ((std::vector<std::string>{"c:\\a.vel", "c:\\b.vel", "c:\\c.vel"}), Entries(recent));
  // The same file again, in other letters: one entry, now the most recent, as last named.
  recent.AddRecent("C:\\A.VEL");
  // The match ignores case but the new spelling replaces the old one, and the entry moves from the
  // front to the end.
  EXPECT_EQ((std::vector<std::string>{"c:\\b.vel", "c:\\c.vel", "C:\\A.VEL"}), Entries(recent));
  recent.AddRecent("C:\\A.VEL");
  EXPECT_EQ((std::vector<std::string>{"c:\\b.vel", "c:\\c.vel", "C:\\A.VEL"}), Entries(recent));
  recent.AddRecent("c:\\d.vel");
  recent.AddRecent("c:\\e.vel");
  EXPECT_EQ(5, recent.Count());
  // A sixth file drops the oldest.
  recent.AddRecent("c:\\f.vel");
  EXPECT_EQ((std::vector<std::string>{"c:\\c.vel", "C:\\A.VEL", "c:\\d.vel", "c:\\e.vel", "c:\\f.vel"}),
            Entries(recent));
  // With five entries, an old one moves without anything dropped.
  recent.AddRecent("c:\\C.vel");
  EXPECT_EQ((std::vector<std::string>{"C:\\A.VEL", "c:\\d.vel", "c:\\e.vel", "c:\\f.vel", "c:\\C.vel"}),
            Entries(recent));
  // A longer path is kept to its first 259 characters.
  recent.AddRecent("c:\\" + std::string(300, 'x'));
  // The path is 3 + 300 = 303 characters and is cut to 259. The list was already full, so its
  // oldest entry went and the new one is at index 4.
  EXPECT_EQ(kRecentPathMax, recent.Entry(4).size());
}

TEST(RecentFilesTest, TheMenuShowsTheMostRecentFirstBehindOneSeparator) {
  RecentFiles recent;
  ListMenu menu;
  // Taken before the first build, to show that an empty list adds neither an entry nor a
  // separator.
  const std::vector<std::string> plain = menu.items;
  recent.BuildRecentMenu(menu);
  EXPECT_EQ(plain, menu.items);

  recent.AddRecent("c:\\jobs\\first.vel");
  recent.BuildRecentMenu(menu);
  EXPECT_EQ((std::vector<std::string>{"32779 &Open Project...", "32772 &Save Project", "32773 Save Project &As...",
                                      "-", "32781 Set As &User Default", "-", "10000 &0. c:\\jobs\\first.vel", "-",
                                      "32774 E&xit"}),
            menu.items);
  // Later additions add no separator.
  recent.AddRecent("c:\\jobs\\second.vel");
  // Each build works on a menu that still holds the entries of the build before, so those have to
  // be replaced and not added a second time.
  recent.BuildRecentMenu(menu);
  recent.AddRecent("c:\\jobs\\third.vel");
  recent.BuildRecentMenu(menu);
  EXPECT_EQ((std::vector<std::string>{"32779 &Open Project...", "32772 &Save Project", "32773 Save Project &As...",
                                      "-", "32781 Set As &User Default", "-", "10002 &2. c:\\jobs\\third.vel",
                                      "10001 &1. c:\\jobs\\second.vel", "10000 &0. c:\\jobs\\first.vel", "-",
                                      "32774 E&xit"}),
            menu.items);
  // Three entries are there already. Adding 4 and 5 fills the list, 6 drops "first", and adding
  // "first" again drops "second", so "first" comes back as the newest. The ids follow the position
  // in the list and not the file: 10000 is now "third", the oldest.
  for (const char* name : {"4", "5", "6", "first"}) {
    recent.AddRecent(std::string("c:\\jobs\\") + name + ".vel");
    recent.BuildRecentMenu(menu);
  }
  EXPECT_EQ((std::vector<std::string>{"32779 &Open Project...", "32772 &Save Project", "32773 Save Project &As...",
                                      "-", "32781 Set As &User Default", "-", "10004 &4. c:\\jobs\\first.vel",
                                      "10003 &3. c:\\jobs\\6.vel", "10002 &2. c:\\jobs\\5.vel",
                                      "10001 &1. c:\\jobs\\4.vel", "10000 &0. c:\\jobs\\third.vel", "-",
                                      "32774 E&xit"}),
            menu.items);
}

// Both kinds of slash end a folder, and only the last dot of the file name starts the extension:
// "x.y.vel" gives "x.y", and the dot in the folder "a.b" is not taken for one.
TEST(RecentFilesTest, TitleFromPath) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"c:\\jobs\\news.vel", "news"}, {"news.vel", "news"},          {"c:\\a.b\\news", "news"},
      {"c:\\jobs\\x.y.vel", "x.y"},   {"/home/op/late.vel", "late"}, {"c:\\jobs\\", ""},
      {"noext", "noext"},             {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.title, RecentFiles::TitleFromPath(c.path)) << c.path;
}

class RecentFilesIniTest : public qv::test::RootedTest {
 protected:
  // Replaces the whole file. The stream closes on return, so the text is written out before the
  // test reads it.
  void Write(const std::string& text) {
    std::ofstream out(ProgramFile(".ini"));
    out << text;
  }
  // Reads past the classes under test, straight from the file. The default "(none)" keeps a
  // missing key apart from an empty value.
  std::string Key(const char* key) {
    char value[300] = {};
    qv::sys::GetPrivateProfileStringA("History-File", key, "(none)", value, sizeof value, ProgramFile(".ini").c_str());
    return value;
  }
  ControllerIni m_ini{ProgramFile(".ini")};
};

TEST_F(RecentFilesIniTest, SevenCountedFiveReadAndFiveWrittenBack) {
  // The count of 7 is above the limit, Recent02 is missing and Recent05 lies past the fifth entry,
  // so one file covers all three cases.
  Write("[History-File]\nRecent-Cnt=7\nRecent00=c:\\a.vel\nRecent01=c:\\b.vel\nRecent03=c:\\d.vel\n"
        "Recent04=c:\\e.vel\nRecent05=c:\\f.vel\n");
  RecentFiles recent;
  recent.LoadRecentList(m_ini);
  // A missing entry reads "C:".
  EXPECT_EQ((std::vector<std::string>{"c:\\a.vel", "c:\\b.vel", "C:", "c:\\d.vel", "c:\\e.vel"}), Entries(recent));
  ListMenu menu;
  recent.BuildRecentMenu(menu);
  EXPECT_EQ(13u, menu.items.size());  // the seven commands, five entries and their separator
  recent.SaveRecentList(m_ini);
  EXPECT_EQ("5", Key("Recent-Cnt"));
  EXPECT_EQ("c:\\e.vel", Key("Recent04"));
  EXPECT_EQ("c:\\f.vel", Key("Recent05"));  // left as it was
}

TEST_F(RecentFilesIniTest, AnEmptyListWritesNothingAndANegativeCountReadsNone) {
  Write("[History-File]\nRecent-Cnt=-2\nRecent00=c:\\a.vel\n");
  RecentFiles recent;
  recent.LoadRecentList(m_ini);
  EXPECT_EQ(0, recent.Count());
  // The list is empty, so even the odd count of -2 stays in the file. Writing a count of 0 here
  // would fail the next check.
  recent.SaveRecentList(m_ini);
  EXPECT_EQ("-2", Key("Recent-Cnt"));
  // The separator still comes with the first entry.
  recent.AddRecent("c:\\new.vel");
  ListMenu menu;
  recent.BuildRecentMenu(menu);
  // Index 5 is the separator the menu started with, 6 is the entry, and 7 is the separator that
  // came with it.
  EXPECT_EQ("-", menu.items[5]);
  EXPECT_EQ("10000 &0. c:\\new.vel", menu.items[6]);
  EXPECT_EQ("-", menu.items[7]);
  // With one entry in the list the save does write, and the count of -2 becomes 1.
  recent.SaveRecentList(m_ini);
  EXPECT_EQ("1", Key("Recent-Cnt"));
  EXPECT_EQ("c:\\new.vel", Key("Recent00"));
}

}  // namespace
}  // namespace qv::controller
