/*
 * Exercises a registry kept in hive files through its Windows-style calls, the RegKey wrapper and
 * the qvreg command-line tool. Data typically goes in through one handle and comes back through a
 * second handle, another process or the tool, which shows that it does not live in the first
 * handle alone. Other tests write a damaged hive file by hand and check what the next open makes
 * of it. The fixture's root holds the hive, and its Restart() must come between creating volatile
 * keys and checking that they are gone. The concurrency tests share the manager key and a fixed
 * rule for names and values, so that writers and checker agree without passing data.
 */
#include "platform/sys/Registry.h"

#include "platform/sys/DebugOutput.h"
#include "platform/sys/LastError.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/RetryAfterSignal.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qv::sys {
namespace {

// Gives an error code the type the registry calls return, so both sides of a comparison match.
constexpr LONG E(WinError e) { return static_cast<LONG>(e); }
constexpr LONG kOk = E(kErrorSuccess);

constexpr char kManagerKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99";
constexpr char kDlInfoKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\DL Info";

class RegistryTest : public qv::test::RootedTest {
 protected:
  // The caller owns the returned handle. Tests that ignore the result want just the key to exist.
  // The check is an EXPECT because gtest's ASSERT macros return without a value and so can't be
  // used in a function that returns one.
  static RegKey Create(const char* path, uint32_t options = REG_OPTION_NON_VOLATILE, HKEY root = HKEY_LOCAL_MACHINE) {
    RegKey key;
    EXPECT_EQ(kOk, key.Create(root, path, options)) << path;
    return key;
  }
  // The handle is local, so this only probes: it tells whether a path opens and with which status,
  // and leaves the caller nothing to close.
  static LONG OpenStatus(const char* path, HKEY root = HKEY_LOCAL_MACHINE) {
    RegKey key;
    return key.Open(root, path);
  }
  static std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
  std::string HivePath() const { return m_root.root() + "/registry/HKLM.hive"; }
  /// Replaces the machine hive's file with `text`, as a damaged or hand-made hive would be.
  void WriteHive(const std::string& text) const {
    // A test may call this before anything has been written, so the folder need not exist yet.
    std::filesystem::create_directories(m_root.root() + "/registry");
    std::ofstream out(HivePath(), std::ios::binary | std::ios::trunc);
    out << text;
  }
};

TEST_F(RegistryTest, OpenReportsMissingKeyAndCreateReportsWhatItDid) {
  // A non-null start value, so that the null check below proves a failed open clears the output
  // handle.
  HKEY h = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(E(kErrorFileNotFound), RegOpenKeyExA(HKEY_LOCAL_MACHINE, kManagerKey, 0, KEY_READ, &h));
  EXPECT_EQ(nullptr, h);

  uint32_t disposition = 0;
  RegKey key;
  ASSERT_EQ(kOk, key.Create(HKEY_LOCAL_MACHINE, kManagerKey, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  EXPECT_EQ(kOk, OpenStatus("SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760")) << "intermediate keys are created";
  ASSERT_EQ(kOk, key.Create(HKEY_LOCAL_MACHINE, kManagerKey, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  // The same wrapper supplies the parent handle and receives the new one, so the old handle has to
  // stay open until the new key has been created.
  ASSERT_EQ(kOk, key.Create(key.Get(), "DummyBoard", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition) << "a path relative to an open key";

  // One trailing separator is accepted, while a leading or doubled one leaves an empty component
  // and is refused. A slash does not separate, so "SOFTWARE/Velmora Technologies, Inc." is looked
  // up as a single name and is merely not found.
  struct PathCase {
    const char* name;
    std::string path;
    LONG status;
  };
  const PathCase cases[] = {
      {"trailing separator", std::string(kManagerKey) + "\\", kOk},
      {"empty path opens the root", "", kOk},
      {"leading separator", "\\SOFTWARE", E(kErrorBadPathname)},
      {"empty component", "SOFTWARE\\\\Velmora Technologies, Inc.", E(kErrorBadPathname)},
      {"slash is part of a name", "SOFTWARE/Velmora Technologies, Inc.", E(kErrorFileNotFound)},
      {"name too long", "SOFTWARE\\" + std::string(256, 'x'), E(kErrorInvalidParameter)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, OpenStatus(c.path.c_str()));
  }
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  RegKey key = Create("Software\\MixedCase\\Sub");
  // The second write replaces the data but keeps the first spelling of the name. The enumeration
  // further down shows both effects: index 0 is still "Print Mode", and there is no index 1.
  ASSERT_EQ(kOk, RegSetString(key.Get(), "Print Mode", "print all"));
  ASSERT_EQ(kOk, RegSetString(key.Get(), "PRINT MODE", "print error")) << "the same value under another spelling";

  for (const char* spelling : {"SOFTWARE\\MIXEDCASE\\SUB", "software\\mixedcase\\sub", "SoFtWaRe\\mixedCASE\\sUb"}) {
    SCOPED_TRACE(spelling);
    RegKey other;
    ASSERT_EQ(kOk, other.Open(HKEY_LOCAL_MACHINE, spelling));
    for (const char* valueName : {"print mode", "Print Mode", "PRINT MODE"}) {
      std::string text;
      EXPECT_EQ(kOk, RegGetString(other.Get(), valueName, &text));
      EXPECT_EQ("print error", text);
    }
  }

  RegKey software;
  ASSERT_EQ(kOk, software.Open(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  char name[64];
  // The count goes in as the buffer's size and comes out as the name's length, so it has to be set
  // again before each enumeration call.
  uint32_t cch = sizeof name;
  ASSERT_EQ(kOk, RegEnumKeyExA(software.Get(), 1, name, &cch));  // after "Classes"
  EXPECT_STREQ("MixedCase", name);
  cch = sizeof name;
  ASSERT_EQ(kOk, RegEnumValueA(key.Get(), 0, name, &cch, nullptr, nullptr, nullptr));
  EXPECT_STREQ("Print Mode", name);
  cch = sizeof name;
  EXPECT_EQ(E(kErrorNoMoreItems), RegEnumValueA(key.Get(), 1, name, &cch, nullptr, nullptr, nullptr));

  uint32_t disposition = 0;
  RegKey again;
  ASSERT_EQ(kOk, again.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\MIXEDCASE", 0, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
  using namespace std::string_view_literals;
  struct TypeCase {
    const char* name;
    uint32_t type;
    // Views made with the sv suffix keep embedded NULs, where a plain C string would end at the
    // first one.
    std::string_view written;
    std::string_view read;
  };
  // Where the two columns differ, the data was normalised. A REG_SZ ends at its first NUL and gets
  // one if it has none: the five bytes of "ab\0zz" come back as three, and no bytes at all come
  // back as one NUL. A REG_MULTI_SZ gets its closing extra NUL, so "a\0bc\0" grows from five bytes
  // to six.
  const TypeCase cases[] = {
      {"Print Mode", REG_SZ, "print all\0"sv, "print all\0"sv},
      {"string without its NUL", REG_SZ, "abc"sv, "abc\0"sv},
      {"string with bytes after its NUL", REG_SZ, "ab\0zz"sv, "ab\0"sv},
      {"empty string", REG_SZ, ""sv, "\0"sv},
      {"tab\tnew\nline 100%", REG_SZ, "50%\ttab\nline\r\x7f\xe9\0"sv, "50%\ttab\nline\r\x7f\xe9\0"sv},
      {"expand", REG_EXPAND_SZ, "%TEMP%\\x\0"sv, "%TEMP%\\x\0"sv},
      {"NumOfCard", REG_DWORD, "\x78\x56\x34\x12"sv, "\x78\x56\x34\x12"sv},
      {"binary", REG_BINARY, "\0\x01\xff\0"sv, "\0\x01\xff\0"sv},
      {"multi", REG_MULTI_SZ, "a\0bc\0"sv, "a\0bc\0\0"sv},
      {"none", REG_NONE, ""sv, ""sv},
  };
  RegKey key = Create(kManagerKey);
  for (const auto& c : cases) {
    ASSERT_EQ(kOk, RegSetValueExA(key.Get(), c.name, c.type, reinterpret_cast<const uint8_t*>(c.written.data()),
                                  static_cast<uint32_t>(c.written.size())))
        << c.name;
  }
  RegKey reader;  // another handle, so every value comes back from the file
  ASSERT_EQ(kOk, reader.Open(HKEY_LOCAL_MACHINE, kManagerKey));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t type = 99, size = 0;
    // A null data pointer asks for the type and size alone, which is how a caller learns how much
    // room to provide.
    ASSERT_EQ(kOk, RegQueryValueExA(reader.Get(), c.name, &type, nullptr, &size));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.read.size(), size);
    // Eight spare bytes of 0xAA follow the data. The second call has to bring the size down from
    // the buffer's capacity to the value's length, otherwise the resize below keeps some of them
    // and the comparison fails.
    std::vector<uint8_t> data(size + 8, 0xAA);
    size = static_cast<uint32_t>(data.size());
    ASSERT_EQ(kOk, RegQueryValueExA(reader.Get(), c.name, &type, data.data(), &size));
    data.resize(size);
    EXPECT_EQ(Bytes(c.read), data);
  }

  // The top bit of this number is set, so a conversion through a signed type that changed it would
  // show.
  ASSERT_EQ(kOk, RegSetDword(key.Get(), "EncodeTime", 0xDEADBEEF));
  ASSERT_EQ(kOk, RegSetString(key.Get(), "BoardType", "SA"));
  uint32_t dword = 0;
  std::string text;
  EXPECT_EQ(kOk, RegGetDword(reader.Get(), "EncodeTime", &dword));
  EXPECT_EQ(0xDEADBEEFu, dword);
  EXPECT_EQ(kOk, RegGetString(reader.Get(), "BoardType", &text));
  EXPECT_EQ("SA", text);
  // The typed getters do not convert: a value of another type gives its own status, distinct from
  // the one for a missing value.
  EXPECT_EQ(E(kErrorUnsupportedType), RegGetDword(reader.Get(), "BoardType", &dword));
  EXPECT_EQ(E(kErrorUnsupportedType), RegGetString(reader.Get(), "EncodeTime", &text));
  EXPECT_EQ(E(kErrorFileNotFound), RegGetDword(reader.Get(), "AIFVER", &dword));
}

TEST_F(RegistryTest, DefaultValueIsTheNullOrEmptyName) {
  // The parent is made first and without the volatile option. Created along with Board2 in one
  // volatile call, it would become volatile as well.
  RegKey dlInfo = Create(kDlInfoKey);
  // the download mode of a board: the default value of its volatile "Board<N>" subkey
  RegKey board = Create((std::string(kDlInfoKey) + "\\Board2").c_str(), REG_OPTION_VOLATILE);
  char mode[32] = "stale";
  uint32_t size = sizeof mode;
  // Creating a key does not give it a default value; until one is set, the query reports it as
  // missing.
  EXPECT_EQ(E(kErrorFileNotFound), RegQueryValueExA(board.Get(), nullptr, nullptr, (uint8_t*)mode, &size));

  const char kMode[] = "mpeg2 encode";
  // The size includes the terminating NUL: 12 characters and the NUL make 13 bytes, which is also
  // what the query must report.
  ASSERT_EQ(kOk, RegSetValueExA(board.Get(), nullptr, REG_SZ, (const uint8_t*)kMode, sizeof kMode));
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    size = sizeof mode;
    uint32_t type = 0;
    ASSERT_EQ(kOk, RegQueryValueExA(board.Get(), name, &type, (uint8_t*)mode, &size));
    EXPECT_EQ(REG_SZ, type);
    EXPECT_EQ(sizeof kMode, size);
    EXPECT_STREQ(kMode, mode);
  }
  // Enumeration lists the default value as well, under an empty name of length 0.
  char name[8] = "x";
  uint32_t cch = sizeof name;
  ASSERT_EQ(kOk, RegEnumValueA(board.Get(), 0, name, &cch, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, cch);
  EXPECT_STREQ("", name);
  EXPECT_EQ(kOk, RegDeleteValueA(board.Get(), ""));
  // Deleted under the empty name, the value is gone under the null name too. With type, data and
  // size all null, the query is a plain test for existence.
  EXPECT_EQ(E(kErrorFileNotFound), RegQueryValueExA(board.Get(), nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryTest, BufferSizesFollowTheCallersBuffer) {
  RegKey key = Create(kManagerKey);
  ASSERT_EQ(kOk, RegSetString(key.Get(), "Print Mode", "print all"));  // 10 bytes with its NUL
  ASSERT_EQ(kOk, RegSetDword(key.Get(), "NumOfCard", 3));

  struct SizeCase {
    const char* name;
    const char* value;
    bool withData;
    uint32_t bufferSize;
    LONG status;
    uint32_t sizeOut;
    const char* textOut;  // expected buffer contents for strings, else null
  };
  // The size comes back as the number of bytes needed even when the buffer is too small: 9 bytes
  // for "print all" give the more-data status and 10. A missing value leaves the size as it was,
  // here 260.
  const SizeCase cases[] = {
      {"size only", "Print Mode", false, 0, kOk, 10, nullptr},
      {"exact fit", "Print Mode", true, 10, kOk, 10, "print all"},
      {"larger buffer", "Print Mode", true, 260, kOk, 10, "print all"},
      {"no room for the NUL", "Print Mode", true, 9, E(kErrorMoreData), 10, ""},
      {"one byte", "Print Mode", true, 1, E(kErrorMoreData), 10, ""},
      {"DWORD into five bytes", "NumOfCard", true, 5, kOk, 4, nullptr},
      {"DWORD into three bytes", "NumOfCard", true, 3, E(kErrorMoreData), 4, nullptr},
      {"missing value", "Print File", true, 260, E(kErrorFileNotFound), 260, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[300];
    // Without this fill, an empty string in a too-small buffer could be a leftover zero. With it,
    // the NUL must have been written by the call.
    std::memset(buffer, 'Z', sizeof buffer);
    uint32_t size = c.bufferSize;
    EXPECT_EQ(c.status, RegQueryValueExA(key.Get(), c.value, nullptr, c.withData ? (uint8_t*)buffer : nullptr, &size));
    EXPECT_EQ(c.sizeOut, size);
    if (c.textOut) {
      EXPECT_STREQ(c.textOut, buffer);
    }
  }
  uint32_t count = 0;
  // The stated size is one more than the value needs. A DWORD still writes just its own four
  // bytes, so count receives exactly 3.
  uint32_t size = 5;
  ASSERT_EQ(kOk, RegQueryValueExA(key.Get(), "NumOfCard", nullptr, (uint8_t*)&count, &size));
  EXPECT_EQ(3u, count);
  // Data without a size is refused, since the call could not know how much room there is.
  EXPECT_EQ(E(kErrorInvalidParameter), RegQueryValueExA(key.Get(), "NumOfCard", nullptr, (uint8_t*)&count, nullptr));
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
  RegKey top = Create("SOFTWARE\\Top");
  Create("SOFTWARE\\Top\\A\\Deep");
  Create("SOFTWARE\\Top\\B", REG_OPTION_VOLATILE);
  Create("SOFTWARE\\Top\\C");
  ASSERT_EQ(kOk, RegSetDword(top.Get(), "v", 1));

  // Set as "v" and deleted as "V": deletion ignores case like every other lookup tested here. The
  // second attempt then finds nothing.
  EXPECT_EQ(kOk, RegDeleteValueA(top.Get(), "V"));
  EXPECT_EQ(E(kErrorFileNotFound), RegDeleteValueA(top.Get(), "v"));
  EXPECT_EQ(E(kErrorAccessDenied), RegDeleteKeyA(top.Get(), "A")) << "a key with subkeys";
  EXPECT_EQ(E(kErrorFileNotFound), RegDeleteKeyA(top.Get(), "Missing"));
  // Null and empty differ for this call: null is an invalid argument, while empty names the key
  // behind the handle itself. For a hive's root, that is denied.
  EXPECT_EQ(E(kErrorInvalidParameter), RegDeleteKeyA(top.Get(), nullptr));
  EXPECT_EQ(E(kErrorAccessDenied), RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""));
  EXPECT_EQ(kOk, RegDeleteKeyA(top.Get(), "b")) << "a volatile leaf";
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("SOFTWARE\\Top\\B"));

  // The tree call removes A together with Deep, which the plain delete above refused to do because
  // A has a subkey.
  EXPECT_EQ(kOk, RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\top\\a"));
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("SOFTWARE\\Top\\A"));
  EXPECT_EQ(kOk, OpenStatus("SOFTWARE\\Top\\C")) << "siblings stay";
  EXPECT_EQ(E(kErrorFileNotFound), RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Top\\A"));

  // a null subkey empties the key and keeps it
  Create("SOFTWARE\\Top\\V", REG_OPTION_VOLATILE);
  ASSERT_EQ(kOk, RegSetDword(top.Get(), "w", 2));
  // The handle must survive this call: the two checks below use it to show that the subkeys and
  // values are gone, but the key is not.
  EXPECT_EQ(kOk, RegDeleteTreeA(top.Get(), nullptr));
  char name[16];
  uint32_t cch = sizeof name;
  EXPECT_EQ(E(kErrorNoMoreItems), RegEnumKeyExA(top.Get(), 0, name, &cch));
  EXPECT_EQ(E(kErrorFileNotFound), RegQueryValueExA(top.Get(), "w", nullptr, nullptr, nullptr));
  // This works only because the key was emptied first; with subkeys left it would be denied, as A
  // was.
  EXPECT_EQ(kOk, RegDeleteKeyA(top.Get(), "")) << "an empty subkey deletes the key itself";
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("SOFTWARE\\Top"));
}

// A handle belongs to the key it was opened on and not to the path. If it were looked up again by
// name, old handles would silently start writing to an unrelated new key.
TEST_F(RegistryTest, HandleOfDeletedKeyFailsEvenAfterRecreation) {
  RegKey key = Create(kManagerKey);
  ASSERT_EQ(kOk, RegSetDword(key.Get(), "Max Job", 4));
  ASSERT_EQ(kOk, RegDeleteTreeA(HKEY_LOCAL_MACHINE, kManagerKey));

  // Runs the same calls twice, first while no key has this name and then when a new one does. The
  // captured key keeps its old handle throughout.
  auto expectDeleted = [&](const char* when) {
    SCOPED_TRACE(when);
    HKEY h = key.Get();
    char name[64];
    uint32_t cch = sizeof name, size = 0, dword = 0;
    HKEY sub = nullptr;
    EXPECT_EQ(E(kErrorKeyDeleted), RegQueryValueExA(h, "Max Job", nullptr, nullptr, &size));
    EXPECT_EQ(E(kErrorKeyDeleted), RegSetDword(h, "Max Job", 5));
    EXPECT_EQ(E(kErrorKeyDeleted), RegGetDword(h, "Max Job", &dword));
    EXPECT_EQ(E(kErrorKeyDeleted), RegDeleteValueA(h, "Max Job"));
    EXPECT_EQ(E(kErrorKeyDeleted), RegEnumKeyExA(h, 0, name, &cch));
    EXPECT_EQ(E(kErrorKeyDeleted), RegEnumValueA(h, 0, name, &cch, nullptr, nullptr, nullptr));
    // Even an empty path, which elsewhere opens the handle's own key again, fails here.
    EXPECT_EQ(E(kErrorKeyDeleted), RegOpenKeyExA(h, "", 0, KEY_READ, &sub));
    EXPECT_EQ(E(kErrorKeyDeleted), RegCreateKeyExA(h, "Sub", 0, KEY_ALL_ACCESS, &sub, nullptr));
    EXPECT_EQ(E(kErrorKeyDeleted), RegDeleteTreeA(h, nullptr));
  };
  expectDeleted("deleted");
  RegKey recreated = Create(kManagerKey);
  expectDeleted("a new key of the same name");
  // The new key works through its own handle, and the dead handle can still be closed without an
  // error, so cleanup needs no special case.
  EXPECT_EQ(kOk, RegSetDword(recreated.Get(), "Max Job", 6));
  EXPECT_EQ(kOk, key.Close());
}

TEST_F(RegistryTest, VolatileKeysVanishOnRestart) {
  RegKey dlInfo = Create(kDlInfoKey);
  RegKey board;
  uint32_t disposition = 0;
  ASSERT_EQ(kOk, board.Create(dlInfo.Get(), "Board0", REG_OPTION_VOLATILE, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  ASSERT_EQ(kOk, RegSetString(board.Get(), nullptr, "power on"));
  ASSERT_EQ(kOk, RegSetString(dlInfo.Get(), "kept", "yes"));

  RegKey child;
  // A persistent key below a volatile one would lose its parent at the next restart, so it is
  // refused, and the following line checks that no trace of it was created.
  EXPECT_EQ(E(kErrorChildMustBeVolatile), child.Create(board.Get(), "Stable", REG_OPTION_NON_VOLATILE));
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus((std::string(kDlInfoKey) + "\\Board0\\Stable").c_str()));
  EXPECT_EQ(kOk, child.Create(board.Get(), "Fleeting", REG_OPTION_VOLATILE));
  // an existing key keeps what it is, whatever the options say
  ASSERT_EQ(kOk, child.Create(HKEY_LOCAL_MACHINE, kDlInfoKey, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  // The empty path names the volatile key itself. Nothing is created, so the rule about children
  // does not apply and the persistent option is simply ignored.
  ASSERT_EQ(kOk, child.Create(board.Get(), "", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  // a volatile path made in one call: every new key in it is volatile
  RegKey chain = Create("SOFTWARE\\Scratch\\A\\B", REG_OPTION_VOLATILE);
  // the driver's board count, in a volatile key below a persistent one
  RegKey params = Create("System\\CurrentControlSet\\Services\\QvMpg", REG_OPTION_NON_VOLATILE);
  RegKey paramsKey;
  ASSERT_EQ(kOk, paramsKey.Create(params.Get(), "Parameters", REG_OPTION_VOLATILE));
  ASSERT_EQ(kOk, RegSetDword(paramsKey.Get(), "NumOfCard", 2));

  // Ends the life of the volatile keys while this process and its handles carry on. That lets the
  // checks below compare handles taken before the restart with keys opened after it.
  m_root.Restart();

  // Scratch was never created on its own. It came into being as a step on the way to a volatile
  // key, so it vanishes with it, while QvMpg stays and loses just its volatile child.
  const struct {
    const char* path;
    LONG status;
  } after[] = {
      {kDlInfoKey, kOk},
      {"SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\DL Info\\Board0", E(kErrorFileNotFound)},
      {"SOFTWARE\\Scratch", E(kErrorFileNotFound)},
      {"System\\CurrentControlSet\\Services\\QvMpg", kOk},
      {"System\\CurrentControlSet\\Services\\QvMpg\\Parameters", E(kErrorFileNotFound)},
  };
  for (const auto& c : after) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.status, OpenStatus(c.path));
  }
  std::string kept;
  // A handle to a persistent key goes on working across the restart without being reopened.
  EXPECT_EQ(kOk, RegGetString(dlInfo.Get(), "kept", &kept));
  EXPECT_EQ("yes", kept);
  EXPECT_EQ(E(kErrorKeyDeleted), RegSetString(board.Get(), nullptr, "x")) << "an open handle of a vanished key";
}

TEST_F(RegistryTest, HandlesAreValidated) {
  RegKey key = Create(kManagerKey);
  // Release hands over the raw handle without closing it, so the test can close it itself and then
  // reuse the stale number below.
  HKEY raw = key.Release();
  EXPECT_EQ(kOk, RegCloseKey(raw));

  int notAKey = 0;
  // Three kinds of bad handle: null, one already closed, and a pointer to something that is not a
  // key. Each must give a status instead of being used as a key.
  HKEY bogus[] = {nullptr, raw, reinterpret_cast<HKEY>(&notAKey)};
  for (HKEY h : bogus) {
    uint32_t size = 0;
    HKEY out = nullptr;
    EXPECT_EQ(E(kErrorInvalidHandle), RegCloseKey(h));
    EXPECT_EQ(E(kErrorInvalidHandle), RegQueryValueExA(h, "x", nullptr, nullptr, &size));
    EXPECT_EQ(E(kErrorInvalidHandle), RegSetDword(h, "x", 1));
    EXPECT_EQ(E(kErrorInvalidHandle), RegOpenKeyExA(h, "", 0, KEY_READ, &out));
  }
  // Closing a predefined key succeeds and has no effect, whether done directly or through a
  // wrapper, so code may close whatever handle it was given.
  for (HKEY predefined : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
    EXPECT_EQ(kOk, RegCloseKey(predefined));
    RegKey wrapped(predefined);
    EXPECT_EQ(kOk, wrapped.Close());
  }
  EXPECT_EQ(kOk, OpenStatus(kManagerKey)) << "predefined keys stay usable after being closed";

  RegKey moved;
  {
    RegKey first = Create(kManagerKey);
    raw = first.Get();
    // The move leaves first without the handle, so its destruction at the end of the block does
    // not close what moved now owns.
    moved = std::move(first);
  }
  EXPECT_EQ(kOk, RegSetDword(moved.Get(), "alive", 1)) << "the move kept the handle open";
  // Assigning an empty wrapper closes the handle held until then. The raw copy proves it: closing
  // it once more is reported as invalid.
  moved = RegKey();
  EXPECT_EQ(E(kErrorInvalidHandle), RegCloseKey(raw)) << "assignment closed the handle";
}

TEST_F(RegistryTest, AccessAskedForIsEnforced) {
  {
    RegKey key = Create(kManagerKey);
    ASSERT_EQ(kOk, RegSetDword(key.Get(), "Max Job", 1));
    Create((std::string(kManagerKey) + "\\DummyBoard").c_str());
  }
  const LONG denied = E(kErrorAccessDenied);
  struct AccessCase {
    const char* name;
    uint32_t sam;
    LONG query, set, enumKeys;
  };
  // Each status column stands for a right and covers more than one call: query also governs
  // listing values, and set also governs deleting them. Listing subkeys is separate, as the row
  // with KEY_QUERY_VALUE shows: it may list values but not subkeys.
  const AccessCase cases[] = {
      {"read", KEY_READ, kOk, denied, kOk},
      {"write", KEY_WRITE, denied, kOk, denied},
      {"set value only", KEY_SET_VALUE, denied, kOk, denied},
      {"query value only", KEY_QUERY_VALUE, kOk, denied, denied},
      {"all", KEY_ALL_ACCESS, kOk, kOk, kOk},
      {"generic read", 0x80000000, kOk, denied, kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegKey key;
    ASSERT_EQ(kOk, key.Open(HKEY_LOCAL_MACHINE, kManagerKey, c.sam));
    uint32_t size = 0;
    char name[16];
    uint32_t cch = sizeof name;
    // The order matters: the query and the enumeration need the value to exist, and the delete at
    // the end removes it where the access allows.
    EXPECT_EQ(c.query, RegQueryValueExA(key.Get(), "Max Job", nullptr, nullptr, &size));
    EXPECT_EQ(c.query, RegEnumValueA(key.Get(), 0, name, &cch, nullptr, nullptr, nullptr));
    EXPECT_EQ(c.set, RegSetDword(key.Get(), "Max Job", 2));
    EXPECT_EQ(c.set, RegDeleteValueA(key.Get(), "Max Job"));
    {
      // Puts the value back through a handle with full access, because the case's own handle may
      // not be allowed to. The next case relies on it.
      RegKey all = Create(kManagerKey);
      ASSERT_EQ(kOk, RegSetDword(all.Get(), "Max Job", 1));
    }
    // The value enumeration above may have changed the count, so it is set back to the full size.
    cch = sizeof name;
    EXPECT_EQ(c.enumKeys, RegEnumKeyExA(key.Get(), 0, name, &cch));
  }
}

TEST_F(RegistryTest, EnumerationOrderAndBufferLimits) {
  RegKey key = Create("SOFTWARE\\Enum");
  // The underscore shows which case the sort uses. Its code, 0x5F, lies after 'Z' (0x5A) but
  // before 'a' (0x61), so it comes last among upper-cased names and would come first among
  // lower-cased ones.
  for (const char* sub : {"beta", "Alpha", "_under", "Gamma"}) Create((std::string("SOFTWARE\\Enum\\") + sub).c_str());
  for (const char* value : {"zeta", "Eta", "alpha"}) ASSERT_EQ(kOk, RegSetDword(key.Get(), value, 0));

  std::vector<std::string> keys, values;
  char name[32];
  for (uint32_t i = 0;; ++i) {
    // Reset on each pass: after "beta" the count is 4, and left at that it would make "Gamma",
    // which needs 6, fail for lack of room.
    uint32_t cch = sizeof name;
    LONG rc = RegEnumKeyExA(key.Get(), i, name, &cch);
    if (rc == E(kErrorNoMoreItems)) break;
    ASSERT_EQ(kOk, rc);
    EXPECT_EQ(std::strlen(name), cch);
    keys.push_back(name);
  }
  for (uint32_t i = 0;; ++i) {
    uint32_t cch = sizeof name, type = 0;
    LONG rc = RegEnumValueA(key.Get(), i, name, &cch, &type, nullptr, nullptr);
    if (rc == E(kErrorNoMoreItems)) break;
    ASSERT_EQ(kOk, rc);
    EXPECT_EQ(REG_DWORD, type);
    values.push_back(name);
  }
  // subkeys sort by their upper-cased names ('_' after the letters); values stay in the order they were made
  EXPECT_EQ((std::vector<std::string>{"Alpha", "beta", "Gamma", "_under"}), keys);
  EXPECT_EQ((std::vector<std::string>{"zeta", "Eta", "alpha"}), values);

  uint32_t cch = 5;  // "Alpha" needs six with its NUL
  EXPECT_EQ(E(kErrorMoreData), RegEnumKeyExA(key.Get(), 0, name, &cch));
  // "zeta" has four characters, so a count of 4 leaves no room for its NUL.
  cch = 4;
  EXPECT_EQ(E(kErrorMoreData), RegEnumValueA(key.Get(), 0, name, &cch, nullptr, nullptr, nullptr));
  // Here the name fits and the data does not: two bytes are offered for a DWORD, and the size
  // returns the four it needs.
  uint8_t data[2];
  uint32_t size = sizeof data;
  cch = sizeof name;
  EXPECT_EQ(E(kErrorMoreData), RegEnumValueA(key.Get(), 0, name, &cch, nullptr, data, &size));
  EXPECT_EQ(4u, size);
}

TEST_F(RegistryTest, HivesAreSeparateAndClassesRootIsMachineClasses) {
  // The same relative path is then looked up under both roots, and just the user's one has it.
  RegKey user = Create("Software\\OnlyUser", REG_OPTION_NON_VOLATILE, HKEY_CURRENT_USER);
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("Software\\OnlyUser"));
  EXPECT_EQ(kOk, OpenStatus("Software\\OnlyUser", HKEY_CURRENT_USER));

  RegKey progId = Create("KrMpgDeck.Application\\CLSID", REG_OPTION_NON_VOLATILE, HKEY_CLASSES_ROOT);
  ASSERT_EQ(kOk, RegSetString(progId.Get(), nullptr, "{3E8A1C72-5F0D-4B96-A4C3-2D71E09B5F48}"));
  RegKey viaMachine;
  // HKEY_CLASSES_ROOT is another view of SOFTWARE\Classes in the machine hive, so a value written
  // through one is read through the other.
  ASSERT_EQ(kOk, viaMachine.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\KrMpgDeck.Application\\CLSID"));
  std::string clsid;
  EXPECT_EQ(kOk, RegGetString(viaMachine.Get(), "", &clsid));
  EXPECT_EQ("{3E8A1C72-5F0D-4B96-A4C3-2D71E09B5F48}", clsid);
  // As seen from the machine hive this is an ordinary subkey, yet through its predefined handle it
  // counts as a root and can't be deleted.
  EXPECT_EQ(E(kErrorAccessDenied), RegDeleteKeyA(HKEY_CLASSES_ROOT, ""));
}

TEST_F(RegistryTest, DamagedHiveLinesAreSkipped) {
  {
    RegKey key = Create(kManagerKey);
    ASSERT_EQ(kOk, RegSetString(key.Get(), "Print Mode", "print all"));
    ASSERT_EQ(kOk, RegSetDword(key.Get(), "Max Job", 7));
  }
  std::string text;
  ASSERT_EQ(0, ReadWholeFile(HivePath(), &text));
  const std::string path = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99";
  // Fields are separated by tabs. A V line holds a path, a name, a decimal type and the data,
  // either as text after "s:" with %-escapes of two hex digits, or as hex pairs after "x:". So
  // %Z1, the three digits ABC and the type -1 each spoil their line, while the others lack a field
  // or a part that can be done without.
  text += "garbage without fields\n"
          "K\tnothex\tSOFTWARE\\Bad\n"
          "K\t12\t\n"
          "V\t" + path + "\tBroken escape\t1\ts:%Z1\n"
          "V\t" + path + "\tOdd hex\t3\tx:ABC\n"
          "V\t" + path + "\tNegative type\t-1\tx:00\n"
          "V\t" + path + "\tBare text\t1\tx:616263\n"         // a string stored without its NUL
          "V\tSOFTWARE\\Orphan\\Key\tFound\t4\tx:09000000\n"  // a value whose key line was lost
          "V\t" + path + "\tTruncated\t1\ts:abc";               // no line end
  // The length is given because the text begins with a NUL. It ends with a line break, so the line
  // that used to be first stays intact.
  text.insert(0, std::string("\x00\xff\x01\tK\t\n", 7));
  {
    std::ofstream out(HivePath(), std::ios::binary | std::ios::trunc);
    out << text;
  }

  RegKey key;
  ASSERT_EQ(kOk, key.Open(HKEY_LOCAL_MACHINE, kManagerKey, KEY_ALL_ACCESS));
  std::string s;
  uint32_t dword = 0;
  EXPECT_EQ(kOk, RegGetString(key.Get(), "Print Mode", &s));
  EXPECT_EQ("print all", s);
  EXPECT_EQ(kOk, RegGetDword(key.Get(), "Max Job", &dword));
  EXPECT_EQ(7u, dword);
  // A line with one bad field is dropped as a whole, so its value is missing rather than present
  // with partial data.
  for (const char* lost : {"Broken escape", "Odd hex", "Negative type"}) {
    SCOPED_TRACE(lost);
    EXPECT_EQ(E(kErrorFileNotFound), RegQueryValueExA(key.Get(), lost, nullptr, nullptr, nullptr));
  }
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("SOFTWARE\\Bad"));
  // The last line counts even though the file ends without a line break.
  EXPECT_EQ(kOk, RegGetString(key.Get(), "Truncated", &s));
  EXPECT_EQ("abc", s);
  char bare[8];
  // The hive holds the three bytes 61 62 63. The query returns four, so callers can rely on a
  // terminated string even when the stored one is not.
  uint32_t size = sizeof bare;
  ASSERT_EQ(kOk, RegQueryValueExA(key.Get(), "Bare text", nullptr, (uint8_t*)bare, &size));
  EXPECT_EQ(4u, size) << "the missing NUL is counted and written";
  EXPECT_STREQ("abc", bare);

  RegKey orphan;
  // The value line alone is enough to bring its key into being, along with the keys above it. The
  // bytes 09 00 00 00 are little-endian, hence 9.
  ASSERT_EQ(kOk, orphan.Open(HKEY_LOCAL_MACHINE, "software\\orphan\\key"));
  EXPECT_EQ(kOk, RegGetDword(orphan.Get(), "Found", &dword));
  EXPECT_EQ(9u, dword);

  // a write rewrites the file without the damage; handles taken before it stay valid
  ASSERT_EQ(kOk, RegSetDword(key.Get(), "Max Thread", 2));
  // The orphan handle was opened before the rewrite, and its value must have been carried over
  // into the new file.
  EXPECT_EQ(kOk, RegGetDword(orphan.Get(), "Found", &dword));
  EXPECT_EQ(kOk, RegGetDword(key.Get(), "Max Thread", &dword));

  // a file of noise reads as an empty hive
  {
    std::ofstream out(HivePath(), std::ios::binary | std::ios::trunc);
    // A fixed formula instead of random bytes, so every run reads the same noise.
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) & 0xFF));
  }
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus(kManagerKey));
  // SOFTWARE\Classes opens even though no line of the file names it, so it is supplied when the
  // hive is read.
  EXPECT_EQ(kOk, OpenStatus("SOFTWARE\\Classes"));
}

// Hives that name keys no key can be: the smallest file that shows each. The line is dropped with a warning, the
// rest of the hive reads, and no enumeration can lead from a key back to itself.
TEST_F(RegistryTest, HiveLinesNamingImpossibleKeysAreDroppedWithAWarning) {
  std::string deep = "SOFTWARE";
  std::string deepValue = "SYSTEM";
  // The comma operator lets one loop extend both paths. The starting name counts as the first
  // level, so 512 more make 513, one above the limit.
  for (int i = 0; i < 512; ++i) deep += "\\L", deepValue += "\\L";  // 513 levels
  struct Case {
    const char* name;
    std::string line;
    const char* warning;
  };
  const Case cases[] = {
      {"NUL in a key name", "K\t1\tSOFTWARE\\%00x\n", "a key with a NUL in its name"},
      {"NUL in the path of a value", "V\tSOFTWARE\\%00y\tv\t4\tx:01000000\n", "a key with a NUL in its name"},
      {"NUL alone", "K\t1\tSOFTWARE\\%00\n", "a key with a NUL in its name"},
      {"empty name", "K\t1\tSOFTWARE\\\\x\n", "a key with an empty name"},
      {"513 levels", "K\t1\t" + deep + "\n", "a key more than 512 levels deep"},
      {"513 levels of a value", "V\t" + deepValue + "\tv\t4\tx:01000000\n", "a key more than 512 levels deep"},
  };
  std::string warnings;
  // The sink appends to a local string through a reference, so it is taken out again at the end of
  // the test, before that string is destroyed.
  SetDebugOutputSink([&warnings](std::string_view text) { warnings += text; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before the hive is replaced, since the warning comes when the file is next read.
    // Without this, text from an earlier case could satisfy the check.
    warnings.clear();
    // Each hive has its header line, one good key and the bad line last. Kept shows that reading
    // the bad line costs nothing else.
    WriteHive("QVREG\t1\nK\t2\tSOFTWARE\\Kept\n" + c.line);
    RegKey software;
    ASSERT_EQ(kOk, software.Open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_ALL_ACCESS));
    std::vector<std::string> names;
    for (uint32_t i = 0;; ++i) {
      char name[256];
      uint32_t cch = sizeof name;
      const LONG rc = RegEnumKeyExA(software.Get(), i, name, &cch);
      // Any status other than success ends the loop, so an unexpected error fails the check below
      // instead of looping on.
      if (rc != kOk) {
        EXPECT_EQ(E(kErrorNoMoreItems), rc);
        break;
      }
      // Built from the returned length and not up to the first NUL, so a name with a NUL inside
      // would not pass for a shorter one.
      names.emplace_back(name, cch);
    }
    EXPECT_EQ((std::vector<std::string>{"Classes", "Kept"}), names) << "only the keys a key can be";
    EXPECT_NE(std::string::npos, warnings.find(c.warning)) << warnings;
    // A write leaves the line out of the hive.
    ASSERT_EQ(kOk, RegSetDword(software.Get(), "Written", 1));
    std::string text;
    ASSERT_EQ(0, ReadWholeFile(HivePath(), &text));
    // The file is written from the keys that were read, so a line dropped on reading has no way
    // back into it.
    EXPECT_EQ(std::string::npos, text.find(c.line)) << text;
  }
  SetDebugOutputSink(nullptr);
}

TEST_F(RegistryTest, KeysDeeperThan512LevelsAreRefused) {
  std::string levels;
  // SOFTWARE is one level, the loop adds 510, and Z makes it 512, exactly the limit. The first
  // name gets no separator in front, so that the string can also serve as a path relative to
  // another root.
  for (int i = 0; i < 510; ++i) levels += (i ? "\\L" : "L");
  const std::string at512 = "SOFTWARE\\" + levels + "\\Z";  // 512 levels below the hive's root
  RegKey key;
  uint32_t disposition = 0;
  ASSERT_EQ(kOk, key.Create(HKEY_LOCAL_MACHINE, at512.c_str(), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  ASSERT_EQ(kOk, RegSetDword(key.Get(), "Deepest", 512));
  // Each of the four attempts below aims at level 513: three go one step below the deepest key,
  // and the one from the classes root adds up to 2 + 510 + 1. Opening is refused with the same
  // status as creating, not with "not found".
  RegKey below;
  EXPECT_EQ(E(kErrorInvalidParameter), below.Create(key.Get(), "One"));
  EXPECT_EQ(E(kErrorInvalidParameter), below.Open(key.Get(), "One"));
  EXPECT_EQ(E(kErrorInvalidParameter), OpenStatus((at512 + "\\One").c_str()));
  // The classes root counts the two levels it lies below.
  EXPECT_EQ(E(kErrorInvalidParameter), below.Create(HKEY_CLASSES_ROOT, (levels + "\\One").c_str()));

  // The key reads back after a rewrite of the hive, and goes with its tree.
  RegKey again;
  ASSERT_EQ(kOk, again.Open(HKEY_LOCAL_MACHINE, at512.c_str()));
  uint32_t value = 0;
  EXPECT_EQ(kOk, RegGetDword(again.Get(), "Deepest", &value));
  EXPECT_EQ(512u, value);
  // Takes away 511 nested keys in one call, the 510 named L and Z below them, so deleting a tree
  // has to cope with the full depth.
  EXPECT_EQ(kOk, RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\L"));
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("SOFTWARE\\L"));
}

// A hive file that names a key 200,000 levels deep (one line, made directly as a file): it is read in one pass
// and dropped, and writing the hive afterwards works.
TEST_F(RegistryTest, HiveWithAKey200000LevelsDeepReadsAndWrites) {
  std::string line = "V\tSOFTWARE";
  for (int i = 0; i < 200000; ++i) line += "\\D";
  line += "\tv\t4\tx:01000000\n";
  WriteHive("QVREG\t1\nK\t2\tSOFTWARE\\Kept\n" + line);
  std::string warnings;
  SetDebugOutputSink([&warnings](std::string_view text) { warnings += text; });
  RegKey kept;
  // The checks up to the sink's removal are all EXPECTs, because an ASSERT that failed would leave
  // the test with the sink still pointing at a local string.
  EXPECT_EQ(kOk, kept.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept", KEY_ALL_ACCESS));
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("SOFTWARE\\D"));
  // This write makes the registry produce the whole file anew, which is what the size check at the
  // end looks at.
  EXPECT_EQ(kOk, RegSetDword(kept.Get(), "Written", 1));
  SetDebugOutputSink(nullptr);
  EXPECT_NE(std::string::npos, warnings.find("a key more than 512 levels deep")) << warnings;
  std::string text;
  ASSERT_EQ(0, ReadWholeFile(HivePath(), &text));
  // The deep line alone is over 400,000 characters, so 200 clearly tells the two outcomes apart.
  EXPECT_LT(text.size(), 200u) << "the deep line is gone";
}

// ---- concurrency

std::string ValueName(const std::string& tag, int i) { return tag + "-" + std::to_string(i); }

/// Writes `count` distinct DWORD values named after `tag` into the manager key; 0 when all succeeded.
int WriteValues(const std::string& tag, int count) {
  // Runs in threads and in child processes, so it reports through its result and not through
  // gtest. The codes 10, 11 and 12 tell a failed create, a failed write and a wrong read-back
  // apart, and they fit into an exit status.
  RegKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, kManagerKey) != kOk) return 10;
  for (int i = 0; i < count; ++i) {
    if (RegSetDword(key.Get(), ValueName(tag, i).c_str(), static_cast<uint32_t>(i * 3 + 1)) != kOk) return 11;
    uint32_t back = 0;  // and read one back, so readers and writers interleave too
    // Reads an earlier value of the same tag, already written by this caller: at i = 5 it reads
    // number 2 and expects 2 * 3 + 1 = 7. A mismatch means another writer's update undid this one.
    if (RegGetDword(key.Get(), ValueName(tag, i / 2).c_str(), &back) != kOk || back != uint32_t(i / 2 * 3 + 1))
      return 12;
  }
  return 0;
}

// Expects the names and values WriteValues makes, so the two must change together. It needs a
// registry in which nothing else has put values into the manager key.
void ExpectAllValues(const std::vector<std::string>& tags, int count) {
  RegKey key;
  ASSERT_EQ(kOk, key.Open(HKEY_LOCAL_MACHINE, kManagerKey));
  for (const auto& tag : tags) {
    for (int i = 0; i < count; ++i) {
      uint32_t v = 0;
      ASSERT_EQ(kOk, RegGetDword(key.Get(), ValueName(tag, i).c_str(), &v)) << ValueName(tag, i);
      EXPECT_EQ(static_cast<uint32_t>(i * 3 + 1), v);
    }
  }
  char name[64];
  uint32_t cch = sizeof name;
  // Values are numbered from 0, so the index equal to the total, for instance 3 * 60 = 180, must
  // already be past the end. This catches duplicates, which the lookups by name above can't see.
  EXPECT_EQ(E(kErrorNoMoreItems),
            RegEnumValueA(key.Get(), static_cast<uint32_t>(tags.size() * count), name, &cch, nullptr,
                          nullptr, nullptr));
}

TEST_F(RegistryTest, ThreadsWritingOneKeyLoseNothing) {
  const std::vector<std::string> tags = {"t0", "t1", "t2"};
  constexpr int kCount = 60;
  // The start value -1 would expose a thread that stored no result.
  std::vector<int> results(tags.size(), -1);
  {
    std::vector<std::jthread> threads;
    // The index is captured by value, because the loop goes on changing it while the threads run.
    // Each thread writes its own element, so the results need no lock.
    for (size_t i = 0; i < tags.size(); ++i) threads.emplace_back([&, i] { results[i] = WriteValues(tags[i], kCount); });
  }
  EXPECT_EQ(std::vector<int>(tags.size(), 0), results);
  ExpectAllValues(tags, kCount);
}

// Turns a child's end into one number: its exit code, or 128 plus the signal that killed it, so
// signal 9 gives 137. The wait is repeated when a signal interrupts it.
int WaitExit(pid_t pid) {
  int status = 0;
  (void)RetryAfterSignal(-1, ::waitpid, pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr int kProcessWrites = 100;

TEST(RegistryProcessTest, TwoProcessesWritingOneKeyLoseNothing) {
  // This one test plays both parts. The parent starts the test program again for this test by
  // name, and a non-empty role marks the copy as a child. The child leaves through _exit, so it
  // does not run on into the parent's part or gtest's own shutdown.
  if (const std::string tag = qv::test::ChildRole(); !tag.empty()) {
    // the child: wait for the parent's go, so that both children write at once
    if (qv::test::HearParent() != "go") ::_exit(13);
    ::_exit(WriteValues(tag, kProcessWrites));
  }
  // Created after the child's branch, so the children make no root of their own at this point.
  qv::test::TempRoot root;
  const std::vector<std::string> tags = {"procA", "procB"};
  std::vector<std::unique_ptr<qv::test::ChildProcess>> children;
  for (const auto& tag : tags) {
    children.push_back(std::make_unique<qv::test::ChildProcess>(
        "RegistryProcessTest.TwoProcessesWritingOneKeyLoseNothing", tag));
    ASSERT_TRUE(children.back()->started());
  }
  // All children are released before any is waited for. In a single loop the second would start
  // only after the first had finished, and nothing would be tested.
  for (auto& child : children) child->Send("go");
  // A non-zero status shows where the child failed: 13 for a missing go, 10 to 12 from
  // WriteValues.
  for (auto& child : children) EXPECT_EQ(0, child->Wait());
  ExpectAllValues(tags, kProcessWrites);
}

// ---- the qvreg tool

struct ToolResult {
  // Stays -1 when the tool could not be started, which no exit status can be.
  int exitCode = -1;
  std::string out, err;
};

// Runs the tool to its end with its output sent to files, so there is no pipe that could fill up
// and block it. Each run overwrites the files of the one before, so a caller has to use the
// returned strings.
ToolResult RunTool(const std::vector<std::string>& args, const std::string& scratchDir) {
  std::vector<std::string> argStrings = {QVREG_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into argStrings, which must therefore stay unchanged until the tool has
  // been started. The list ends with a null, as posix_spawn requires.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = scratchDir + "/tool.out", errPath = scratchDir + "/tool.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With an empty standard input, a question from the tool gets no answer, so it can't hang the
  // test. The steps that expect "canceled by the user" depend on this.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ToolResult r;
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Released before the result is looked at, so the failure path does not leak it.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  r.exitCode = WaitExit(pid);
  // Called only once the tool has exited, when both files are complete.
  auto slurp = [](const std::string& p) {
    std::string text;
    EXPECT_EQ(0, ReadWholeFile(p, &text)) << p;
    return text;
  };
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

TEST_F(RegistryTest, ToolAddsQueriesAndDeletes) {
  const std::string key = std::string("HKLM\\") + kManagerKey;
  const std::string longKey = std::string("HKEY_LOCAL_MACHINE\\") + kManagerKey;
  const char kMissing[] = "ERROR: The system was unable to find the specified registry key or value.\n";
  // The steps run in order on one registry and build on each other: the second add meets the value
  // of the first, the queries list what was added, and the last delete of "Print Mode" fails
  // because the one before it succeeded.
  struct Step {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut;  // a line expected on stdout (or, for failures, stderr's whole text)
  };
  // Numbers may be given in hex or decimal and are shown in hex, so 42 becomes 0x2a. 4294967296 is
  // one more than a DWORD can hold and is refused like the malformed 12x. Replacing or deleting a
  // value without /f asks first and is taken as canceled here.
  const Step steps[] = {
      {{"add", key, "/v", "Print Mode", "/d", "print all"}, 0, "The operation completed successfully."},
      {{"add", key, "/v", "Print Mode", "/d", "print error"}, 1, "ERROR: The operation was canceled by the user.\n"},
      {{"add", key, "/v", "NumOfCard", "/t", "REG_DWORD", "/d", "0x10"}, 0, ""},
      {{"add", key, "/v", "Max Job", "/t", "reg_dword", "/d", "42"}, 0, ""},
      {{"add", key, "/ve", "/d", "default text"}, 0, ""},
      {{"add", key, "/v", "Blob", "/t", "REG_BINARY", "/d", "00ff10"}, 0, ""},
      {{"add", key + "\\DummyBoard", "/volatile"}, 0, ""},
      {{"add", key, "/v", "Bad", "/t", "REG_DWORD", "/d", "12x"}, 1,
       "ERROR: Invalid syntax. Specify a valid numeric value for '/d'.\n"},
      {{"add", key, "/v", "Big", "/t", "REG_DWORD", "/d", "4294967296"}, 1,
       "ERROR: Invalid syntax. Specify a valid numeric value for '/d'.\n"},
      {{"query", key}, 0, "    Print Mode    REG_SZ    print all"},
      {{"query", key}, 0, "    NumOfCard    REG_DWORD    0x10"},
      {{"query", key}, 0, "    Max Job    REG_DWORD    0x2a"},
      {{"query", key}, 0, "    (Default)    REG_SZ    default text"},
      {{"query", key}, 0, "    Blob    REG_BINARY    00FF10"},
      {{"query", key}, 0, longKey + "\\DummyBoard"},
      {{"query", "hkey_local_machine\\" + std::string(kManagerKey), "/v", "numofcard"}, 0,
       "    NumOfCard    REG_DWORD    0x10"},
      {{"delete", key, "/v", "Print Mode"}, 1, "ERROR: The operation was canceled by the user.\n"},
      {{"delete", key, "/v", "Print Mode", "/f"}, 0, ""},
      {{"query", key, "/v", "Print Mode"}, 1, kMissing},
      {{"delete", key, "/v", "Print Mode", "/f"}, 1, kMissing},
      {{"query", "HKLM\\SOFTWARE\\Missing"}, 1, kMissing},
      {{"query", "HKXX\\SOFTWARE"}, 1, "ERROR: Invalid key name.\n"},
      {{"query"}, 1, "ERROR: Invalid syntax. Type \"qvreg /?\" for usage.\n"},
      {{"add", key, "/v"}, 1, "ERROR: Invalid syntax. Type \"qvreg /?\" for usage.\n"},
      {{"delete", "HKLM", "/f"}, 1, "ERROR: Access is denied.\n"},
  };
  for (const auto& step : steps) {
    std::string trace;
    for (const auto& a : step.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    ToolResult r = RunTool(step.args, m_root.dir());
    EXPECT_EQ(step.exitCode, r.exitCode) << r.err;
    if (step.exitCode == 0) {
      EXPECT_EQ("", r.err);
      // A line break is added at both ends so that the text must match a whole line, even the
      // first or last. An empty expectation is met by output that is empty or ends with a line
      // break, so such steps check little more than the exit code.
      EXPECT_NE(std::string::npos, ("\n" + r.out + "\n").find("\n" + step.inOut + "\n")) << r.out;
    } else {
      EXPECT_EQ(step.inOut, r.err);
    }
  }

  // what the tool wrote is what the calls read
  RegKey k;
  ASSERT_EQ(kOk, k.Open(HKEY_LOCAL_MACHINE, kManagerKey));
  uint32_t count = 0;
  EXPECT_EQ(kOk, RegGetDword(k.Get(), "NumOfCard", &count));
  EXPECT_EQ(16u, count);
  // The refused number must not have left a value behind.
  EXPECT_EQ(E(kErrorFileNotFound), RegGetDword(k.Get(), "Bad", &count));

  m_root.Restart();
  EXPECT_EQ(1, RunTool({"query", key + "\\DummyBoard"}, m_root.dir()).exitCode) << "the volatile key is gone";
  // Deleting a key with the tool removes it with everything in it. The check at the end shows that
  // its parent stays.
  EXPECT_EQ(0, RunTool({"delete", key, "/f"}, m_root.dir()).exitCode);
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus(kManagerKey));
  EXPECT_EQ(kOk, OpenStatus("SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760"));
}

// The tool on the hives of the faults above: a query of everything ends, and a key 20,000 levels deep is refused.
TEST_F(RegistryTest, ToolOnImpossibleKeysEndsWithItsStatus) {
  WriteHive("QVREG\t1\nK\t1\tSOFTWARE\\%00x\n");
  ToolResult r = RunTool({"query", "HKLM\\SOFTWARE", "/s"}, m_root.dir());
  EXPECT_EQ(0, r.exitCode) << r.err;
  // Position 0 means the output begins with exactly these two keys, in this order.
  EXPECT_EQ(0u, r.out.find("\nHKEY_LOCAL_MACHINE\\SOFTWARE\n\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\n")) << r.out;
  // The expected text is 66 characters, and even the shortest further key would add 29, so a
  // repeated entry breaks the limit.
  EXPECT_LT(r.out.size(), 80u) << "SOFTWARE and its classes, once each";
  // The dropped line is reported on stderr, yet the query still counts as a success.
  EXPECT_NE(std::string::npos, r.err.find("a key with a NUL in its name")) << r.err;

  std::string deep = "HKLM\\SOFTWARE";
  // The path is passed as a single argument of about 40,000 bytes. Linux commonly limits one
  // argument to 128 KiB, so the 200,000 levels used for the hive file would not fit here.
  for (int i = 0; i < 20000; ++i) deep += "\\D";
  r = RunTool({"add", deep, "/f"}, m_root.dir());
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("ERROR: Invalid key name.\n", r.err);
  // The refusal comes before anything is created, so not even the first level of the path exists.
  EXPECT_EQ(E(kErrorFileNotFound), OpenStatus("SOFTWARE\\D"));
}

}  // namespace
}  // namespace qv::sys
