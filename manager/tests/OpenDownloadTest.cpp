// Opening a board in a download mode it has not had, through the exports, over the driver and the board model as
// the library composes them: the open configures the FPGA through the board's JTAG port and loads the mode's DSP
// programs, after which a real-time job encodes; a configuration program damaged on the disk fails the open with
// the download's code and leaves the board free, and once the file is mended the next open succeeds.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "ManagerBoardTest.h"
#include "platform/board/BoardStateFile.h"
#include "platform/board/DspProgram.h"
#include "platform/board/tools/FirmwarePlan.h"
#include "platform/kernel/MachineDescription.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/WinPath.h"
#include "tests/support/Files.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/Wait.h"

namespace {

namespace sys = qv::sys;
using qv::board::DspProgram;
using qv::board::LoadedFirmware;
using qv::board::ProgramCheck;
using qv::board::tools::FirmwarePlan;
using qv::board::tools::ModeFiles;
using qv::test::BoardKind;

// A file the firmware list names, as the download reads it and as a path here.
std::string ManagerPath(const std::string& relative) { return sys::WindowsDir() + "\\" + relative; }
std::string NativePath(const std::string& relative) { return sys::ToNativePath(ManagerPath(relative)); }

// The name a part's identity starts with: its file's name without the folder and the extension.
std::string PartName(const std::string& file) {
  const std::string name(sys::FileNamePart(file));
  return name.substr(0, name.rfind('.'));
}

// The identities the board gives the mode's DSP programs once they are in its memories intact: worked out from the
// files with the board's own checks, so that a word lost or misplaced on the way shows as another identity.
std::string VdspIdentity(const ModeFiles& mode) {
  const auto words = DspProgram::ReadVdspFile(qv::test::ReadFileBytes(NativePath(mode.vdsp)));
  std::string identity;
  EXPECT_TRUE(words.has_value() && DspProgram::CheckVdsp(*words, &identity) == ProgramCheck::kGood) << mode.vdsp;
  return identity;
}
std::string AdspIdentity(const ModeFiles& mode) {
  const auto records = DspProgram::ReadAdspFile(qv::test::ReadFileBytes(NativePath(mode.adsp)));
  EXPECT_TRUE(records.has_value()) << mode.adsp;
  DspProgram::AdspDownload download;
  for (const qv::board::DspRecord& record : records.value_or(std::vector<qv::board::DspRecord>{})) {
    download.Take(record.memoryType, record.address, record.words);
  }
  std::string identity;
  EXPECT_EQ(ProgramCheck::kGood, download.Check(&identity)) << mode.adsp;
  return identity;
}

// A mode the other suites' cases never open in, and a second whose three parts all differ from the first's.
const ModeFiles& FirstMode() {
  for (const ModeFiles& mode : qv::test::FirmwareOfModes().Sections()) {
    if (mode.mode != qv::test::DownloadMode() && mode.mode != FirmwarePlan::kPowerOn) return mode;
  }
  return qv::test::FirmwareOfModes().Sections().front();
}
const ModeFiles& SecondMode() {
  const ModeFiles& first = FirstMode();
  for (const ModeFiles& mode : qv::test::FirmwareOfModes().Sections()) {
    if (mode.mode != FirmwarePlan::kPowerOn && mode.fpga != first.fpga && mode.vdsp != first.vdsp &&
        mode.adsp != first.adsp) {
      return mode;
    }
  }
  return first;
}

class OpenDownloadTest : public qv::test::ManagerBoardTest {
 protected:
  // The download's and the exports' trace lines are what the cases read.
  OpenDownloadTest() : ManagerBoardTest("print all") {}

