// The exports in process, with a scripted dialog host: the library state they share, the dialogs they run and
// what reaches the caller, and the operations not in this build.

#include "QvMpgUI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "manager/EntryPointRegistry.h"
#include "settings/EntryListToken.h"
#include "settings/LibraryState.h"
#include "settings/MessageTable.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Packed.h"

namespace {

using qv::settings::DialogId;
using qv::settings::DialogResult;
using qv::settings::EntryPointDialog;
using qv::settings::SettingsDialog;
using qv::settings::TimeCodeDialog;
using qv::settings::test::InstalledHost;
using qv::settings::test::ScriptedDialogHost;
using qv::test::Val;

// Counts calls of the registered seek, so a test can tell whether that one ran or the caller's
// own.
int g_seeks = 0;
int32_t ControllerSeek(int32_t) {
  ++g_seeks;
  return 0;
}
// An unusual answer that shows which of the two seek functions was called.
int32_t EntryListSeek(int32_t) { return 0x77; }
// The return value tells whether the call itself worked; the state of the deck travels through the
// pointer. Zero with a bad status is therefore a successful call.
int32_t DeckStatus(int32_t* status) {
  *status = 263;  // no tape, not in remote mode
  return 0;
}

// The exports work on state kept for the whole process, which outlives a single test. The
// constructor clears the seek counter and the deck callbacks; the remaining state is not reset
// here, so tests that depend on the mode, board or deck control call Initialize first.
class ExportsTest : public testing::Test {
 protected:
  ExportsTest() : m_installed(m_host) {
    g_seeks = 0;
    qvUiVtrCallBackSetup(nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Returns the handle the library gives out, which the tests compare with the mode codes: action
  // mode 2 gives the ES plug-in mode and 0 the live mode.
  static uint32_t Initialize(uint32_t actionMode, uint32_t vtrControl = 0) {
    SqvUiInit init{};
    init.dwActionMode = actionMode;
    init.dwVtrControl = vtrControl;
    init.dwBoardType = 1;  // KR-790NN
    init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
    init.dwBoardID = 12;
    // Starts with a value that is no expected mode, so a call that leaves it unwritten is noticed.
    uint32_t hUI = 0xDEAD;
    EXPECT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
    return hUI;
  }

  ScriptedDialogHost m_host;
  // Declared after the host it installs, so it is destroyed first and does not outlive that host.
  InstalledHost m_installed;
};

TEST_F(ExportsTest, APlugInsModeShowsTheMainDialogWhateverThePage) {
  const uint32_t hUI = Initialize(2);
  EXPECT_EQ(kQvUiModeEsPlugIn, hUI);
  SqvUiCustom request{};
  // Asks for a different page on purpose; in plug-in mode the main dialog has to open all the
  // same.
  request.dwPage = kQvUiPageAdvancedInput;
  SqvUiParam in{}, out{};
  SqvUiResult result{};
  // The function plays the user's edit before OK, and 8 and 9 are the window position the dialog
  // hands back.
  m_host.NextSettings(DialogResult::kOk, [](SettingsDialog& d) { d.avParam.fuwPreference = 3; }, 8, 9);
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 1, &in, &out, &result, kQvUiTcNotFixed));
  ASSERT_EQ(1u, m_host.openedSettings.size());
  EXPECT_EQ(DialogId::kMain, m_host.openedSettings[0].id);
  // Built from the board data of Initialize: board ID 12 becomes the five-digit serial number
  // 00012.
  EXPECT_EQ("KR-790NN (S/N : 00012)", m_host.openedSettings[0].context.modelText);
  EXPECT_EQ(5u, m_host.openedSettings[0].context.modelIndex);
  EXPECT_EQ(1, m_host.openedSettings[0].context.outputKind);
  // After OK the edit arrives in both records, the input as well as the output.
  EXPECT_EQ(3, Val(in.avParam.fuwPreference));
  EXPECT_EQ(3, Val(out.avParam.fuwPreference));
  EXPECT_EQ(0u, Val(result.isCancelled));
  EXPECT_EQ(8, Val(result.dwPosX));
}

// Each export leaves its part in the shared state, and the settings dialog must receive the sum:
// the audio format from one call and the deck control from a later one, which replaces the 1 given
// at initialization.
TEST_F(ExportsTest, PagesGetTheStateOfTheOtherExports) {
  const uint32_t hUI = Initialize(0, 1);
  EXPECT_EQ(kQvUiModeLive, hUI);
  EXPECT_EQ(kQvUiOk, qvUiAudioFormatSet(nullptr, hUI, 5));
  SqvUiInit change{};
  change.dwActionMode = 1;
  change.dwVtrControl = 0;
  EXPECT_EQ(kQvUiOk, qvUiModeChange(&change));

  SqvUiCustom request{};
  request.dwPage = kQvUiPageSystemPs;
  SqvUiParam param{};
  SqvUiResult result{};
  m_host.NextSettings(DialogResult::kCancel);
  // The same record serves as input and output, which the call has to allow.
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputPs, &param, &param, &result, kQvUiTcDrop));
  ASSERT_EQ(1u, m_host.openedSettings.size());
  const auto& context = m_host.openedSettings[0].context;
  EXPECT_EQ(5, context.audioFormat);
  EXPECT_EQ(0u, context.vtrControl);  // qvUiModeChange's
  EXPECT_TRUE(context.live);          // the mode code the caller passes, not the changed action mode
  EXPECT_EQ(kQvUiTcDrop, context.tcMode);
  // Cancelling is no failure: the call still returns kQvUiOk, and only this flag tells the caller.
  EXPECT_EQ(1u, Val(result.isCancelled));
}

