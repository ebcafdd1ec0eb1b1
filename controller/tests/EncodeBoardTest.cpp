// The encode start on the board model: the program's own manager, driver and reader, the encode dialogs' stand-in
// (which ends at once), machine.ini and the generated firmware. What the trace shows of a file and a live encode,
// and a board that another process holds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "controller/ProgramFiles.h"
#include "controller/tests/ControllerFirmware.h"
#include "controller/tests/EncodeFakes.h"
#include "platform/sys/Paths.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

constexpr uint32_t kSerial = 1234567;

class EncodeBoardTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    if (!qv::test::ChildRole().empty()) return;
    test::InstallFirmware();
    // One CA board of the 760 series with its audio interface: type code 7.
    std::ofstream machine(sys::Root() + "/machine.ini");
    machine << "[Machine]\nDriver=installed\nBoards=1\n[Board0]\nSerialNumber=" << kSerial
            << "\nTypeCode=3\nAudioDevices=\nVideoDevices=componentmode\nAifRevision=1\n";
  }

  /// The main window started on the board, as the program starts it.
  void Start() {
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    m_managerUp = true;
    m_model = std::make_unique<CQvMpgCtrlDlg>(m_window);
    m_window.model = m_model.get();
    (void)m_model->OnCreate();
    ASSERT_TRUE(m_model->OnInitDialog());
    ASSERT_EQ(7, m_model->TypeCode());
    m_window.events.clear();
    m_window.screen.videoPath = m_root.dir() + "/out.vob";
    m_window.screen.audioPath = m_root.dir() + "/out.wav";
  }

  void TearDown() override {
    m_model.reset();
    if (m_managerUp) {
      EXPECT_EQ(0, qvExitManager());
    }
  }

  std::vector<std::string> Trace() const { return TraceLines(*m_model); }

  FakeMainWindow m_window;
  std::unique_ptr<CQvMpgCtrlDlg> m_model;
  bool m_managerUp = false;
};

// The board layers keep process-wide state that outlives the manager: the cases share one manager's life.
TEST_F(EncodeBoardTest, FileAndLiveEncodesOpenAndCloseTheBoardAndAHeldBoardEndsTheEncode) {
  if (qv::test::ChildRole() == "holder") {
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    auto open = std::make_unique<SqvInitQV>();
    std::strcpy(open->szDownloadMode, "QV-Ruzozududi-R1-KR760");
    SqvInfoQV info{};
    HQV board = nullptr;
    ASSERT_EQ(0, qvOpenQV(open.get(), &info, &board));
    qv::test::TellParent("held");
    (void)qv::test::HearParent();
    EXPECT_EQ(0, qvCloseQV(board));
    EXPECT_EQ(0, qvExitManager());
    return;
  }
  QV_REQUIRE_ORACLES("ffmpeg");
  const std::string input = m_root.dir() + "/in.avi";
  ASSERT_TRUE(qv::test::Ffmpeg(qv::test::TestPattern("720x480", "30000/1001") + " " + qv::test::Tone(48000, 2) +
                               " -t 0.3 -c:v mjpeg -q:v 5 -pix_fmt yuvj420p -c:a pcm_s16le " + input));
  Start();
  m_model->CtrlParam().uwOutputFormat = 0;
  m_model->CtrlParam().uwFrameType = 2;
  std::strcpy(m_model->CtrlParam().szInputFile, input.c_str());
  m_model->OnEncode();
  EXPECT_EQ(Marks({1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20}), Trace());
  EXPECT_TRUE(m_window.ui.messages.Boxes().empty());
  EXPECT_TRUE(m_window.encodeEnabled);

  m_model->CtrlParam().uwFrameType = 0;
  m_model->OnEncode();
  EXPECT_EQ(Marks({1, 2, 3, 4, 5, 6, 7, 8, 16, 20}), Trace());
  EXPECT_TRUE(m_window.ui.messages.Boxes().empty());
  EXPECT_TRUE(m_window.encodeEnabled);
  // The stand-in dialogs wrote nothing.
  EXPECT_FALSE(std::filesystem::exists(m_root.dir() + "/out.vob"));

  // Another manager client holds the board: its message, the button enabled again, no close.
  auto holder = qv::test::StartThisTestAs("holder");
  ASSERT_TRUE(holder.WaitFor("held"));
  m_window.events.clear();
  m_model->OnEncode();
  EXPECT_EQ((std::vector<uint32_t>{16400}), m_window.ui.messages.Numbers());
  EXPECT_TRUE(m_window.encodeEnabled);
  EXPECT_EQ("E-No16", Trace().back());
  for (const std::string& event : m_window.events) EXPECT_EQ(std::string::npos, event.find("EndProcess"));
  holder.Send("done");
  EXPECT_EQ(0, holder.Wait());
}

}  // namespace
}  // namespace qv::controller
