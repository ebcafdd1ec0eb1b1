// The generator's firmware as the manager's download takes it, through the driver onto the board model of a
// machine: the firmware list read back for every mode, the configuration programs run by the player entry against
// the board's JTAG port (good ones configure, damaged ones fail as the entry reports them), and whole downloads,
// after which the board encodes; a board without intact firmware refuses, and the manager reads the board's error.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/KaiStartup.h"
#include "manager/Download.h"
#include "manager/FirmwareList.h"
#include "manager/JamPlayerEntry.h"
#include "manager/RealBoardDevice.h"
#include "platform/board/BoardFactory.h"
#include "platform/board/BoardModel.h"
#include "platform/board/tools/FirmwarePlan.h"
#include "platform/board/tools/FirmwareWriter.h"
#include "platform/board/tools/ModeNames.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Machine.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/WinPath.h"
#include "tests/support/Files.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Wait.h"

namespace {

namespace sys = qv::sys;
using qv::board::BoardModel;
using qv::board::LoadedFirmware;
using qv::board::tools::FirmwarePlan;
using qv::board::tools::ModeFiles;

// The download modes of the settings library's message table, by number.
const std::vector<std::string>& Modes() {
  static const std::vector<std::string> modes = [] {
    std::string error;
    auto names = qv::board::tools::ReadModeNames(QV_MESSAGE_TABLE, &error);
    EXPECT_TRUE(names.has_value()) << error;
    return names.value_or(std::vector<std::string>{});
  }();
  return modes;
}
std::string Mode(int number) {
  const size_t index = number >= 7190 ? 15 + (number - 7190) : number - 6005;
  return index < Modes().size() ? Modes()[index] : std::string();
}

// The board error of an encode asked of a board without intact firmware, as the driver's last status word
// carries it (bit 16 set).
constexpr uint32_t kNoFirmwareError = 0x10000 | qv::board::kBoardErrNoFirmware;

class FirmwareDownloadTest : public qv::test::LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    std::string error;
    auto plan = FirmwarePlan::Make(Modes(), &error);
    ASSERT_TRUE(plan.has_value()) << error;
    m_plan = std::make_unique<FirmwarePlan>(std::move(*plan));
    ASSERT_TRUE(qv::board::tools::FirmwareWriter::Write(*m_plan, sys::WindowsDir(), &error)) << error;
    // One board, blank as after a restart, in a machine with the driver.
    qv::driver::RegisterQvMpgDriver();
    qv::board::InstallBoardModels();
    qv::kernel::MachineDescription description;
    description.boards.push_back({0, 0, 3, {{"pacing", "manual"}}});
    m_machine = std::make_unique<qv::kernel::Machine>(m_kernel, description);
    m_board = static_cast<BoardModel*>(m_machine->Board(0));
    ASSERT_NE(nullptr, m_board);
    ASSERT_EQ(0, qv23EncOpen(&m_handle, 0));
  }
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(0, qv23EncClose(m_handle));
    }
    m_machine.reset();
    LoggedTest::TearDown();
  }

  const ModeFiles* Section(const std::string& mode) const {
    for (const ModeFiles& section : m_plan->Sections()) {
      if (section.mode == mode) return &section;
    }
    return nullptr;
  }
  // The file the list names, as the manager's path (Windows directory, '\', the value) and as a path here.
  static std::string ManagerPath(const std::string& relative) { return sys::WindowsDir() + "\\" + relative; }
  static std::string NativePath(const std::string& relative) { return sys::ToNativePath(ManagerPath(relative)); }

  int32_t Standby() { return qv23EncAction(m_handle, qvmanSTANDBY); }
  uint32_t LastError() {
    uint32_t error = 0;
    EXPECT_EQ(0, qv23EncGetError(m_handle, &error));
    return error;
  }
  // Standby is refused with the board's error, and a start fails the DSP with it: the manager reads it as the
  // driver's error word once the driver has taken the failure.
  void ExpectRefused() {
    EXPECT_EQ(-16204, Standby()) << "Can't set device control";
    EXPECT_EQ(kNoFirmwareError, LastError());
    ASSERT_EQ(0, qv23EncAction(m_handle, qvmanSTART));
    EXPECT_TRUE(qv::test::WaitUntil([&] { return LastError() == kNoFirmwareError; }))
        << "the start's failure, reported by the board's error word";
    EXPECT_EQ(qv::board::EncodeEngine::State::kIdle, m_board->EncodeState());
  }
  void ExpectEncodes() {
    EXPECT_EQ(0, Standby());
    EXPECT_EQ(qv::board::EncodeEngine::State::kStandby, m_board->EncodeState());
    ASSERT_EQ(0, qv23EncAction(m_handle, qvmanSTART));
    EXPECT_EQ(qv::board::EncodeEngine::State::kEncoding, m_board->EncodeState());
    EXPECT_EQ(0, qv23EncAction(m_handle, qvmanABORT));
  }

  std::unique_ptr<FirmwarePlan> m_plan;
  qv::kernel::Kernel m_kernel;
  std::unique_ptr<qv::kernel::Machine> m_machine;
  BoardModel* m_board = nullptr;
  Sqv23Handle* m_handle = nullptr;
  sys::ScopedTimeouts m_timeouts{[] {
    sys::Timeouts t;
    t.dspWakeupSettleMs = t.dspResetSettleMs = t.audioDummySettleMs = 1;
    return t;
  }()};
};