TEST_F(ExportsTest, NullArgumentsAreRefused) {
  uint32_t hUI = 0;
  SqvUiInit init{};
  // Each call leaves out one required pointer while the others are valid, so it is that pointer
  // which causes the refusal.
  EXPECT_EQ(kQvUiBadArgument, qvUiInitialize(nullptr, &hUI));
  EXPECT_EQ(kQvUiBadArgument, qvUiInitialize(&init, nullptr));
  EXPECT_EQ(kQvUiBadArgument, qvUiModeChange(nullptr));
  SqvUiParam param{};
  SqvUiResult result{};
  EXPECT_EQ(kQvUiBadArgument, qvUiSetting(nullptr, 0x10, nullptr, 0, &param, &param, &result, 0));
  SqvTimeCode tc{};
  uint32_t cancelled = 0;
  EXPECT_EQ(kQvUiBadArgument, qvUiTCSetting(nullptr, 0, 0, 0, nullptr, &cancelled));
  EXPECT_EQ(kQvUiBadArgument, qvUiTCSetting(nullptr, 0, 0, 0, &tc, nullptr));
  EXPECT_EQ(kQvUiBadArgument, SetEntryPoint(nullptr, 0, 0, nullptr));
  // The record itself is present but has no list behind it, which counts as a missing argument
  // too.
  SqvUiEntryRecord noList{0, nullptr};
  EXPECT_EQ(kQvUiBadArgument, SetEntryPoint(&noList, 0, 0, nullptr));
  // The arguments are checked before a dialog is opened, so the host must not have seen any
  // request.
  EXPECT_TRUE(m_host.openedSettings.empty());
  EXPECT_TRUE(m_host.openedTimeCodes.empty());
  EXPECT_TRUE(m_host.openedEntryPoints.empty());
  EXPECT_EQ(kQvUiOk, qvUiExit(0x10));
}

