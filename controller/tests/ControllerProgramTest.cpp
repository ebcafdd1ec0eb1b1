// The program QvMpgCtrl started as a child process under the offscreen platform, in its test mode: its message boxes
// and dialogs answered over its console, on the board model behind the driver and on the manager's simulated board.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QvMpgMan.h"
#include "controller/tests/ControllerFirmware.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "platform/sys/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"
#include "tests/support/VirtualScreen.h"

namespace qv::controller {
namespace {

namespace fs = std::filesystem;
namespace sys = qv::sys;
using qv::test::Process;

constexpr char kDummyBoardKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";
constexpr char kTitleKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\KR-Ruzozududi";
// The simulated board reports this serial number; the model is given the same.
constexpr uint32_t kSerial = 1234567;

// The texts the boxes show (without their numbers) and their types.
constexpr char kNoHardwareBox[] =
    "box 16224 error ok KR-Ruzozududi|Velmora Encoder hardware not found.\\rVerify board is installed and "
    "reinstall Velmora Encoder software.";
constexpr char kInUseBox[] = "box 16400 warning ok KR-Ruzozududi|Velmora Encoder is being used by another application.";
constexpr char kSaveBox[] = "box 6003 question yesnocancel KR-Ruzozududi|Do you wish to save changes?";
constexpr char kAifBox[] = "box 6815 error ok KR-Ruzozududi|The combination of Main and AIF is not right.";

enum class Board { kModel, kSimulated };

/// One kind of board as the machine description (or the simulated board's key) names it.
struct BoardKind {
  uint32_t funcId;
  std::string audio;  // the model's audio devices ("connect" or empty)
  std::string video;  // the model's video devices
  const char* simulatedType;  // the simulated board's name of the same kind
};

std::string IniPath() { return sys::ProgramDir() + "/QvMpgCtrl.ini"; }

class ControllerProgramTest : public ::testing::TestWithParam<Board> {
 protected:
  void SetUp() override {
    if (!qv::test::ChildRole().empty()) return;
    qv::controller::test::InstallFirmware();
  }

  /// Describes a machine of `boards` boards of one kind, whose audio interface has `aifRevision` (by default the
  /// one its function bits name).
  void Describe(const BoardKind& kind, int boards = 1, int aifRevision = -1) {
    if (aifRevision < 0) aifRevision = (kind.funcId & 2) ? 1 : 0;
    std::ofstream ini(sys::Root() + "/machine.ini");
    ini << "[Machine]\nDriver=installed\nBoards=" << boards << "\n";
    for (int n = 0; n < boards; ++n) {
      ini << "[Board" << n << "]\nSerialNumber=" << kSerial << "\nTypeCode=" << kind.funcId
          << "\nAudioDevices=" << kind.audio << "\nVideoDevices=" << kind.video
          << "\nAifRevision=" << aifRevision << "\n";
    }
    ASSERT_TRUE(ini.good());
    if (GetParam() == Board::kSimulated) {
      sys::RegKey key;
      ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kDummyBoardKey));
      ASSERT_EQ(0, sys::RegSetDword(key.Get(), "FuncID", kind.funcId));
      ASSERT_EQ(0, sys::RegSetDword(key.Get(), "AIFVER", static_cast<uint32_t>(aifRevision)));
      ASSERT_EQ(0, sys::RegSetString(key.Get(), "BoardType", kind.simulatedType));
    }
  }

