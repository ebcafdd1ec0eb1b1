/*
 * Checks the INI file calls against temporary files: reading strings, numbers and lists, writing,
 * and several processes writing at once. Most tests write a text, make the calls and compare the
 * result or the whole file afterwards. The helpers hand the calls a buffer filled with 'X', so
 * that a missing terminator shows. A profile object that reads the file once is held to the same
 * answers as the calls that take a file name.
 */
#include "platform/sys/Profile.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/LastError.h"
#include "platform/sys/Paths.h"
#include "platform/sys/ReadWholeFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

// Binary mode keeps the line ends as given. The stream is a temporary that closes with the
// statement, so the text is in the file before a test reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path) {
  std::string text;
  // A failed read fails the test but does not stop it, so the comparison that follows still runs
  // and shows what was missing.
  EXPECT_EQ(0, ReadWholeFile(path, &text)) << path;
  return text;
}

std::string GetString(const char* app, const char* key, const char* def, const std::string& file,
                      uint32_t size = 260) {
  // The 'X' filling proves that the terminator came from the call. With size 5 and the value
  // "Standard" the count is 4, buf[4] is NUL and "Stan" is returned.
  std::vector<char> buf(size + 1, 'X');
  uint32_t n = GetPrivateProfileStringA(app, key, def, buf.data(), size, file.c_str());
  EXPECT_EQ('\0', buf[n]) << "terminated after the characters counted";
  return std::string(buf.data(), n);
}

// A list result as the names it holds; checks the double NUL at its end.
std::vector<std::string> GetList(const char* app, const std::string& file, uint32_t size, uint32_t* count) {
  std::vector<char> buf(size + 1, 'X');
  *count = GetPrivateProfileStringA(app, nullptr, "ignored", buf.data(), size, file.c_str());
  // A whole list counts the terminator of its last name (then one more NUL); a cut one does not (then two).
  EXPECT_EQ('\0', buf[*count]);
  // For the sample's section list the count is 23, with NULs at 22 and 23. Cut to size 16 it is
  // 14, with NULs at 14 and 15. An empty list is left out because *count - 1 would wrap around.
  if (*count > 0) {
    EXPECT_TRUE(buf[*count - 1] == '\0' || buf[*count + 1] == '\0');
  }
  std::vector<std::string> names;
  // Each name is read up to its NUL and the step goes one past it: after "Video" i is 6, where the
  // next name starts. A cut last name ends at a NUL too, so the loop passes *count and stops.
  for (size_t i = 0; i < *count;) {
    std::string name(buf.data() + i);
    names.push_back(name);
    i += name.size() + 1;
  }
  return names;
}

class ProfileTest : public qv::test::RootedTest {
 protected:
  std::string Path(const std::string& name) const { return m_root.dir() + "/" + name; }
};

// LF and CR LF line ends mixed, as files edited by hand come.
const char kSample[] =
    "; settings\n"
    "[Video]\r\n"
    "Prefer-Item=3\n"
    "Prefer-P0 = Standard  \r\n"
    "prefer-p0=Second copy\n"
    "Quoted=\"  with blanks  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "NoValue\n"
    ";Commented=1\n"
    "Start Hour=1\n"
    "\n"
    "[vinputParam]\n"
    "ubParam[3]=0x0000001F\n"
    "  ubParam[10]  =  7\n"
    "[Ints]\n"
    "dec=1234\n"
    "neg=-5\n"
    "hex=0x1f\n"
    "HEXUP=0XFF\n"
    "max=4294967295\n"
    "maxhex=0xFFFFFFFF\n"
    "minus1=-1\n"
    "plus=+7\n"
    "neghex=-0x10\n"
    "trailing=12abc\n"
    "letters=abc\n"
    "wraps=4294967297\n"
    "empty=\n"
    "[VIDEO]\n"
    "Prefer-Item=99\n"
    "Only=in second section\n";