TEST_F(ExportsTest, SetTimeCodeWritesTheTimeCodeOnlyAfterOk) {
  (void)Initialize(0, 1);
  SqvTimeCode tc{9, 9, 9, 9};
  // Neither 0 nor 1, so both expected values of the flag must have been written by the call.
  uint32_t cancelled = 7;
  m_host.NextTimeCode(DialogResult::kOk, [](TimeCodeDialog& d) { d.timeCode = {1, 2, 3, 4}; });
  EXPECT_EQ(kQvUiOk, qvUiTCSetting(nullptr, 3, kQvUiTcPal, 1, &tc, &cancelled));
  EXPECT_EQ(0u, cancelled);
  EXPECT_EQ(4, Val(tc.bFrame));
  ASSERT_EQ(1u, m_host.openedTimeCodes.size());
  // Purpose, mode and deck control come from the arguments of this call, not from the earlier
  // initialization.
  EXPECT_EQ(3, m_host.openedTimeCodes[0].purpose);
  EXPECT_EQ(kQvUiTcPal, m_host.openedTimeCodes[0].tcMode);
  EXPECT_EQ(1u, m_host.openedTimeCodes[0].vtrControl);
  // Compares addresses: the dialog works with the process's own deck object and not with a copy.
  EXPECT_EQ(&qv::settings::LibraryState::Process().Deck(), m_host.openedTimeCodes[0].deck);

  // The dialog changes its code to 5 and is then cancelled. The caller must keep frame 4 from the
  // first call and learn of the cancel through the flag.
  m_host.NextTimeCode(DialogResult::kCancel, [](TimeCodeDialog& d) { d.timeCode = {5, 5, 5, 5}; });
  EXPECT_EQ(kQvUiOk, qvUiTCSetting(nullptr, 0, 0, 0, &tc, &cancelled));
  EXPECT_EQ(1u, cancelled);
  EXPECT_EQ(4, Val(tc.bFrame));
}

TEST_F(ExportsTest, SetEntryPointRefusesModesAboveTwo) {
  SqvTimeCode list[256] = {};
  SqvUiEntryRecord record{0, list};
  // A refused mode comes back as the return value itself, so a caller sees 3 for mode 3 and not a
  // common error code.
  for (uint16_t mode : {3, 4, 0xFFFF}) EXPECT_EQ(mode, SetEntryPoint(&record, 0, mode, nullptr));
  EXPECT_TRUE(m_host.openedEntryPoints.empty());
}

TEST_F(ExportsTest, SetEntryPointEditsTheCallersList) {
  // Registers a seek as well as a status, so that the seek passed to SetEntryPoint below has
  // something to override.
  qvUiVtrCallBackSetup(ControllerSeek, nullptr, DeckStatus, nullptr, nullptr);
  // The record carries only a count and a pointer, so the array must have the full room of 256
  // entries for the dialog to add to the list.
  SqvTimeCode list[256] = {{0, 0, 10, 0}, {0, 0, 20, 0}};
  SqvUiEntryRecord record{2, list};
  m_host.NextEntryPoints(DialogResult::kOk, [](EntryPointDialog& d) {
    // The deck the dialog gets: the caller's seek, the registered status.
    EXPECT_EQ(0x77, d.deck.Seek({}));
    int32_t status = 0;
    EXPECT_EQ(0, d.deck.GetStatus(&status));
    EXPECT_EQ(263, status);
    d.entries.push_back({0, 0, 30, 0});
  });
  EXPECT_EQ(kQvUiEntryPointOk, SetEntryPoint(&record, 1, kQvUiTcDrop, EntryListSeek));
  ASSERT_EQ(1u, m_host.openedEntryPoints.size());
  // Still 2, although the script adds a third entry: the host records the dialog as it was opened,
  // before the edit.
  EXPECT_EQ(2u, m_host.openedEntryPoints[0].entries.size());
  EXPECT_EQ(kQvUiTcDrop, m_host.openedEntryPoints[0].tcMode);
  EXPECT_EQ(1u, m_host.openedEntryPoints[0].vtrControl);
  // After OK both the count and the new entry reach the caller: 2 + 1 = 3, with 00:00:30:00 at
  // index 2.
  EXPECT_EQ(3, record.wNumData);
  EXPECT_EQ(30, list[2].bSecond);
  // The registered seek was not used; the caller's own took its place for this dialog.
  EXPECT_EQ(0, g_seeks);

  // The script empties the dialog's list and then cancels, so a count of 3 shows that the edit was
  // thrown away.
  m_host.NextEntryPoints(DialogResult::kCancel, [](EntryPointDialog& d) { d.entries.clear(); });
  EXPECT_EQ(kQvUiEntryPointCancel, SetEntryPoint(&record, 0, 0, nullptr));
  EXPECT_EQ(3, record.wNumData);
}

