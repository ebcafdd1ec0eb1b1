// What a powered board holds between processes: the programs and the FPGA configuration it was given stay
// loaded for the next process that builds the board, and a restart of the machine (a new runtime directory)
// leaves it blank.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "BoardFixture.h"
#include "MappedBuffer.h"
#include "TestFirmware.h"
#include "tests/support/ChildProcess.h"

namespace qv::board::testing {
namespace {

class BoardStateTest : public BoardTest {
 protected:
  // What a process reports of the board it built: the self-test word, the program versions and the identities.
  std::string Report() {
    BoardHost host = Host();
    const std::vector<uint32_t> info = host.Command('i').data;
    const LoadedFirmware loaded = Board().Loaded();
    return "selftest " + std::to_string(host.Command('t').data.at(0)) + " c50 " + std::to_string(info.at(11)) +
           " ctrl " + std::to_string(info.at(13)) + " adsp " + loaded.adsp + " vdsp " + loaded.vdsp + " fpga " +
           loaded.fpga;
  }

  // The download of a mode's DSP programs: the VDSP program by DMA and the send step, the ADSP program in blocks
  // and a reset. The FPGA is left alone.
  void Download(uint32_t seed) {
    BoardHost host = Host();
    const FirmwareImages images = TestFirmware(seed);
    host.HostCommand(kHostWakeUp);
    ASSERT_NO_FATAL_FAILURE(SendVdsp(host, images.vdsp));
    ASSERT_NO_FATAL_FAILURE(SendAdsp(host, images.adsp));
    host.HostCommand(kHostNmiReset);
  }
};

TEST_F(BoardStateTest, TheLoadedProgramsOutliveTheProcessAndARestartBlanksTheBoard) {
  if (qv::test::ChildRole() == "next") {
    qv::test::TellParent("report " + Report());
    _exit(0);
  }
  if (!qv::test::ChildRole().empty()) _exit(0);

  const std::string blank = Report();
  EXPECT_EQ("selftest 7 c50 0 ctrl 0 adsp  vdsp  fpga ", blank);
  ASSERT_NO_FATAL_FAILURE(Download(1));
  const std::string loaded = Report();
  EXPECT_EQ(0u, loaded.find("selftest 1 c50 1 ctrl 1 adsp test-adsp-1/1.0:")) << loaded << ": only the FPGA is missing";
  EXPECT_NE(std::string::npos, loaded.find(" vdsp test-vdsp-1/1.0:")) << loaded;
  EXPECT_TRUE(loaded.ends_with(" fpga ")) << loaded;
  m_board.reset();

  {
    auto child = qv::test::StartThisTestAs("next");
    ASSERT_TRUE(child.started());
    std::string line;
    do {
      line = child.ReadLine();
    } while (!line.empty() && line.rfind("report ", 0) != 0);
    EXPECT_EQ("report " + loaded, line) << "the next process's board holds what this one loaded";
    EXPECT_EQ(0, child.Wait());
  }

  m_root.Restart();
  Rebuild(ManualConfig());
  EXPECT_EQ(blank, Report()) << "a restart starts the board blank";
}

TEST_F(BoardStateTest, EachSlotKeepsItsOwnStateAndAChangeKeepsWhatAnotherProcessWrote) {
  ASSERT_NO_FATAL_FAILURE(Download(1));
  const LoadedFirmware first = Board().Loaded();
  BoardModel other(ManualConfig(), {0, 9, 1});
  EXPECT_EQ(LoadedFirmware{}, other.Loaded()) << "the board in another slot is blank";

  // Another process sets the FPGA configuration in the file meanwhile (as the JTAG port of that process would);
  // a new VDSP program here keeps it.
  BoardStateFile file(kSlot.bus, kSlot.device);
  LoadedFirmware changed = file.Load();
  changed.fpga = "configured\nwith a line break and a \\";
  ASSERT_EQ(0, file.Save(changed));
  ASSERT_NO_FATAL_FAILURE(Download(2));
  const LoadedFirmware now = Board().Loaded();
  EXPECT_EQ(changed.fpga, now.fpga);
  EXPECT_NE(first.adsp, now.adsp);
  EXPECT_NE(first.vdsp, now.vdsp);
  EXPECT_EQ((std::vector<uint32_t>{0}), Host().Command('t').data);
}

TEST_F(BoardStateTest, AStateFileThatCannotBeReadIsABlankBoard) {
  ASSERT_NO_FATAL_FAILURE(Download(1));
  const std::string path = BoardStateFile(kSlot.bus, kSlot.device).Path();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(m_root.runtime() + "/qvmpg/boards/bus0-device3.state", path);
  for (const char* text : {"", "qv-board-state 1\nadsp=fnv\\q\n", "another format\nadsp=x\n"}) {
    SCOPED_TRACE(text);
    std::ofstream(path, std::ios::trunc) << text;
    Rebuild(ManualConfig());
    EXPECT_EQ(LoadedFirmware{}, Board().Loaded());
  }
}

}  // namespace
}  // namespace qv::board::testing