// The sample has a [Video] section and later a [VIDEO] one. Since names ignore case they are the
// same name, and the search stays in the first, so a key that stands only in the second gives the
// default.
TEST_F(ProfileTest, ReadsStringsAsWindowsDoes) {
  std::string file = Path("sample.ini");
  WriteText(file, kSample);
  struct Case {
    const char* name;
    const char* app;
    const char* key;
    const char* def;
    std::string file;
    uint32_t size;
    std::string expected;
  };
  // Blanks around a value go first and then one matching pair of quotes, which is why blanks
  // inside the quotes survive. A key with nothing after '=' counts as found and gives an empty
  // string, while a line without '=' gives the default. The size includes the terminator, so a
  // value or default is cut to size - 1 characters.
  const Case cases[] = {
      {"plain value", "Video", "Prefer-Item", "d", file, 260, "3"},
      {"names ignore case", "vIDEO", "PREFER-ITEM", "d", file, 260, "3"},
      {"blanks trimmed, first duplicate wins", "Video", "Prefer-P0", "d", file, 260, "Standard"},
      {"double quotes stripped", "Video", "Quoted", "d", file, 260, "  with blanks  "},
      {"single quotes stripped", "Video", "Single", "d", file, 260, "x"},
      {"an unpaired quote stays", "Video", "Half", "d", file, 260, "\"open"},
      {"empty value is no default", "Video", "Empty", "d", file, 260, ""},
      {"line without '=' is missing", "Video", "NoValue", "d", file, 260, "d"},
      {"comment is missing", "Video", ";Commented", "d", file, 260, "d"},
      {"key with a blank", "Video", "Start Hour", "d", file, 260, "1"},
      {"key with brackets", "vinputParam", "ubParam[3]", "d", file, 260, "0x0000001F"},
      {"key with brackets, blanks around", "vinputParam", "ubParam[10]", "d", file, 260, "7"},
      {"only the first section of a name", "Video", "Only", "d", file, 260, "d"},
      {"missing key", "Video", "Nope", "default", file, 260, "default"},
      {"missing section", "Audio", "Prefer-Item", "default", file, 260, "default"},
      {"missing file", "Video", "Prefer-Item", "default", Path("none.ini"), 260, "default"},
      {"null default", "Video", "Nope", nullptr, file, 260, ""},
      {"default loses trailing blanks", "Video", "Nope", "NG  ", file, 260, "NG"},
      {"value cut to size - 1", "Video", "Prefer-P0", "d", file, 5, "Stan"},
      {"default cut to size - 1", "Video", "Nope", "PREFER_ERROR", file, 7, "PREFER"},
      {"size 1 leaves only the terminator", "Video", "Prefer-P0", "d", file, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, GetString(c.app, c.key, c.def, c.file, c.size));
  }
  // With size 0 there is no room even for the terminator, so the byte must stay as it was.
  // GetString cannot check this, as it expects a NUL at the count.
  char untouched = 'X';
  EXPECT_EQ(0u, GetPrivateProfileStringA("Video", "Prefer-Item", "d", &untouched, 0, file.c_str()));
  EXPECT_EQ('X', untouched);
}