TEST_F(ExportsTest, SetEntryPointKeepsToTheListsRoom) {
  // Four entries more than the room of 256. They act as a guard: their hour is 1, while the
  // dialog's new entries carry 2.
  std::vector<SqvTimeCode> list(260, SqvTimeCode{1, 0, 0, 0});
  SqvUiEntryRecord record{300, list.data()};  // a count above the room: the dialog gets 256
  m_host.NextEntryPoints(DialogResult::kOk, [](EntryPointDialog& d) {
    EXPECT_EQ(256u, d.entries.size());
    // The dialog returns more than fits, so the way back has to cut to 256 as well.
    d.entries.resize(300, SqvTimeCode{2, 0, 0, 0});
  });
  EXPECT_EQ(kQvUiEntryPointOk, SetEntryPoint(&record, 0, 0, nullptr));
  EXPECT_EQ(256, record.wNumData);
  EXPECT_EQ(1, list[256].bHour);  // beyond the 256 entries nothing is written
}

// Only the seek is registered. A missing callback does not crash the dialog but gives an answer,
// and the two shown differ: GetTc reports "not connected" as its return value, while GetStatus
// returns 0 and puts the disconnected state into the status.
TEST_F(ExportsTest, DeckCallbacksReachTheDialogsAndNullOnesAreNotConnected) {
  qvUiVtrCallBackSetup(ControllerSeek, nullptr, nullptr, nullptr, nullptr);
  SqvTimeCode tc{};
  uint32_t cancelled = 0;
  m_host.NextTimeCode(DialogResult::kCancel, [](TimeCodeDialog& d) {
    EXPECT_EQ(0, d.deck->Seek({}));
    SqvTimeCode current{};
    EXPECT_EQ(kQvVtrNotConnected, d.deck->GetTc(&current));
    int32_t status = 0;
    EXPECT_EQ(0, d.deck->GetStatus(&status));
    EXPECT_EQ(kQvVtrStatusDisconnected, status);
  });
  EXPECT_EQ(kQvUiOk, qvUiTCSetting(nullptr, 0, 0, 1, &tc, &cancelled));
  EXPECT_EQ(1, g_seeks);
}

TEST_F(ExportsTest, TheMainWindowIsTheHosts) {
  int window = 0;
  // Without a main window set in the host the export answers null; afterwards the host's pointer
  // comes through unchanged.
  EXPECT_EQ(nullptr, qvUiGetParentH());
  m_host.mainWindow = &window;
  EXPECT_EQ(&window, qvUiGetParentH());
}

// ---- The built-in host: nothing shows without a screen -----------------------------------------------------------