TEST_F(FirmwareDownloadTest, TheFirmwareListReadsBackForEveryModeAndPowerOn) {
  for (const ModeFiles& section : m_plan->Sections()) {
    SCOPED_TRACE(section.mode);
    qv::manager::FirmwareFiles files;
    ASSERT_EQ(0, qv::manager::ReadFirmwareList(section.mode.c_str(), &files)) << Log();
    EXPECT_EQ(ManagerPath(section.adsp), files.adsp);
    EXPECT_EQ(ManagerPath(section.vdsp), files.vdsp);
    EXPECT_EQ(ManagerPath(section.fpga), files.fpga);
    EXPECT_EQ(ManagerPath(section.mpg), files.mpg);
    const bool powerOn = section.mode == FirmwarePlan::kPowerOn;
    for (const std::string* file : {&section.adsp, &section.vdsp, &section.fpga, &section.mpg}) {
      EXPECT_EQ(!powerOn, std::filesystem::is_regular_file(NativePath(*file))) << *file;
    }
  }
}

TEST_F(FirmwareDownloadTest, TheConfigurationProgramsConfigureTheBoardThroughThePlayerEntry) {
  for (const auto& part : m_plan->Fpga()) {
    SCOPED_TRACE(part.file);
    ClearLog();
    EXPECT_EQ(0, qv::manager::RunJamPlayer(qv::manager::CurrentJamPlayer(), m_handle->hDevice,
                                           ManagerPath(part.file).c_str()));
    EXPECT_TRUE(Logged("CRC matched: CRC value = ")) << Log();
    EXPECT_TRUE(Logged("NOTE \"DESIGN\" = \"" + part.name + "\"\n")) << Log();
    EXPECT_TRUE(Logged("Exit code = 0... Success\n")) << Log();
    EXPECT_EQ(0u, m_board->Loaded().fpga.rfind(part.name + ":", 0)) << m_board->Loaded().fpga;
  }
}

TEST_F(FirmwareDownloadTest, DamagedConfigurationFilesFailAsThePlayerEntryReportsThem) {
  const std::string good = qv::test::ReadFileText(NativePath(m_plan->Fpga()[0].file));
  const size_t data = good.find(" = HEX\n") + 7;
  std::string flipped = good;
  flipped[data + 100] = flipped[data + 100] == '0' ? '1' : '0';  // a payload bit
  std::string wrongCrc = good;
  char& digit = wrongCrc[wrongCrc.rfind("CRC ") + 4];
  digit = digit == '0' ? '1' : '0';
  std::string malformedCrc = good;
  malformedCrc[malformedCrc.rfind("CRC ") + 4] = 'G';
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::vector<std::string> lines;
    bool configured;  // the FPGA afterwards, configured before the run
  };
  const Case cases[] = {
      {"a payload bit flipped", flipped, 1,
       {"CRC mismatch: expected ", "# Error: -1 : Exit code = 7... SRAM configuration failure\n"}, false},
      // A wrong CRC statement is only traced; the configuration's own checksum holds, and it configures.
      {"the CRC statement wrong", wrongCrc, 0, {"CRC mismatch: expected ", "Exit code = 0... Success\n"}, true},
      {"the CRC statement malformed", malformedCrc, 0,
       {"CRC function returned error code 5\n", "Exit code = 0... Success\n"}, true},
      // Cut inside its data, the program stops before it reaches the port: the FPGA keeps what it held.
      {"cut short", good.substr(0, good.size() / 2), 1,
       {"Expected CRC not found, actual CRC value = ", ": unexpected end of file.\nProgram terminated.\n"}, true},
  };
  const std::string path = sys::WindowsDir() + "/damaged.stp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, qv::manager::RunJamPlayer(qv::manager::CurrentJamPlayer(), m_handle->hDevice,
                                           ManagerPath(m_plan->Fpga()[0].file).c_str()));
    ASSERT_FALSE(m_board->Loaded().fpga.empty());
    ASSERT_TRUE(qv::test::WriteFileBytes(path, std::vector<uint8_t>(c.text.begin(), c.text.end())));
    ClearLog();
    EXPECT_EQ(c.result, qv::manager::RunJamPlayer(qv::manager::CurrentJamPlayer(), m_handle->hDevice, path.c_str()));
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
    }
    EXPECT_EQ(c.configured, !m_board->Loaded().fpga.empty());
    // The download's FPGA step reports the failure as its own.
    if (c.result != 0) {
      ClearLog();
      EXPECT_EQ(qv::manager::kErrJamPlayer, qv23EncDownloadVPP(m_handle, path.c_str()));
      EXPECT_TRUE(Logged("Failed JamPlayer Download! ")) << Log();
    }
  }
}