  void SetUp() override {
    sys::Timeouts t = qv::test::BoardTimeouts();
    t.standbyPollMs = 10;
    m_timeouts = std::make_unique<sys::ScopedTimeouts>(t);
    ASSERT_NO_FATAL_FAILURE(ManagerBoardTest::SetUp());
    ASSERT_NE(FirstMode().mode, SecondMode().mode) << "the modes' parts must differ";
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    SqvSpecQV boards[1]{};
    int16_t count = 0;
    ASSERT_EQ(0, qvScanQV(1, boards, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ(qv::test::kBoardId, +boards[0].udwBoardID);
    // Where the state of board 0 is kept: the file its slot names, beside the machine's volatile keys.
    qv::kernel::MachineDescription machine;
    std::string error;
    ASSERT_TRUE(qv::kernel::ReadMachineDescription(qv::kernel::MachineDescriptionPath(), &machine, &error)) << error;
    ASSERT_FALSE(machine.boards.empty());
    m_state = std::make_unique<qv::board::BoardStateFile>(machine.boards[0].bus, machine.boards[0].device);
  }
  void TearDown() override {
    if (m_hqv) {
      EXPECT_EQ(0, qvCloseQV(m_hqv));
    }
    ManagerBoardTest::TearDown();
  }

  int32_t Open(const ModeFiles& mode) {
    SqvInitQV open{};
    std::strcpy(open.szDownloadMode, mode.mode.c_str());
    open.param.system.wNumOfTransBufInit = 4;
    open.param.system.wNumOfTransBufMax = 16;
    return qvOpenQV(&open, nullptr, &m_hqv);
  }
  void Close() {
    ASSERT_EQ(0, qvCloseQV(m_hqv));
    m_hqv = nullptr;
  }

  // What board 0 holds, as it keeps it across processes.
  LoadedFirmware Held() const { return m_state->Load(); }

  // The mode's FPGA configuration and DSP programs are what the board holds, and the configuration went in through
  // the configuration program, which only the JTAG port takes.
  void ExpectHolds(const ModeFiles& mode) {
    const LoadedFirmware held = Held();
    EXPECT_EQ(0u, held.fpga.rfind(PartName(mode.fpga) + ":", 0)) << held.fpga;
    EXPECT_EQ(VdspIdentity(mode), held.vdsp);
    EXPECT_EQ(AdspIdentity(mode), held.adsp);
    EXPECT_TRUE(Logged("Download FPGA " + ManagerPath(mode.fpga) + "\n")) << Log();
    EXPECT_TRUE(Logged("CRC matched: CRC value = ")) << Log();
    EXPECT_TRUE(Logged("Exit code = 0... Success\n")) << Log();
  }

  // A short real-time job in `mode` writing a program stream: it ends without an error, and the outside tools
  // read the stream it wrote.
  void ExpectEncodes(const ModeFiles& mode) {
    std::string output = sys::Root() + "/encode.mpg";
    std::filesystem::remove(output);
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodRealtime;
    std::strcpy(cond.rt.szDownloadMode, mode.mode.c_str());
    cond.rt.fuwOutFormat = kQvOutProgram | kQvOutVideoES;
    cond.rt.fuwOutType = 2;
    cond.rt.pOut[0] = output.data();  // the multiplexed stream
    cond.rt.pOut[1] = output.data();
    SqvEncParam& enc = cond.rt.encParam;
    enc.videoParam.udwBitRate = 4'000'000;
    enc.muxParam.udwSystemBitRate = 10'080'000;
    enc.muxParam.wPackSize = 2048;
    enc.muxParam.udwAudioID = 0xC0;
    enc.muxParam.udwVideoID = 0xE0;
    enc.muxParam.isSystemRateControl = 1;
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    ASSERT_EQ(0, qvStartRTEnc(obj));
    SqvReport report{};
    int32_t rc = 0;
    (void)qv::test::WaitUntil([&] {
      rc = qvReadReport(obj, &report);
      return rc != 0 || report.udwVideoFramesLow >= 10;
    });
    ASSERT_EQ(0, rc);
    SqvStatus final{};
    EXPECT_EQ(0, qvEndEnc(obj, &final));
    EXPECT_EQ(0, final.dwErrorCode);
    EXPECT_GE(final.udwNumVideoFrame, 10u);
    ASSERT_TRUE(std::filesystem::exists(output));
    const uint64_t size = std::filesystem::file_size(output);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(0u, size % 2048) << "whole packs";
    EXPECT_EQ(size, final.udwByteOfData[0]);
    // The board model's video is a placeholder, not pictures: the tools read the packs and the stream in them.
    const std::string packs = qv::test::Capture("psreport " + output);
    EXPECT_EQ(std::string::npos, packs.find("###")) << packs;
    const std::string streams =
        qv::test::Capture("ffprobe -v quiet -show_entries stream=codec_name -of compact " + output);
    EXPECT_NE(std::string::npos, streams.find("codec_name=mpeg2video")) << streams;
  }

  std::unique_ptr<sys::ScopedTimeouts> m_timeouts;
  std::unique_ptr<qv::board::BoardStateFile> m_state;
  HQV m_hqv = nullptr;
};

TEST_P(OpenDownloadTest, OpenInANewModeLoadsItsFirmwareAndTheBoardEncodes) {
  QV_REQUIRE_ORACLES("ffprobe", "psreport");
  const ModeFiles& mode = FirstMode();
  ASSERT_EQ(LoadedFirmware{}, Held()) << "the board starts blank";
  ClearLog();
  ASSERT_EQ(0, Open(mode)) << Log();
  ASSERT_NE(nullptr, m_hqv);
  EXPECT_TRUE(Logged(std::string("DLMode Before ") + FirmwarePlan::kPowerOn + " After " + mode.mode + "\n"))
      << Log();
  ExpectHolds(mode);
  ExpectEncodes(mode);
}

// The configuration program of another mode, damaged in its configuration data: the program runs, the device
// refuses what it shifted in, and after the retries the open fails with the FPGA step's code. The board is free
// again and its mode no longer recorded, so the open after the file is mended downloads everything.
TEST_P(OpenDownloadTest, ADamagedConfigurationFailsTheOpenUntilTheFileIsMended) {
  QV_REQUIRE_ORACLES("ffprobe", "psreport");
  const ModeFiles& first = FirstMode();
  const ModeFiles& second = SecondMode();
  ASSERT_EQ(0, Open(first)) << Log();
  ASSERT_NO_FATAL_FAILURE(Close());
  const LoadedFirmware before = Held();

  const std::string path = NativePath(second.fpga);
  const std::vector<uint8_t> intact = qv::test::ReadFileBytes(path);
  const std::string text(intact.begin(), intact.end());
  const size_t data = text.find(" = HEX\n");
  ASSERT_NE(std::string::npos, data);
  std::vector<uint8_t> damaged = intact;
  uint8_t& digit = damaged[data + 7 + 100];  // a hex digit of the configuration's bits
  digit = digit == '0' ? '1' : '0';
  ASSERT_TRUE(qv::test::WriteFileBytes(path, damaged));

  ClearLog();
  EXPECT_EQ(-31686, Open(second)) << Log() << "the FPGA step's code";
  EXPECT_EQ(nullptr, m_hqv) << "no handle for a failed open";
  EXPECT_TRUE(Logged("CRC mismatch: expected ")) << Log();
  EXPECT_TRUE(Logged("# Error: -1 : Exit code = 7... SRAM configuration failure\n")) << Log();
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_TRUE(Logged("Failed Download VPP, Retry : " + std::to_string(attempt) + " \n")) << attempt << Log();
  }
  EXPECT_FALSE(Logged("Failed Download VPP, Retry : 3 ")) << Log();
  EXPECT_TRUE(Logged("# Error: -31686 : Failed JamPlayer Download! \n")) << Log();
  EXPECT_TRUE(Logged("# Error: -31686 : Download\n")) << Log();
  EXPECT_TRUE(Logged("qvOpenQV end =====\nstat = -31686\n")) << Log();
  EXPECT_TRUE(DeviceFree(0)) << "the failed open closed the device";
  // The device ends without a configuration; the DSP programs of the mode before stay.
  const LoadedFirmware failed = Held();
  EXPECT_EQ("", failed.fpga);
  EXPECT_EQ(before.vdsp, failed.vdsp);
  EXPECT_EQ(before.adsp, failed.adsp);

  ASSERT_TRUE(qv::test::WriteFileBytes(path, intact));
  ClearLog();
  ASSERT_EQ(0, Open(second)) << Log();
  EXPECT_TRUE(Logged(std::string("DLMode Before ") + FirmwarePlan::kPowerOn + " After " + second.mode + "\n"))
      << Log();
  ExpectHolds(second);
  ExpectEncodes(second);
}

// A DSP program damaged on the disk, one bit of its last word flipped: the board takes the words and refuses the
// program (the VDSP program at the send to the VDSP, the ADSP program at the block that completes it), so the open
// fails after the download's passes with the download's own code and text for that program, and records no mode.
// Once the file is mended the next open downloads everything and the board encodes.
TEST_P(OpenDownloadTest, ADamagedDspProgramFailsTheOpenWithItsCodeUntilTheFileIsMended) {
  QV_REQUIRE_ORACLES("ffprobe", "psreport");
  const ModeFiles& first = FirstMode();
  const ModeFiles& second = SecondMode();
  struct Case {
    const char* name;
    std::string file;
    int32_t code;
    std::string line;
  };
  const Case cases[] = {
      {"the VDSP program", second.vdsp, -16223, "Failed to Send to VDSP\n"},
      {"the ADSP program", second.adsp, -16213, "Failed to Send program(ADSP)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, Open(first)) << Log();
    ASSERT_NO_FATAL_FAILURE(Close());
    const std::string path = NativePath(c.file);
    const std::vector<uint8_t> intact = qv::test::ReadFileBytes(path);
    std::vector<uint8_t> damaged = intact;
    damaged[damaged.size() - 2] ^= 0x40;
    ASSERT_TRUE(qv::test::WriteFileBytes(path, damaged));

    ClearLog();
    EXPECT_EQ(c.code, Open(second)) << Log();
    EXPECT_EQ(nullptr, m_hqv) << "no handle for a failed open";
    EXPECT_TRUE(Logged("# Error: " + std::to_string(c.code) + " : " + c.line)) << Log();
    EXPECT_TRUE(Logged("qvOpenQV end =====\nstat = " + std::to_string(c.code) + "\n")) << Log();
    EXPECT_TRUE(DeviceFree(0)) << "the failed open closed the device";

    ASSERT_TRUE(qv::test::WriteFileBytes(path, intact));
    ClearLog();
    ASSERT_EQ(0, Open(second)) << Log();
    EXPECT_TRUE(Logged(std::string("DLMode Before ") + FirmwarePlan::kPowerOn + " After " + second.mode + "\n"))
        << Log() << "the failed open recorded no mode";
    ExpectHolds(second);
    ExpectEncodes(second);
    ASSERT_NO_FATAL_FAILURE(Close());
  }
}

// Only the driver's board takes firmware: the simulated board has no JTAG port and no DSP memories.
INSTANTIATE_TEST_SUITE_P(Driver, OpenDownloadTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);

}  // namespace