TEST(UnbuiltExports, DialogsFailAndReadAsCancelled) {
  // Stays in scope for the whole test. No scripted host is installed here, so the calls reach the
  // built-in one.
  const qv::test::NoScreen noScreen;
  SqvUiCustom request{};
  request.dwPage = kQvUiPageAdvancedVideo;
  SqvUiParam in{}, out{};
  in.avParam.fuwPreference = 2;
  SqvUiResult result{};
  // The failure is told twice, by the return code and by the cancelled flag, so a caller that
  // looks only at the flag also leaves its settings alone.
  EXPECT_EQ(kQvUiNotAvailable, qvUiSetting(nullptr, kQvUiModeLive, &request, 0, &in, &out, &result, 0));
  EXPECT_EQ(1u, Val(result.isCancelled));
  // The preference of 2 in the input is not copied: a failed call leaves the output record as it
  // was.
  EXPECT_EQ(0, Val(out.avParam.fuwPreference));

  SqvTimeCode tc{1, 2, 3, 4};
  // Starts as "not cancelled", so the 1 expected below must come from the failed call.
  uint32_t cancelled = 0;
  EXPECT_EQ(kQvUiNotAvailable, qvUiTCSetting(nullptr, 0, 0, 0, &tc, &cancelled));
  EXPECT_EQ(1u, cancelled);
  EXPECT_EQ(1, Val(tc.bHour));

  SqvTimeCode list[256] = {{1, 0, 0, 0}};
  SqvUiEntryRecord record{1, list};
  EXPECT_EQ(kQvUiNotAvailable, SetEntryPoint(&record, 0, 0, nullptr));
  EXPECT_EQ(1, record.wNumData);
  EXPECT_EQ(nullptr, qvUiGetParentH());
}

// ---- Messages ---------------------------------------------------------------------------------------------------

struct MesCase {
  uint32_t base;
  uint32_t index;
  const char* text;
};

// The two numbers are simply added, so 2000 and 510 ask for message 2510, and a base of 0 with the
// whole number as index works as well.
TEST(QvUiGetMes, FindsBasePlusIndex) {
  const MesCase kCases[] = {
      {6000, 3, "006003 : Do you wish to save changes?"},
      {7000, 0, "Velmora0 ES"},
      {9000, 9, "System Parameters"},
      {2500, 0, " "},  // a single blank
      {2000, 510, " "},
      {4500, 8, "  "},  // two blanks
      {0, 60035, "\n"},
      {6000, 0, "KR-Ruzozududi"},
      {6000, 1, "KR-Ruzozududi"},
      {6000, 2, "KR-Ruzozududi"},
      {4500, 2, "(Warning: VBV buffer underflow) "},  // the trailing blank stays
      {2000, 1, "002001 : Invalid video signal detected.\rCheck Velmora Encoder hardware."},
      {6000, 596,
       "006596 : Specified encoding time exceeds 150 minutes. \nIt will fail to capture encoded stream.\nDo you wish "
       "to continue?"},
      {7000, 325,
       "When output stream is Program Stream with DolbyDigitalAudio, only \"BDh\" is available for Audio stream "
       "ID.\rDo you wish to replace with \"BDh\"?"},
      {60000, 21, "It is not TimeCode string.."},  // typos as written
      {6000, 537, "006537 : Specified audio file already existed.\rDo you wish to overwrite file?"},
  };
  for (const MesCase& c : kCases) {
    SCOPED_TRACE(c.base + c.index);
    char buffer[kQvUiMessageBufferSize];
    // Filling with a non-zero byte means the text only compares equal if the call writes the
    // terminator itself.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(kQvUiOk, qvUiGetMes(0, c.base, c.index, buffer));
    EXPECT_STREQ(c.text, buffer);
  }
}