// Programs that end with success without configuring anything, or would never end, on a board configured before:
// the download clears the FPGA first and asks it afterwards, and the player stops at its limits, so each fails as
// a failed configuration does and leaves the FPGA blank.
TEST_F(FirmwareDownloadTest, ConfigurationProgramsThatConfigureNothingOrNeverEndFail) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string cancelled = "Error at address 1: execution cancelled.\nProgram terminated.\n";
  const Case cases[] = {
      {"EXIT 0 alone", "EXIT 0;\n",
       {"Exit code = 0... Success\n", "FPGA status = 00\n# Error: 1 : Error: FPGA holds no configured design\n"}},
      {"a wait of the largest integer", "WAIT 2147483647 USEC;\nEXIT 0;\n", {cancelled}},
      {"a scan of the largest integer", "DRSCAN 2147483647, $0;\nEXIT 0;\n", {cancelled}},
      {"cycles of the largest integer", "WAIT 2147483647 CYCLES;\nEXIT 0;\n", {cancelled}},
  };
  const std::string path = sys::WindowsDir() + "/endless.stp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, qv23EncDownloadVPP(m_handle, ManagerPath(m_plan->Fpga()[0].file).c_str())) << Log();
    ASSERT_FALSE(m_board->Loaded().fpga.empty());
    ASSERT_TRUE(qv::test::WriteFileBytes(path, std::vector<uint8_t>(c.text.begin(), c.text.end())));
    ClearLog();
    EXPECT_EQ(qv::manager::kErrJamPlayer, qv23EncDownloadVPP(m_handle, path.c_str()));
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(Logged(line)) << line << "\n" << Log();
    }
    EXPECT_TRUE(Logged("# Error: -31686 : Failed JamPlayer Download! \n")) << Log();
    EXPECT_EQ("", m_board->Loaded().fpga) << "the FPGA was cleared before the program ran";
  }
}

TEST_F(FirmwareDownloadTest, ADownloadFromPowerOnLoadsAllThreePartsAndTheBoardEncodes) {
  ASSERT_NE(nullptr, Section(Mode(6009)));
  const ModeFiles& mode = *Section(Mode(6009));  // R4, At, KR760
  ASSERT_NO_FATAL_FAILURE(ExpectRefused());

  ClearLog();
  ASSERT_EQ(0, qv23EncDownload(m_handle, FirmwarePlan::kPowerOn, mode.mode.c_str())) << Log();
  EXPECT_TRUE(Logged("Download FPGA " + ManagerPath(mode.fpga) + "\n")) << Log();
  EXPECT_TRUE(Logged("Exit code = 0... Success\n")) << Log();
  EXPECT_TRUE(Logged("Download Type:y Address;00101000 Size ")) << Log();
  EXPECT_TRUE(Logged("Download ADSP\n")) << Log();
  EXPECT_TRUE(Logged("WAIT_AFTER_RESET")) << Log();
  const LoadedFirmware loaded = m_board->Loaded();
  EXPECT_EQ(0u, loaded.adsp.rfind("adsp-kr760/1.0:", 0)) << loaded.adsp;
  EXPECT_EQ(0u, loaded.vdsp.rfind("vdsp-at/1.0:", 0)) << loaded.vdsp;
  EXPECT_EQ(0u, loaded.fpga.rfind("fpga-r4:", 0)) << loaded.fpga;
  ExpectEncodes();
}