// A profile read once answers every lookup as the calls do, and keeps answering from what it read: a reader of
// many keys parses the file once, not once per key.
TEST_F(ProfileTest, AProfileReadOnceAnswersAsTheCallsDo) {
  const std::string file = Path("sample.ini");
  // Lines before the first header and lines under "[]" both belong to the section with the empty
  // name. The first of them wins, as with other repeated names, so "Before" has to give "the first
  // header".
  WriteText(file, std::string("Before=the first header\n[]\nBefore=an empty name\n") + kSample);
  const ProfileFile profile(file.c_str());
  ASSERT_TRUE(profile.Exists());
  const std::pair<const char*, const char*> lookups[] = {
      {"", "Before"},      {"Video", "Prefer-Item"}, {"vIDEO", "PREFER-P0"}, {"Video", "Quoted"},
      {"Video", "Half"},   {"Video", "Empty"},       {"Video", "NoValue"},   {"Video", "Only"},
      {"Ints", "neghex"},  {"Ints", "wraps"},        {"Ints", "letters"},    {"vinputParam", "ubParam[10]"},
      {"Audio", "Nope"},
  };
  for (const auto& [app, key] : lookups) {
    SCOPED_TRACE(std::string(app) + "/" + key);
    // Eight bytes are too few for some values, so cutting is compared as well: "the first header"
    // comes back as "the fir". The default loses its trailing blank and then just fits with its
    // seven characters.
    char value[8] = {};
    const uint32_t n = profile.GetString(app, key, "default ", value, sizeof value);
    EXPECT_EQ(GetString(app, key, "default ", file, sizeof value), std::string(value, n));
    EXPECT_EQ(GetPrivateProfileIntA(app, key, -7, file.c_str()), profile.GetInt(app, key, -7));
  }
  char value[32];
  profile.GetString("", "Before", "", value, sizeof value);
  EXPECT_STREQ("the first header", value);

  // The file now says 5, but the profile must go on answering 3 from the text it read before.
  WriteText(file, "[Video]\nPrefer-Item=5\n");
  EXPECT_EQ(3u, profile.GetInt("Video", "Prefer-Item", 0)) << "the file as it was read";
  EXPECT_FALSE(ProfileFile(Path("none.ini").c_str()).Exists());
  // A profile of a missing file can still be asked, and answers with the defaults.
  EXPECT_EQ(9u, ProfileFile(Path("none.ini").c_str()).GetInt("Video", "Prefer-Item", 9));
}