// The table's source is messages.tsv: a slip there shows here, against texts typed from the system's own table,
// one or more from each group.
TEST(QvUiGetMes, TextsOfEveryGroupAsTheSystemWritesThem) {
  // The whole number goes in as the base, with index 0. Placeholders such as %s and %08x are
  // expected unchanged, because the lookup does not format; filling them in is up to the caller.
  const std::pair<uint32_t, const char*> kTexts[] = {
      {3001, "003001 : No audio signal detected.\rCheck external audio connection."},
      {4002, "004002 : Internal Video Error (%08x)"},
      {5000,
       "005000 : Velmora Encoder hardware not found.\rVerify board is installed and reinstall Velmora Encoder "
       "software."},
      {6003, "006003 : Do you wish to save changes?"},
      {6005, "QV-Ruzozududi-R1-KR540"},
      {6507, "006507 : Failed to open the project file."},
      {6690, "006690 : The project file is not compatible with the %s hardware."},
      {6815, "006815 : The combination of Main and AIF is not right."},
      {6987,
       "006987 : Specified audio Stream ID is not Supported for Program Stream output.\rSelect the audio Stream ID "
       "from 0xC0h to 0xDFh."},
      {7121, "'%s' already exists.\rDo you wish to overwrite file?"},
      {7155, "Output file write error."},
      {7330,
       "Specified audio Stream ID is not Supported for Program Stream output.\rSelect the audio Stream ID from "
       "\"C0h\" to \"DFh\"."},
      {9000, "Advanced Input"},
      {11000, "011000 : Internal Error (%d)"},
      {13450, "013450 : Disk Write Error or Capture Disk Full"},
      {16000, "016000 : Invalid Error ( %d : %08x )"},
      {21000, "021000 : System Memory Low\rClose other applications and retry. (%d)"},
      {22000, "022000 : Memory processing error. ( %d )"},
      {31000, "031000 : Internal Error ( %d : %08x )"},
      {40000, "040000 : Invalid VTR Error (0x%x)"},
      {51000, "051000 : Invalid error (%x)"},
      {60005, "Do you wish to overwrite?"},
      {60020, "Unable to write file. Check file format.  "},  // two blanks at the end
      {2001, "002001 : Invalid video signal detected.\rCheck Velmora Encoder hardware."},
  };
  for (const auto& [number, text] : kTexts) {
    SCOPED_TRACE(number);
    char buffer[kQvUiMessageBufferSize];
    // Stops at a failed lookup, because the buffer is not initialized and comparing it would read
    // undefined bytes.
    ASSERT_EQ(kQvUiOk, qvUiGetMes(0, number, 0, buffer));
    EXPECT_STREQ(text, buffer);
  }
}