  /// The program in its test mode, with `arguments`: offscreen, or on the X display `display`.
  std::unique_ptr<Process> Start(const std::vector<std::string>& arguments = {}, const std::string& display = {}) {
    std::vector<std::string> argv{QV_CTRL_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env =
        Process::Environment({"QV_TEST_CONSOLE", "QT_QPA_PLATFORM", "QV_TEST_CHILD", "DISPLAY"});
    env.push_back("QV_TEST_CONSOLE=1");
    if (display.empty()) {
      env.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
      env.push_back("QT_QPA_PLATFORM=xcb");
      env.push_back("DISPLAY=" + display);
    }
    auto process = std::make_unique<Process>(argv, env);
    EXPECT_TRUE(process->started());
    return process;
  }

  /// Reads the lines of a dialog up to "dialog <caption>" (any caption when `caption` is empty): its controls'
  /// "<shown> <checked> <text>" by id.
  static std::map<int, std::string> ReadDialog(Process& p, const std::string& caption) {
    std::map<int, std::string> controls;
    for (std::string line = p.ReadLine(); !line.empty(); line = p.ReadLine()) {
      if (line == "dialog " + caption || (caption.empty() && line.rfind("dialog ", 0) == 0)) return controls;
      if (line.rfind("control ", 0) != 0) {
        ADD_FAILURE() << "unexpected line: " << line;
        return controls;
      }
      const size_t space = line.find(' ', 8);
      controls[std::stoi(line.substr(8, space - 8))] = line.substr(space + 1);
    }
    ADD_FAILURE() << "no dialog " << caption;
    return controls;
  }

  /// The About box's product line.
  static std::string AboutLine(Process& p) {
    p.Send("about");
    std::map<int, std::string> about = ReadDialog(p, "About KR-Ruzozududi");
    p.Send("ok");
    return about[1085];
  }

  static void CloseAndExpectExit(Process& p, int code = 0) {
    p.Send("close");
    EXPECT_EQ(code, p.Wait());
  }

  qv::test::TempRoot m_root;
};

class ControllerProgramModelTest : public ControllerProgramTest {};

// An NN board of the 540 series: type code 0, the board the frame type is held at the file entry on.
const BoardKind kNn540{0, "connect", "connect, componentmode", "NN"};
// A CA board of the 760 series with an audio interface: type code 7.
const BoardKind kCa760{3, "", "componentmode", "CA"};

TEST_P(ControllerProgramTest, StartsOnTheBoardAndClosesCleanly) {
  Describe(kCa760);
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  p->Send("title");
  ASSERT_EQ("title KR-Ruzozududi", p->ReadLine());
  sys::RegKey key;
  ASSERT_EQ(0, key.Open(sys::HKEY_LOCAL_MACHINE, kTitleKey));
  std::string title;
  ASSERT_EQ(0, sys::RegGetString(key.Get(), "Title", &title));
  EXPECT_EQ("KR-Ruzozududi", title);
  EXPECT_EQ("1 0 KR-760CA (S/N : 1234567)", AboutLine(*p));
  CloseAndExpectExit(*p);
  // Shutdown wrote the window's place and the (empty) histories.
  EXPECT_NE(-1, static_cast<int32_t>(sys::GetPrivateProfileIntA("Display", "MainLeft", -1, IniPath().c_str())));
  EXPECT_EQ(0u, sys::GetPrivateProfileIntA("History-File", "Input-Cnt", 99, IniPath().c_str()));
  EXPECT_EQ(-1, static_cast<int32_t>(sys::GetPrivateProfileIntA("Display", "InLeft", 0, IniPath().c_str())));
}

TEST_P(ControllerProgramTest, ASecondInstanceEndsAtOnceAndSilently) {
  Describe(kCa760);
  auto first = Start();
  ASSERT_EQ("ready 1", first->ReadLine());
  auto second = Start();
  EXPECT_EQ(1, second->Wait());
  EXPECT_EQ("", second->ReadLine());
  first->Send("title");
  ASSERT_EQ("title KR-Ruzozududi", first->ReadLine());
  CloseAndExpectExit(*first);
}

TEST_P(ControllerProgramTest, AKilledInstanceLeavesNoLockBehind) {
  Describe(kCa760);
  auto first = Start();
  ASSERT_EQ("ready 1", first->ReadLine());
  first->Kill();
  EXPECT_EQ(-1, first->Wait());
  auto second = Start();
  ASSERT_EQ("ready 1", second->ReadLine()) << second->Wait();
  CloseAndExpectExit(*second);
}

TEST_P(ControllerProgramTest, WithoutExactlyOneBoardTheHardwareMessageEndsIt) {
  for (int boards : {0, 2}) {
    SCOPED_TRACE(boards);
    Describe(kCa760, boards);
    auto p = Start();
    ASSERT_EQ(kNoHardwareBox, p->ReadLine());
    p->Send("ok");
    ASSERT_EQ("ready 0", p->ReadLine());
    EXPECT_EQ(0, p->Wait());
    // A start that failed writes nothing at its end.
    EXPECT_FALSE(fs::exists(IniPath()));
  }
}

TEST_P(ControllerProgramTest, InBatchModeTheMessageGoesNowhereAndTheProgramStillEnds) {
  Describe(kCa760, 0);
  auto p = Start({"/BATCH"});
  ASSERT_EQ("ready 0", p->ReadLine());
  EXPECT_EQ(0, p->Wait());
}

TEST_P(ControllerProgramTest, AManagerThatDoesNotStartIsShownAndEndsTheStart) {
  Describe(kCa760);
  // The manager's shared record cannot be made where a folder has taken its name.
  fs::create_directories(sys::RuntimeDir() + "/obj-QV-Manager%20Manager%20Parameter");
  auto p = Start();
  const std::string box = p->ReadLine();
  EXPECT_EQ(0u, box.rfind("box 11000 error ok KR-Ruzozududi|Internal Error (-", 0)) << box;
  p->Send("ok");
  EXPECT_EQ(1, p->Wait());
}

TEST_P(ControllerProgramTest, WithoutAnIniFileEveryDefault) {
  Describe(kCa760);
  ASSERT_FALSE(fs::exists(IniPath()));
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  p->Send("properties");
  std::map<int, std::string> shown = ReadDialog(*p, "Properties");
  p->Send("cancel");
  // Shown, checked, text.
  EXPECT_EQ("1 0 *.vbs", shown[1006]);  // MpegExtension
  EXPECT_EQ("1 0 ", shown[1097]);       // Split
  EXPECT_EQ("1 1 ", shown[1121]);       // Vsignal NTSC
  EXPECT_EQ("1 0 ", shown[1122]);
  EXPECT_EQ("1 1 ", shown[1155]);       // AC3TC: on without a file
  EXPECT_EQ("1 0 ", shown[1046]);       // VtrControlMode
  EXPECT_EQ("1 0 ", shown[1166]);       // Infofile
  EXPECT_EQ("0 0 C:\\", shown[1042]);   // the batch folder, hidden
  EXPECT_EQ('0', shown[1063][0]);
  CloseAndExpectExit(*p);
}

// A manager client in another process holds the board: start-up says so and goes on. The board model's devices
// are exclusive across processes; the simulated board has no such devices.
TEST_P(ControllerProgramModelTest, ABoardHeldByAnotherProcessIsTolerated) {
  if (qv::test::ChildRole() == "holder") {
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    auto* open = new SqvInitQV{};
    std::strcpy(open->szDownloadMode, "QV-Ruzozududi-R1-KR760");
    SqvInfoQV info{};
    HQV board = nullptr;
    ASSERT_EQ(0, qvOpenQV(open, &info, &board));
    qv::test::TellParent("held");
    (void)qv::test::HearParent();
    EXPECT_EQ(0, qvCloseQV(board));
    EXPECT_EQ(0, qvExitManager());
    delete open;
    return;
  }
  Describe(kCa760);
  auto holder = qv::test::StartThisTestAs("holder");
  ASSERT_TRUE(holder.WaitFor("held"));
  auto p = Start();
  ASSERT_EQ(kInUseBox, p->ReadLine());
  p->Send("ok");
  ASSERT_EQ("ready 1", p->ReadLine());
  EXPECT_EQ("1 0 KR-760CA (S/N : 1234567)", AboutLine(*p));
  CloseAndExpectExit(*p);
  holder.Send("done");
  EXPECT_EQ(0, holder.Wait());
}

// Without machine.ini the machine has one board of the model's defaults, which the program takes.
TEST_P(ControllerProgramModelTest, TheDefaultBoardWithoutAMachineDescription) {
  ASSERT_FALSE(fs::exists(sys::Root() + "/machine.ini"));
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  EXPECT_EQ("1 0 KR-760DD (S/N : 00001)", AboutLine(*p));
  CloseAndExpectExit(*p);
}

/// The main window's place as the INI file keeps it.
std::pair<int32_t, int32_t> StoredPlace() {
  return {static_cast<int32_t>(sys::GetPrivateProfileIntA("Display", "MainLeft", -1, IniPath().c_str())),
          static_cast<int32_t>(sys::GetPrivateProfileIntA("Display", "MainTop", -1, IniPath().c_str()))};
}

/// A window manager's view of a window: "name value" lines of xprop and xdotool.
std::string WindowFacts(const qv::test::VirtualScreen& screen, unsigned long id) {
  const std::string where = "DISPLAY=" + screen.display() + " ";
  return qv::test::ShellOutput(where + "xdotool getwindowgeometry --shell " + std::to_string(id)) +
         qv::test::ShellOutput(where + "xprop -id " + std::to_string(id) + " WM_NORMAL_HINTS _NET_WM_ALLOWED_ACTIONS");
}

int FactOf(const std::string& facts, const std::string& name) {
  const size_t at = facts.find(name + "=");
  return at == std::string::npos ? -1 : std::stoi(facts.substr(at + name.size() + 1));
}

/// Where the window manager put the window, frame and all, from its inside and the frame's extents.
struct Framed {
  int x, y, width, height;
};
Framed FramedRect(const qv::test::VirtualScreen& screen, unsigned long id, const std::string& facts) {
  int left = 0, right = 0, top = 0, bottom = 0;
  EXPECT_EQ(4, std::sscanf(screen.FrameExtents(id).c_str(), "%d, %d, %d, %d", &left, &right, &top, &bottom));
  return {FactOf(facts, "X") - left, FactOf(facts, "Y") - top, FactOf(facts, "WIDTH") + left + right,
          FactOf(facts, "HEIGHT") + top + bottom};
}

// Opened at a place and closed unmoved, the window gives that place back, start after start: offscreen and under
// a window manager, which frames it.
TEST_P(ControllerProgramModelTest, TheMainWindowComesBackWhereItWasPut) {
  QV_REQUIRE_ORACLES("Xvfb", "openbox", "xprop", "xdotool");
  Describe(kCa760);
  qv::test::VirtualScreen screen(1280, 900);
  ASSERT_TRUE(screen.ready());
  for (const std::string& display : {std::string(), screen.display()}) {
    SCOPED_TRACE(display.empty() ? "offscreen" : "window manager");
    ASSERT_TRUE(sys::WritePrivateProfileStringA("Display", "MainLeft", "199", IniPath().c_str()));
    ASSERT_TRUE(sys::WritePrivateProfileStringA("Display", "MainTop", "130", IniPath().c_str()));
    for (int start = 1; start <= 5; ++start) {
      SCOPED_TRACE(start);
      auto p = Start({}, display);
      ASSERT_EQ("ready 1", p->ReadLine());
      if (!display.empty()) {
        const unsigned long id = screen.AwaitFramedWindow("KR-Ruzozududi");
        ASSERT_NE(0u, id);
        // The place is the frame's corner, as a desktop keeps a window's place.
        const std::string facts = WindowFacts(screen, id);
        const Framed framed = FramedRect(screen, id, facts);
        EXPECT_EQ(199, framed.x) << facts;
        EXPECT_EQ(130, framed.y) << facts;
      }
      p->Send("title");  // a round trip: the window's events so far are in
      ASSERT_EQ("title KR-Ruzozududi", p->ReadLine());
      CloseAndExpectExit(*p);
      EXPECT_EQ(std::make_pair(199, 130), StoredPlace());
    }
  }
}

// With no stored place the window opens centred by its final size, inside the screen; its size is fixed, so the
// window manager offers no maximize.
TEST_P(ControllerProgramModelTest, WithoutAStoredPlaceTheWindowIsCentredAndOfFixedSize) {
  QV_REQUIRE_ORACLES("Xvfb", "openbox", "xprop", "xdotool");
  Describe(kCa760);
  qv::test::VirtualScreen screen(1280, 900);
  ASSERT_TRUE(screen.ready());
  auto p = Start({}, screen.display());
  ASSERT_EQ("ready 1", p->ReadLine());
  const unsigned long id = screen.AwaitFramedWindow("KR-Ruzozududi");
  ASSERT_NE(0u, id);
  const std::string facts = WindowFacts(screen, id);
  const Framed framed = FramedRect(screen, id, facts);
  EXPECT_GE(framed.x, 0) << facts;
  EXPECT_GE(framed.y, 0) << facts;
  EXPECT_LE(framed.x + framed.width, 1280) << facts;
  EXPECT_LE(framed.y + framed.height, 900) << facts;
  // Centred by the window's size (the frame adds its few pixels on the right and below).
  const int width = FactOf(facts, "WIDTH"), height = FactOf(facts, "HEIGHT");
  EXPECT_NEAR((1280 - framed.width) / 2, framed.x, framed.width - width) << facts;
  EXPECT_NEAR((900 - framed.height) / 2, framed.y, framed.height - height) << facts;
  const std::string size = std::to_string(width) + " by " + std::to_string(height);
  EXPECT_NE(std::string::npos, facts.find("program specified minimum size: " + size)) << facts;
  EXPECT_NE(std::string::npos, facts.find("program specified maximum size: " + size)) << facts;
  EXPECT_NE(std::string::npos, facts.find("_NET_WM_ACTION_CLOSE")) << facts;
  EXPECT_EQ(std::string::npos, facts.find("_NET_WM_ACTION_MAXIMIZE")) << facts;
  EXPECT_EQ(std::string::npos, facts.find("_NET_WM_ACTION_RESIZE")) << facts;
  CloseAndExpectExit(*p);
  EXPECT_EQ(std::make_pair(framed.x, framed.y), StoredPlace());
}

TEST_P(ControllerProgramTest, ClosingWithUnsavedChangesAsks) {
  Describe(kNn540);
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  // PAL moves the file-only board's frame type to the PAL file entry: the main settings change.
  p->Send("properties");
  std::map<int, std::string> shown = ReadDialog(*p, "Properties");
  EXPECT_EQ('1', shown[1122][0]);  // PAL offered on type code 0
  EXPECT_EQ('0', shown[1155][0]);  // no Dolby Digital time code on the 540 series
  p->Send("set 1121 0");
  p->Send("set 1122 1");
  p->Send("ok");
  p->Send("title");  // answered once the dialog's results are in
  ASSERT_EQ("title KR-Ruzozududi", p->ReadLine());
  char vsignal[8] = {};
  sys::GetPrivateProfileStringA("SettingInformation", "Vsignal", "", vsignal, sizeof vsignal, IniPath().c_str());
  EXPECT_STREQ("PAL", vsignal);

  p->Send("close");
  ASSERT_EQ(kSaveBox, p->ReadLine());
  p->Send("cancel");
  p->Send("title");
  ASSERT_EQ("title KR-Ruzozududi", p->ReadLine());
  p->Send("close");
  ASSERT_EQ(kSaveBox, p->ReadLine());
  p->Send("no");
  EXPECT_EQ(0, p->Wait());
}

TEST_P(ControllerProgramTest, ClosingUnchangedAsksNothing) {
  Describe(kNn540);
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  // Properties without a change of standard leaves the main settings as they were.
  p->Send("properties");
  (void)ReadDialog(*p, "Properties");
  p->Send("set 1097 1");
  p->Send("ok");
  p->Send("title");
  ASSERT_EQ("title KR-Ruzozududi", p->ReadLine());
  CloseAndExpectExit(*p);
  char split[8] = {};
  sys::GetPrivateProfileStringA("SettingInformation", "Split", "", split, sizeof split, IniPath().c_str());
  EXPECT_STREQ("o", split);
}

TEST_P(ControllerProgramTest, AnAudioInterfaceTheMainBoardDoesNotNameEndsIt) {
  // Function bit 1 says there is an audio interface; the board reports revision 0.
  Describe(kCa760, 1, 0);
  auto p = Start();
  ASSERT_EQ(kAifBox, p->ReadLine());
  p->Send("ok");
  ASSERT_EQ("ready 0", p->ReadLine());
  EXPECT_EQ(0, p->Wait());
}

TEST_P(ControllerProgramTest, InBatchModeTheAudioInterfaceMismatchShowsNoBox) {
  Describe(kCa760, 1, 0);
  auto p = Start({"/BATCH"});
  ASSERT_EQ("ready 0", p->ReadLine());
  EXPECT_EQ(0, p->Wait());
}

TEST_P(ControllerProgramTest, TypeCodeAndModelOfEachBoardKind) {
  struct Case {
    BoardKind kind;
    const char* model;
  };
  const Case cases[] = {
      {{0, "connect", "connect, componentmode", "NN"}, "540NN"}, {{0, "", "", "SA"}, "540SA"},
      {{0, "", "componentmode", "CA"}, "540CA"},                 {{0, "connect", "componentmode", "CD"}, "540CD"},
      {{0, "connect", "connect", "DD"}, "540DD"},                {{1, "connect", "connect, componentmode", "NN"}, "760NN"},
      {{1, "", "", "SA"}, "760SA"},                              {{1, "", "componentmode", "CA"}, "760CA"},
      {{1, "connect", "componentmode", "CD"}, "760CD"},          {{1, "connect", "connect", "DD"}, "760DD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Describe(c.kind);
    auto p = Start();
    ASSERT_EQ("ready 1", p->ReadLine());
    const std::string line = AboutLine(*p);
    EXPECT_EQ(std::string("1 0 KR-") + c.model + " (S/N : 1234567)", line);
    CloseAndExpectExit(*p);
  }
}

// The test console as every program has it: a box raised from a timer while the console is idle is answered, and
// events that a worker thread posts arrive while the box waits for its answer, and while nothing waits at all.
TEST_P(ControllerProgramModelTest, TheConsoleAnswersABoxFromATimerWhileEventsKeepComing) {
  Describe(kCa760);
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  p->Send("post-from-thread");
  EXPECT_EQ("posted", p->ReadLine());
  p->Send("box-after 10 6003");
  EXPECT_EQ("box 6003 information okcancel KR-Ruzozududi|Do you wish to save changes?", p->ReadLine());
  EXPECT_EQ("posted", p->ReadLine()) << "the event loop runs while the box waits";
  p->Send("cancel");
  EXPECT_EQ("box-after cancel", p->ReadLine());
  p->Send("no-such-command 1");
  EXPECT_EQ("unknown no-such-command 1", p->ReadLine());
  CloseAndExpectExit(*p);
}

// File dialogs through the console: Save Project As answered with a path writes the project there (with the
// dialog's default extension) and Open reads it back; answered "cancel", nothing changes.
TEST_P(ControllerProgramModelTest, FileDialogsAreAnsweredWithAPathOrCancel) {
  Describe(kCa760);
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  const std::string saved = m_root.dir() + "/first";
  p->Send("menu 32773");  // Save Project As...
  ASSERT_EQ("file save |*.vel", p->ReadLine());
  p->Send(saved);
  p->Send("title");
  const std::string titled = p->ReadLine();
  EXPECT_NE(std::string::npos, titled.find("first")) << titled;
  EXPECT_TRUE(fs::is_regular_file(saved + ".vel"));

  p->Send("menu 32773");
  ASSERT_EQ("file save |*.vel", p->ReadLine());
  p->Send("cancel");
  p->Send("title");
  EXPECT_EQ(titled, p->ReadLine());

  p->Send("menu 32779");  // Open Project...
  ASSERT_EQ("file open |", p->ReadLine());
  p->Send("cancel");
  p->Send("menu 32779");
  ASSERT_EQ("file open |", p->ReadLine());
  p->Send(saved + ".vel");
  p->Send("title");
  EXPECT_EQ(titled, p->ReadLine());
  CloseAndExpectExit(*p);
}

// The settings library's Advanced Video dialog (page 8 of qvUiSetting), run inside the controller, is answered by
// the program's console: an edit after OK is the project's, and the next run shows it; Cancel keeps it.
TEST_P(ControllerProgramModelTest, TheSettingsLibrarysDialogAnswersTheSameConsole) {
  constexpr int kClosedGop = 1162;
  Describe(kCa760);
  auto p = Start();
  ASSERT_EQ("ready 1", p->ReadLine());
  p->Send("settings 8");
  std::map<int, std::string> shown = ReadDialog(*p, "");
  ASSERT_TRUE(shown.count(kClosedGop)) << "the Advanced Video dialog";
  const char before = shown[kClosedGop][2];
  const char after = before == '1' ? '0' : '1';
  p->Send(std::string("set ") + std::to_string(kClosedGop) + " " + after);
  p->Send("ok");
  EXPECT_EQ("settings 0 0", p->ReadLine());

  p->Send("settings 8");
  shown = ReadDialog(*p, "");
  EXPECT_EQ(after, shown[kClosedGop][2]);
  p->Send(std::string("set ") + std::to_string(kClosedGop) + " " + before);
  p->Send("cancel");
  EXPECT_EQ("settings 0 1", p->ReadLine());

  p->Send("settings 8");
  shown = ReadDialog(*p, "");
  EXPECT_EQ(after, shown[kClosedGop][2]);
  p->Send("cancel");
  EXPECT_EQ("settings 0 1", p->ReadLine());
  CloseAndExpectExit(*p);
}

std::string BoardName(const ::testing::TestParamInfo<Board>& info) {
  return info.param == Board::kModel ? "model" : "simulated";
}

INSTANTIATE_TEST_SUITE_P(Boards, ControllerProgramTest, ::testing::Values(Board::kModel, Board::kSimulated),
                         BoardName);
INSTANTIATE_TEST_SUITE_P(Boards, ControllerProgramModelTest, ::testing::Values(Board::kModel), BoardName);

}  // namespace
}  // namespace qv::controller