TEST_F(FirmwareDownloadTest, EveryModeDownloadsFromTheOneBeforeAndTheBoardEncodes) {
  std::string before = FirmwarePlan::kPowerOn;
  for (size_t i = 0; i + 1 < m_plan->Sections().size(); ++i) {
    const ModeFiles& mode = m_plan->Sections()[i];
    SCOPED_TRACE(mode.mode);
    ASSERT_EQ(0, qv23EncDownload(m_handle, before.c_str(), mode.mode.c_str())) << Log();
    const auto partName = [](const std::string& file) {
      const std::string name(sys::FileNamePart(file));
      return name.substr(0, name.rfind('.'));
    };
    const LoadedFirmware loaded = m_board->Loaded();
    EXPECT_EQ(0u, loaded.adsp.rfind(partName(mode.adsp) + "/1.0:", 0)) << loaded.adsp;
    EXPECT_EQ(0u, loaded.vdsp.rfind(partName(mode.vdsp) + "/1.0:", 0)) << loaded.vdsp;
    EXPECT_EQ(0u, loaded.fpga.rfind(partName(mode.fpga) + ":", 0)) << loaded.fpga;
    ASSERT_NO_FATAL_FAILURE(ExpectEncodes());
    before = mode.mode;
  }
}

TEST_F(FirmwareDownloadTest, BetweenModesOnlyWhatDiffersIsDownloaded) {
  ASSERT_EQ(0, qv23EncDownload(m_handle, FirmwarePlan::kPowerOn, Mode(6009).c_str())) << Log();
  const LoadedFirmware first = m_board->Loaded();

  // The plug-ins' mode of the same stream, variant and coder: the same three files, nothing downloaded.
  ClearLog();
  ASSERT_EQ(0, qv23EncDownload(m_handle, Mode(6009).c_str(), Mode(7191).c_str())) << Log();
  EXPECT_FALSE(Logged("Download FPGA " + sys::WindowsDir())) << Log();
  EXPECT_FALSE(Logged("Download VDSP\n")) << Log();
  EXPECT_FALSE(Logged("WAIT_AFTER_RESET")) << Log();
  EXPECT_EQ(first, m_board->Loaded());

  // The other variant: the VDSP program alone differs; no FPGA configuration, the DSP programs and the reset.
  ClearLog();
  ASSERT_EQ(0, qv23EncDownload(m_handle, Mode(7191).c_str(), Mode(6010).c_str())) << Log();
  EXPECT_FALSE(Logged("Download FPGA " + sys::WindowsDir())) << Log();
  EXPECT_TRUE(Logged("Download VDSP\n")) << Log();
  EXPECT_TRUE(Logged("Download ADSP\n")) << Log();
  EXPECT_TRUE(Logged("WAIT_AFTER_RESET")) << Log();
  const LoadedFirmware second = m_board->Loaded();
  EXPECT_EQ(first.fpga, second.fpga);
  EXPECT_EQ(first.adsp, second.adsp);
  EXPECT_EQ(0u, second.vdsp.rfind("vdsp-av/1.0:", 0)) << second.vdsp;
  ExpectEncodes();
}

TEST_F(FirmwareDownloadTest, AProgramFileDamagedOnTheDiskFailsTheDownloadAndTheBoardRefusesToEncode) {
  ASSERT_NE(nullptr, Section(Mode(6017)));
  const ModeFiles& mode = *Section(Mode(6017));  // TS, MPEG audio
  struct Case {
    const char* name;
    std::string file;
    int32_t code;  // the download's code for the program the board refuses
  };
  const Case cases[] = {{"the VDSP program", mode.vdsp, qv::manager::kErrVdspStart},
                        {"the ADSP program", mode.adsp, qv::manager::kErrAdspSend}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The board held the mode's firmware; the file is then damaged on the disk and downloaded again.
    ASSERT_EQ(0, qv23EncDownload(m_handle, FirmwarePlan::kPowerOn, mode.mode.c_str())) << Log();
    ASSERT_NO_FATAL_FAILURE(ExpectEncodes());
    std::vector<uint8_t> bytes = qv::test::ReadFileBytes(NativePath(c.file));
    const std::vector<uint8_t> intact = bytes;
    bytes[bytes.size() - 2] ^= 0x40;
    ASSERT_TRUE(qv::test::WriteFileBytes(NativePath(c.file), bytes));
    // The board takes the words, and its check refuses the program: the download fails with its code.
    EXPECT_EQ(c.code, qv23EncDownload(m_handle, FirmwarePlan::kPowerOn, mode.mode.c_str())) << Log();
    ASSERT_NO_FATAL_FAILURE(ExpectRefused());
    ASSERT_TRUE(qv::test::WriteFileBytes(NativePath(c.file), intact));
  }
}

}  // namespace