// Callers can put a default text into the buffer beforehand, since a missing number changes only
// the return value. The numbers include both ends of the 32-bit range and gaps between existing
// messages.
TEST(QvUiGetMes, AMissingNumberLeavesTheBufferUntouched) {
  for (const uint32_t number : {0u, 2003u, 2005u, 5001u, 9010u, 60038u, 99999u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(number);
    char buffer[8] = "keepme";
    EXPECT_EQ(kQvUiNoMessage, qvUiGetMes(0, number, 0, buffer));
    EXPECT_STREQ("keepme", buffer);
  }
}

TEST(QvUiGetMes, TheLongestTextFillsAFullSizeBufferExactly) {
  // One byte more than the documented size, as a guard behind the buffer.
  char buffer[kQvUiMessageBufferSize + 1];
  std::memset(buffer, 'x', sizeof(buffer));
  // Message 7126 (7000 + 126) has exactly one character less than the buffer size, so its
  // terminator lands on the last byte. A longer text in the table would overwrite the guard byte.
  EXPECT_EQ(kQvUiOk, qvUiGetMes(0, 7000, 126, buffer));
  EXPECT_EQ('\0', buffer[kQvUiMessageBufferSize - 1]);
  EXPECT_EQ('x', buffer[kQvUiMessageBufferSize]);  // nothing beyond it
}

TEST(QvUiGetMesBounded, CutsAndTerminatesWithinTheCallersBuffer) {
  struct BoundCase {
    size_t size;
    const char* text;
  };
  // The text has 11 characters. Size 12 holds it whole, size 11 keeps 10 characters and the
  // terminator, and size 1 leaves room for the terminator alone.
  const BoundCase kCases[] = {
      {80, "Velmora0 ES"},
      {12, "Velmora0 ES"},  // exactly the text and its terminator
      {11, "Velmora0 E"},
      {2, "V"},
      {1, ""},
  };
  for (const BoundCase& c : kCases) {
    SCOPED_TRACE(c.size);
    // Larger than the biggest size in the table, 80, so the byte just behind the caller's size can
    // be read in each case.
    char buffer[96];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(kQvUiOk, qvUiGetMesBounded(0, 7000, 0, buffer, c.size));
    EXPECT_STREQ(c.text, buffer);
    EXPECT_EQ('x', buffer[c.size]);  // nothing past the caller's size
  }
  char untouched[4] = "abc";
  // With size 0 there is no room even for a terminator. The message exists, so the answer is still
  // kQvUiOk, but the buffer must stay as it is.
  EXPECT_EQ(kQvUiOk, qvUiGetMesBounded(0, 7000, 0, untouched, 0));
  EXPECT_STREQ("abc", untouched);
  EXPECT_EQ(kQvUiNoMessage, qvUiGetMesBounded(0, 2003, 0, untouched, sizeof(untouched)));
  EXPECT_STREQ("abc", untouched);

  // The longest text into the controller's 80-byte buffer.
  char small[81];
  std::memset(small, 'x', sizeof(small));
  // A text that is cut still counts as success; the caller is not told that 79 of its characters
  // are all it got.
  EXPECT_EQ(kQvUiOk, qvUiGetMesBounded(0, 7126, 0, small, 80));
  EXPECT_EQ(79u, std::strlen(small));
  EXPECT_EQ('x', small[80]);
  EXPECT_EQ(std::string(*qv::settings::FindMessage(7126)).substr(0, 79), small);
}

// The status loses its sign and is split at the thousands: -16224 becomes base 16000 and index
// 224, and -40000 becomes base 40000 and index 0. Added again by qvUiGetMes, the two parts give
// the message number, so a status leads straight to its text.
TEST(QvUiStatusMessage, ThousandsOfANegativeStatusNameTheGroup) {
  struct StatusCase {
    int32_t status;
    uint32_t base;
    uint32_t index;
  };
  const StatusCase kCases[] = {
      {-16224, 16000, 224}, {-11410, 11000, 410}, {-31656, 31000, 656}, {-13450, 13000, 450}, {-40000, 40000, 0},
  };
  for (const StatusCase& c : kCases) {
    SCOPED_TRACE(c.status);
    uint32_t base = 0, index = 0;
    qvUiStatusMessage(c.status, &base, &index);
    EXPECT_EQ(c.base, base);
    EXPECT_EQ(c.index, index);
    // Those statuses have texts of their own.
    char buffer[kQvUiMessageBufferSize];
    EXPECT_EQ(kQvUiOk, qvUiGetMes(0, base, index, buffer));
  }
}

// ---- The entry list's token ------------------------------------------------------------------------------------

TEST(EntryListToken, NamesTheRecordsEntriesInTheRegistry) {
  SqvUiParam param{};
  param.avParam.entryPoint.wNumTotalEntryCnt = 2;
  param.avParam.entryPoint.tcEntry[1] = {1, 2, 3, 4};
  // The token is a number that stands for the address of this record's entries, so the record must
  // stay in place for as long as the token is registered.
  const uint32_t token = qv::settings::EntryListToken(param);
  ASSERT_NE(0u, token);
  EXPECT_EQ(token, qv::settings::EntryListToken(param));  // once per record
  const auto list = qvResolveEntryPoints(token);
  // The registry hands out the full room of 256 entries, not just the 2 in use; it does not look
  // at the record's count.
  EXPECT_EQ(256u, list.size());
  EXPECT_EQ(static_cast<const void*>(param.avParam.entryPoint.tcEntry), list.data());
  // The registry reads the record as it is, not a copy.
  param.avParam.entryPoint.tcEntry[1].bFrame = 20;
  EXPECT_EQ(20, qvResolveEntryPoints(token)[1].bFrame);

  SqvEncParam enc{};
  enc.wNumData = static_cast<int16_t>(param.avParam.entryPoint.wNumTotalEntryCnt);
  enc.ptcIns = token;
  // Here the count of the encoder record limits the view, so of the 256 entries behind the token
  // only 2 are returned.
  EXPECT_EQ(2u, qvEntryPointsOf(enc).size());
  // The registry still points into `param`, a local of this test, so the token has to be removed
  // before that goes out of scope.
  qvUnregisterEntryPoints(token);
}

}  // namespace