TEST_F(ProfileTest, ReadsIntegers) {
  std::string file = Path("ints.ini");
  WriteText(file, kSample);
  struct Case {
    const char* key;
    int32_t def;
    uint32_t expected;
  };
  // Results are 32-bit and wrap: 4294967297 is 2^32 + 1 and gives 1, and -5 gives 4294967291.
  // Reading stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives 0.
  // The default is for a missing key or an empty value, not for a value that is no number; a
  // default of -1 comes back as 0xFFFFFFFF.
  const Case cases[] = {
      {"dec", 9, 1234},
      {"neg", 9, static_cast<uint32_t>(-5)},
      {"hex", 9, 0x1F},
      {"HEXUP", 9, 0xFF},
      {"max", 9, 4294967295u},
      {"maxhex", 9, 0xFFFFFFFFu},
      {"minus1", 9, 0xFFFFFFFFu},
      {"plus", 9, 7},
      {"neghex", 9, static_cast<uint32_t>(-16)},
      {"trailing", 9, 12},
      {"letters", 9, 0},
      {"wraps", 9, 1},
      {"empty", 9, 9},
      {"missing", -1, 0xFFFFFFFFu},
      {"missing", 16, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.expected, GetPrivateProfileIntA("Ints", c.key, c.def, file.c_str()));
  }
  EXPECT_EQ(0x1Fu, GetPrivateProfileIntA("VINPUTPARAM", "UBPARAM[3]", 0, file.c_str()));
  EXPECT_EQ(2u, GetPrivateProfileIntA("Ints", "dec", 2, Path("none.ini").c_str()));
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
  std::string file = Path("lists.ini");
  WriteText(file, kSample);
  uint32_t count = 0;
  using Names = std::vector<std::string>;
  // The later [VIDEO] is a repeat of [Video], so the name is listed once, in its first spelling
  // and place.
  EXPECT_EQ((Names{"Video", "vinputParam", "Ints"}), GetList(nullptr, file, 260, &count));
  EXPECT_EQ(23u, count);  // "Video\0vinputParam\0Ints\0"
  EXPECT_EQ((Names{"ubParam[3]", "ubParam[10]"}), GetList("vinputparam", file, 260, &count));
  // Two of the 16 bytes go to the closing NULs, which leaves 14: "Video" and its NUL take 6, and 8
  // remain for "vinputPa".
  EXPECT_EQ((Names{"Video", "vinputPa"}), GetList(nullptr, file, 16, &count)) << "cut short";
  EXPECT_EQ(14u, count);
  // GetList passes "ignored" as the default, yet a list for a missing section has to come back
  // empty.
  EXPECT_EQ(Names{}, GetList("Nope", file, 260, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(Names{}, GetList(nullptr, Path("none.ini"), 260, &count));

  std::vector<char> buf(64, 'X');
  EXPECT_EQ(23u, GetPrivateProfileSectionNamesA(buf.data(), 64, file.c_str()));
  // Offset 18 lies behind "Video" with its NUL (6) and "vinputParam" with its NUL (12).
  EXPECT_EQ("Ints", std::string(buf.data() + 18));
}

// 100,000 sections, every name twice in another case, and a section of 100,000 keys: each listed once, in the
// order of its first line. The lists are built in one pass over the file.
TEST_F(ProfileTest, ListsHundredsOfThousandsOfNamesOnce) {
  constexpr int kCount = 100000;
  std::string text;
  for (int i = 0; i < kCount; ++i) text += "[Section" + std::to_string(i) + "]\nk=v\n";
  for (int i = 0; i < kCount; ++i) text += "[SECTION" + std::to_string(i) + "]\n";
  text += "[Keys]\n";
  // Each KEY line repeats the Key line before it in another case, so 200,000 lines hold 100,000
  // different keys.
  for (int i = 0; i < kCount; ++i) text += "Key" + std::to_string(i) + "=v\nKEY" + std::to_string(i) + "=w\n";
  const std::string file = Path("many.ini");
  WriteText(file, text);
  uint32_t count = 0;
  // The buffer of 4 << 20 bytes has room for the whole list: 100,000 names of at most 12
  // characters and a NUL need no more than 1.3 million. A smaller one could cut the list and spoil
  // the counts.
  const std::vector<std::string> sections = GetList(nullptr, file, 4 << 20, &count);
  // The one extra section is [Keys], which comes last because the list follows the order of first
  // lines.
  ASSERT_EQ(size_t{kCount} + 1, sections.size());
  EXPECT_EQ("Section0", sections.front());
  EXPECT_EQ("Section99999", sections[kCount - 1]);
  EXPECT_EQ("Keys", sections.back());
  const std::vector<std::string> keys = GetList("keys", file, 4 << 20, &count);
  ASSERT_EQ(size_t{kCount}, keys.size());
  EXPECT_EQ("Key99999", keys.back());
}

TEST_F(ProfileTest, BareNamesLiveInTheWindowsDirectory) {
  WriteText(WindowsDir() + "/vtr.ini", "[VideoTape]\r\nPal=1\r\n");
  EXPECT_EQ(1u, GetPrivateProfileIntA("VideoTape", "Pal", 2, "vtr.ini"));
  // The file is written through its bare name and read back by its full path, which shows that
  // reads and writes resolve the name alike.
  ASSERT_TRUE(WritePrivateProfileStringA("VideoTape", "Pal", "0", "vtr.ini"));
  EXPECT_EQ("[VideoTape]\r\nPal=0\r\n", ReadText(WindowsDir() + "/vtr.ini"));

  // A drive path lands below the root, in a folder named after the drive letter, with the
  // backslash turned into a slash.
  ASSERT_TRUE(WritePrivateProfileStringA("Output File", "video", "d:\\out\\a.m2v", "c:\\qv-param.ini"));
  EXPECT_EQ("[Output File]\r\nvideo=d:\\out\\a.m2v\r\n", ReadText(m_root.root() + "/drives/c/qv-param.ini"));
  EXPECT_EQ("d:\\out\\a.m2v", GetString("Output File", "video", "", "c:\\qv-param.ini"));

  // The paths the calls use, for a caller that writes the same files another way.
  EXPECT_EQ(WindowsDir() + "/vtr.ini", ProfilePath("vtr.ini"));
  // A null name stands for win.ini in the Windows directory.
  EXPECT_EQ(WindowsDir() + "/win.ini", ProfilePath(nullptr));
  EXPECT_EQ(m_root.root() + "/drives/c/qv-param.ini", ProfilePath("c:\\qv-param.ini"));
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
  std::string file = Path("edit.ini");
  // Has LF line ends on purpose, so that the results below show whether a call rewrote the file.
  const std::string original =
      "; installed profile\n"
      "[Video]\n"
      "Prefer-Item=3\n"
      "Prefer-P0=Standard\n"
      "\n"
      "[Time-Code]\n"
      "StartTc-Cnt=1\n"
      "prefer-p0=not this section\n";
  struct Case {
    const char* name;
    const char* app;
    const char* key;
    const char* value;
    bool ok;
    std::string expected;  // the whole file afterwards, CR LF
  };
  // A call that changes something rewrites the whole file with CR LF, even the lines it did not
  // touch; one that changes nothing leaves the LF bytes alone. A new key goes behind the last
  // filled line of its section, and a new section gets a blank line before it. A deleted section
  // takes its closing blank line with it, while the comment above its header stays.
  const Case cases[] = {
      {"replace in place, spelling of the file kept", "VIDEO", "prefer-item", "4", true,
       "; installed profile\r\n[Video]\r\nPrefer-Item=4\r\nPrefer-P0=Standard\r\n\r\n"
       "[Time-Code]\r\nStartTc-Cnt=1\r\nprefer-p0=not this section\r\n"},
      {"append to the section, before its blank line", "Video", "Prefer-P1", "Fast", true,
       "; installed profile\r\n[Video]\r\nPrefer-Item=3\r\nPrefer-P0=Standard\r\nPrefer-P1=Fast\r\n\r\n"
       "[Time-Code]\r\nStartTc-Cnt=1\r\nprefer-p0=not this section\r\n"},
      {"append to the last section", "Time-Code", "StartTC00", "01:00:00:00", true,
       "; installed profile\r\n[Video]\r\nPrefer-Item=3\r\nPrefer-P0=Standard\r\n\r\n"
       "[Time-Code]\r\nStartTc-Cnt=1\r\nprefer-p0=not this section\r\nStartTC00=01:00:00:00\r\n"},
      {"new section at the end", "Audio-MPEGA", "InputGain", "2", true,
       "; installed profile\r\n[Video]\r\nPrefer-Item=3\r\nPrefer-P0=Standard\r\n\r\n"
       "[Time-Code]\r\nStartTc-Cnt=1\r\nprefer-p0=not this section\r\n\r\n[Audio-MPEGA]\r\nInputGain=2\r\n"},
      {"delete a key", "Video", "Prefer-P0", nullptr, true,
       "; installed profile\r\n[Video]\r\nPrefer-Item=3\r\n\r\n"
       "[Time-Code]\r\nStartTc-Cnt=1\r\nprefer-p0=not this section\r\n"},
      {"delete a section", "video", nullptr, nullptr, true,
       "; installed profile\r\n[Time-Code]\r\nStartTc-Cnt=1\r\nprefer-p0=not this section\r\n"},
      {"deleting what is not there changes nothing", "Nope", "x", nullptr, true, original},
      {"null section only flushes", nullptr, nullptr, nullptr, false, original},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same text, so none depends on what an earlier one wrote.
    WriteText(file, original);
    EXPECT_EQ(c.ok, WritePrivateProfileStringA(c.app, c.key, c.value, file.c_str()));
    EXPECT_EQ(c.expected, ReadText(file));
  }
}

TEST_F(ProfileTest, WriteThenRead) {
  std::string file = Path("new.ini");
  ASSERT_TRUE(WritePrivateProfileStringA("InputParam", "szOutputFileName", "c:\\out\\a.m2t", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("InputParam", "udwSystemRate", "4294967295", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Info", "TotalJob", "2", file.c_str()));
  // Goes back to the first section after [Info] was added, so the key has to be inserted in the
  // middle, before the blank line, and not at the end of the file.
  ASSERT_TRUE(WritePrivateProfileStringA("InputParam", "uwVideoPID", "0x1E1", file.c_str()));
  EXPECT_EQ(
      "[InputParam]\r\nszOutputFileName=c:\\out\\a.m2t\r\nudwSystemRate=4294967295\r\nuwVideoPID=0x1E1\r\n\r\n"
      "[Info]\r\nTotalJob=2\r\n",
      ReadText(file));
  EXPECT_EQ("c:\\out\\a.m2t", GetString("InputParam", "szOutputFileName", "NG", file));
  EXPECT_EQ(0xFFFFFFFFu, GetPrivateProfileIntA("InputParam", "udwSystemRate", -1, file.c_str()));
  EXPECT_EQ(0x1E1u, GetPrivateProfileIntA("InputParam", "uwVideoPID", -1, file.c_str()));
  EXPECT_EQ(2u, GetPrivateProfileIntA("Info", "TotalJob", 0, file.c_str()));

  // The call creates a missing file, as the first write above shows, but not a missing folder.
  EXPECT_FALSE(WritePrivateProfileStringA("a", "b", "c", Path("nodir/x.ini").c_str()));
  EXPECT_EQ(kErrorPathNotFound, GetLastError());
}

// Three processes write different keys of one file at the same time; no write may be lost.
TEST(ProfileCrossProcessTest, ConcurrentWritersLoseNothing) {
  constexpr int kKeys = 60;
  const std::string role = qv::test::ChildRole();
  // True for a role that starts with "writer", so one branch serves all three children, and the
  // role's own name keeps their keys apart.
  if (role.rfind("writer", 0) == 0) {
    const char* file = std::getenv("QV_TEST_FILE");
    for (int i = 0; i < kKeys; ++i) {
      std::string key = role + "-" + std::to_string(i);
      // A failed write ends the child with 1, which the parent sees when it waits for it.
      if (!WritePrivateProfileStringA("Keys", key.c_str(), std::to_string(i).c_str(), file)) ::_exit(1);
    }
    ::_exit(0);
  }
  // Only the parent gets here; the children take the file's path from the environment and need no
  // root of their own.
  qv::test::TempRoot root;
  std::string file = root.dir() + "/shared.ini";
  ::setenv("QV_TEST_FILE", file.c_str(), 1);
  // The variable was set just above because the children get it from the parent's environment, so
  // it has to be there before the first one starts.
  const char* roles[] = {"writerA", "writerB", "writerC"};
  {
    std::vector<std::unique_ptr<qv::test::ChildProcess>> children;
    // All three are started before the first is waited for, so that their writes can overlap.
    for (const char* r : roles) {
      children.push_back(
          std::make_unique<qv::test::ChildProcess>("ProfileCrossProcessTest.ConcurrentWritersLoseNothing", r));
      ASSERT_TRUE(children.back()->started());
    }
    for (auto& child : children) EXPECT_EQ(0, child->Wait());
  }
  // The file must hold 3 times 60 keys. A writer that put back a text it had read before another's
  // write would drop that key, and a dropped key reads as the default -1, or 4294967295, which
  // matches no i from 0 to 59.
  for (const char* r : roles) {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = std::string(r) + "-" + std::to_string(i);
      EXPECT_EQ(static_cast<uint32_t>(i), GetPrivateProfileIntA("Keys", key.c_str(), -1, file.c_str())) << key;
    }
  }
}

}  // namespace
}  // namespace qv::sys
