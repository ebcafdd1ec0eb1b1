// The firmware download of a real board against a scripted driver device: the firmware list, the VDSP and ADSP
// programs as the board receives them, and the sequence with its retries and recoveries.

#include "manager/Download.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "manager/BoardDevice.h"
#include "manager/DspDownload.h"
#include "manager/FirmwareList.h"
#include "manager/JamPlayerEntry.h"
#include "manager/tests/ScriptedBoard.h"
#include "manager/tests/ScriptedPlayer.h"
#include "platform/sys/Paths.h"
#include "tests/support/Files.h"

namespace {

namespace sys = qv::sys;
using qv::test::Call;

// The firmware list of these tests. "power on" is what a board holds after a restart.
constexpr char kList[] =
    "[power on]\r\nADSP=a0.bin\r\nVDSP=v0.bin\r\nFPGA=f0.stp\r\nMPG=m0.bin\r\n"
    "[MPEG2]\r\nADSP=a1.bin\r\nVDSP=v1.bin\r\nFPGA=f1.stp\r\nMPG=m1.bin\r\n"
    "[SameFiles]\r\nADSP=a0.bin\r\nVDSP=v0.bin\r\nFPGA=f0.stp\r\nMPG=m1.bin\r\n"
    "[VdspOnly]\r\nADSP=a0.bin\r\nVDSP=v1.bin\r\nFPGA=f0.stp\r\nMPG=m0.bin\r\n"
    "[NoAdsp]\r\nVDSP=v0.bin\r\nFPGA=f0.stp\r\nMPG=m0.bin\r\n"
    "[NoVdsp]\r\nADSP=a0.bin\r\nFPGA=f0.stp\r\nMPG=m0.bin\r\n"
    "[NoFpga]\r\nADSP=a0.bin\r\nVDSP=v0.bin\r\nMPG=m0.bin\r\n"
    "[EmptyFpga]\r\nADSP=a0.bin\r\nVDSP=v0.bin\r\nFPGA=\r\nMPG=m0.bin\r\n"
    "[NoMpg]\r\nADSP=a0.bin\r\nVDSP=v0.bin\r\nFPGA=f0.stp\r\n";
// A name one character longer than a path may be: cut to fit, it would name another file.
const std::string kLongNameSection =
    "[LongFpga]\r\nADSP=a0.bin\r\nVDSP=v0.bin\r\nFPGA=" + std::string(261, 'f') + "\r\nMPG=m0.bin\r\n";

// An ADSP program: records of word count, start address and memory type, then the words; 3 bytes a number.
class AdspProgram {
 public:
  AdspProgram& Record(uint32_t count, uint32_t address, uint32_t type, uint32_t words) {
    Put(count);
    Put(address);
    Put(type);
    for (uint32_t i = 0; i < words; ++i) Put(0x010203 * (i + 1) & 0xFFFFFF);
    return *this;
  }
  AdspProgram& Bytes(size_t n) {
    m_bytes.insert(m_bytes.end(), n, 0x55);
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  void Put(uint32_t v) {
    for (int i = 0; i < 3; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> 8 * i));
  }
  std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t i) {
  uint32_t w = 0;
  std::memcpy(&w, bytes.data() + 4 * i, 4);
  return w;
}

// Names of the controls and steps the log shows, in the order they happened.
const std::map<uint32_t, std::string>& ControlNames() {
  static const std::map<uint32_t, std::string> names = {
      {KAICTRL_GET_INFORMATION, "info"}, {KAICTRL_GET_ID, "id"},          {KAICTRL_DL_WAKEUP, "wake"},
      {KAICTRL_ABORT, "abort"},          {KAICTRL_RESTORE_BAR0, "bar0"}, {KAICTRL_NMI_RESET, "reset"},
      {KAICTRL_MEMWRITE, "memwrite"},    {KAICTRL_SEND_TO_VDSP, "vdsp"}, {KAICTRL_DOWNLOAD_BLOCK, "block"},
      {JAM_BLOCK_WRITE, "jam"},          {KAICTRL_JAM_BYTE_READ, "tdo"},
  };
  return names;
}

class DownloadTest : public qv::test::ScriptedBoardTest {
 protected:
  void SetUp() override {
    ScriptedBoardTest::SetUp();
    ASSERT_TRUE(sys::MakeDirs(sys::WindowsDir()));
    const std::string list = kList + kLongNameSection;
    WriteWindowsFile("KrMpgFm.mod", std::vector<uint8_t>(list.begin(), list.end()));
    for (const char* name : {"v0.bin", "v1.bin"}) WriteWindowsFile(name, Counting(300));
    WriteWindowsFile("a0.bin", AdspProgram().Record(4, 0x100, 'p', 4).bytes());
    WriteWindowsFile("a1.bin", AdspProgram().Record(2, 0x200, 'y', 2).bytes());
    WriteWindowsFile("f0.stp", {'f', '0'});
    WriteWindowsFile("f1.stp", {'N', 'O', 'T', 'E', ' ', 'f', '1'});
    // The configuration clocks a little and reads TDO once.
    m_player.program = [](qv::manager::JamHostFunctions& host) {
      for (int i = 0; i < 5; ++i) (void)host.JtagIo(i & 1, 1, false);
      (void)host.JtagIo(0, 0, true);
      (void)host.JtagIo(1, 0, false);
      return qv::manager::JamRunResult{};
    };
    qv::manager::SetJamPlayer(&m_player);
    // TDO as the FPGA's status register gives it after the configuration: every bit set, so "configured".
    m_board->answers[KAICTRL_JAM_BYTE_READ] = [this](auto out) { return qv::test::Put(out, m_tdo); };
  }
  void TearDown() override {
    qv::manager::SetJamPlayer(nullptr);
    ScriptedBoardTest::TearDown();
  }

  static void WriteWindowsFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(qv::test::WriteFileBytes(sys::WindowsDir() + "/" + name, bytes));
  }
  // The name the firmware list gives a file.
  static std::string ListedPath(const std::string& name) { return sys::WindowsDir() + "\\" + name; }

  // What happened, in order: the controls by name, "cancel" for the I/O cancel and "player" for each run of the
  // configuration program (its clocks are left out).
  std::vector<std::string> Happened() const {
    std::vector<std::string> events;
    const std::string log = Log();
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      start = end + 1;
      if (line.rfind("DeviceIoControl:Com", 0) == 0) {
        const auto code = static_cast<uint32_t>(std::stoul(line.substr(19, 8), nullptr, 16));
        const auto it = ControlNames().find(code);
        const std::string name = it == ControlNames().end() ? "?" : it->second;
        if (name != "jam" && name != "tdo") events.push_back(name);
      } else if (line == "Cancel IO execute") {
        events.push_back("cancel");
      } else if (line.rfind("Elapsed time = ", 0) == 0) {
        events.push_back("player");
      }
    }
    return events;
  }
  size_t Count(uint32_t code) {
    size_t n = 0;
    for (uint32_t c : m_board->Codes()) n += c == code;
    return n;
  }
  size_t LogCount(const std::string& text) const {
    size_t n = 0;
    const std::string log = Log();
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }

  qv::test::ScriptedPlayer m_player;
  uint32_t m_tdo = 0x80;  // bit 7: the TDO every read samples
};

using Steps = std::vector<std::string>;
const Steps kRecovery = {"abort", "cancel", "wake"};

Steps operator+(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(DownloadTest, ListNamesEachModesFilesInTheWindowsDirectory) {
  qv::manager::FirmwareFiles files;
  ASSERT_EQ(0, qv::manager::ReadFirmwareList("mpeg2", &files));  // sections match without regard to case
  EXPECT_EQ(ListedPath("a1.bin"), files.adsp);
  EXPECT_EQ(ListedPath("v1.bin"), files.vdsp);
  EXPECT_EQ(ListedPath("f1.stp"), files.fpga);
  EXPECT_EQ(ListedPath("m1.bin"), files.mpg);
  EXPECT_TRUE(Logged("IniFileName " + ListedPath("KrMpgFm.mod") + "\n")) << Log();
  EXPECT_TRUE(Logged("FPGA " + ListedPath("f1.stp") + "\n"));
  EXPECT_TRUE(Logged("MPG " + ListedPath("m1.bin") + "\n"));
}

TEST_F(DownloadTest, MissingListKeysFailBeforeAnythingIsSent) {
  struct Case {
    const char* oldMode;
    const char* newMode;
    int32_t code;
    const char* line;
  };
  const Case cases[] = {
      {"power on", "NoFpga", qv::manager::kErrNoKeyFPGA, "Nothing Key FPGA NoFpga"},
      {"power on", "EmptyFpga", qv::manager::kErrNoKeyFPGA, "Nothing Key FPGA EmptyFpga"},
      {"power on", "NoAdsp", qv::manager::kErrNoKeyADSP, "Nothing Key ADSP NoAdsp"},
      {"power on", "NoVdsp", qv::manager::kErrNoKeyVDSP, "Nothing Key VDSP NoVdsp"},
      {"power on", "NoMpg", qv::manager::kErrNoKeyMPG, "Nothing Key MPG NoMpg"},
      {"power on", "Unknown", qv::manager::kErrNoKeyADSP, "Nothing Key ADSP Unknown"},
      {"NoFpga", "MPEG2", qv::manager::kErrNoKeyFPGA, "Nothing Key FPGA NoFpga"},  // the old mode's list first
      {"power on", "LongFpga", qv::manager::kErrNoKeyFPGA, "Too long Key FPGA LongFpga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.oldMode) + " -> " + c.newMode);
    ClearLog();
    EXPECT_EQ(c.code, qv23EncDownload(m_handle, c.oldMode, c.newMode));
    const std::string code = "# Error: " + std::to_string(c.code) + " : ";
    EXPECT_TRUE(Logged(code + c.line + "\n")) << Log();
    EXPECT_TRUE(Logged(code + "Download\n")) << Log();
  }
  EXPECT_TRUE(m_board->Calls().empty());
  EXPECT_EQ(0, m_player.executions);
}

TEST_F(DownloadTest, SameFilesDownloadNothing) {
  // The MPG file is named, never downloaded: only the three others count.
  EXPECT_EQ(0, qv23EncDownload(m_handle, "power on", "SameFiles"));
  EXPECT_EQ((Steps{"info", "id", "info", "id"}), Happened()) << Log();
  EXPECT_EQ(0, m_player.executions);
  EXPECT_TRUE(Logged("Download ADSP and VDSP check\n"));
  EXPECT_FALSE(Logged("Download ADSP /"));
}

TEST_F(DownloadTest, VdspChangeDownloadsBothDspProgramsAndResetsWithoutJtag) {
  EXPECT_EQ(0, qv23EncDownload(m_handle, "power on", "VdspOnly"));
  EXPECT_EQ((Steps{"info", "id", "wake", "memwrite", "vdsp", "block", "reset", "info", "id"}), Happened()) << Log();
  EXPECT_EQ(0, m_player.executions);
  EXPECT_EQ(0u, Count(JAM_BLOCK_WRITE) + Count(KAICTRL_JAM_BYTE_READ));
  EXPECT_TRUE(Logged("Download ADSP " + ListedPath("a0.bin") + " and VDSP " + ListedPath("v1.bin") + "\n"));
  EXPECT_TRUE(Logged("WAIT_AFTER_RESET is 1\n"));
}

TEST_F(DownloadTest, NewFpgaIsConfiguredFirstOnTheWokenPath) {
  EXPECT_EQ(0, qv23EncDownload(m_handle, "power on", "MPEG2"));
  // One wake-up serves the configuration and the DSP programs.
  EXPECT_EQ((Steps{"info", "id", "wake", "player", "memwrite", "vdsp", "block", "reset", "info", "id"}), Happened())
      << Log();
  EXPECT_TRUE(Logged("Download FPGA " + ListedPath("f1.stp") + "\n"));
  EXPECT_EQ(1, m_player.executions);
  EXPECT_EQ((std::vector<uint8_t>{'N', 'O', 'T', 'E', ' ', 'f', '1'}), m_player.lastImage);
  EXPECT_EQ((std::vector<std::string>{"DO_CONFIGURE=1"}), m_player.lastInitList);
  // The FPGA cleared first: reset, Shift-IR, the 10-bit CONFIGURE instruction, Update-IR and Run-Test/Idle (22
  // clocks). The program's six clocks before the TDO read, one sent at the end. Then the FPGA is asked for its
  // status: the STATUS instruction as before, on to Shift-DR and the first of 8 bits read (26 clocks), the other
  // 7 bits a clock and a read each, and the way back to Run-Test/Idle.
  const auto calls = m_board->Calls();
  std::vector<uint32_t> jtag;
  for (const Call& call : calls) {
    if (call.code == JAM_BLOCK_WRITE) jtag.push_back(Word(call.in, 0));
    if (call.code == KAICTRL_JAM_BYTE_READ) jtag.push_back(0xFFFFFFFF);
  }
  std::vector<uint32_t> expected{22, 6, 0xFFFFFFFF, 1, 26, 0xFFFFFFFF};
  for (int bit = 1; bit < 8; ++bit) expected.insert(expected.end(), {1, 0xFFFFFFFF});
  expected.push_back(2);
  EXPECT_EQ(expected, jtag);
  EXPECT_TRUE(Logged("FPGA status = FF\n")) << Log();
}

// A program that ends with success but leaves the FPGA without a design (status bit 0 clear) fails as a failed
// configuration does, three times over.
TEST_F(DownloadTest, AnFpgaLeftWithoutADesignFailsLikeAFailedConfiguration) {
  m_player.program = [](qv::manager::JamHostFunctions&) { return qv::manager::JamRunResult{}; };
  m_tdo = 0;
  EXPECT_EQ(qv::manager::kErrJamPlayer, qv23EncDownload(m_handle, "power on", "MPEG2"));
  const Steps attempt = Steps{"player"} + kRecovery + Steps{"bar0"};
  EXPECT_EQ((Steps{"info", "id", "wake"} + attempt + attempt + attempt), Happened()) << Log();
  EXPECT_EQ(3u, LogCount("Exit code = 0... Success\n"));
  EXPECT_EQ(3u, LogCount("FPGA status = 00\n# Error: 1 : Error: FPGA holds no configured design\n"));
  EXPECT_EQ(3u, LogCount("# Error: -31686 : Failed JamPlayer Download! \n"));
  EXPECT_TRUE(Logged("# Error: -31686 : Download\n"));
}

TEST_F(DownloadTest, VdspProgramGoesOutAsFourByteWordsInOneMemoryWrite) {
  const auto program = Counting(300);
  ASSERT_EQ(0, qv23EncDownloadVDSP(m_handle, ListedPath("v1.bin").c_str()));
  const auto calls = m_board->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(KAICTRL_MEMWRITE, calls[0].code);
  EXPECT_EQ((std::vector<uint8_t>{
                'y', 0, 0, 0,           // memory type
                0x00, 0x10, 0x10, 0x00  // address 0x101000
            }),
            calls[0].in);
  ASSERT_EQ(400u, calls[0].outSize);
  for (size_t w = 0; w < 100; ++w) {
    const uint8_t* word = calls[0].outData.data() + 4 * w;
    ASSERT_EQ(program[3 * w], word[0]) << "word " << w;
    ASSERT_EQ(program[3 * w + 1], word[1]) << "word " << w;
    ASSERT_EQ(program[3 * w + 2], word[2]) << "word " << w;
    ASSERT_EQ(0, word[3]) << "word " << w;
  }
  EXPECT_EQ(KAICTRL_SEND_TO_VDSP, calls[1].code);
  EXPECT_TRUE(calls[1].in.empty());
  EXPECT_TRUE(Logged("VDSP OpenFile " + ListedPath("v1.bin") + "\n"));
  EXPECT_TRUE(Logged("VDSP FileSize 300\n"));
  EXPECT_TRUE(Logged("Download Type:y Address;00101000 Size 400\n")) << Log();
  EXPECT_TRUE(Logged("Send to VDSP\n"));
}

TEST_F(DownloadTest, VdspFilesTheBoardCannotHoldAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    size_t size;
  };
  const Case cases[] = {
      {"empty", 0}, {"one byte", 1}, {"a word and a byte", 4}, {"301 bytes", 301}, {"one word too many", 0x4C803},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWindowsFile("bad.bin", std::vector<uint8_t>(c.size, 0x11));
    ClearLog();
    m_board->ClearCalls();
    EXPECT_EQ(qv::manager::kErrVdspSize, qv23EncDownloadVDSP(m_handle, ListedPath("bad.bin").c_str()));
    EXPECT_TRUE(Logged("# Error: -14201 : Illegal download program size E0\n")) << Log();
    // Only the recovery reaches the board.
    EXPECT_EQ(kRecovery, Happened());
  }
  // The largest program fills the driver's DMA limit exactly.
  WriteWindowsFile("big.bin", std::vector<uint8_t>(qv::manager::kMaxVdspFileBytes, 0x22));
  m_board->ClearCalls();
  ASSERT_EQ(0, qv23EncDownloadVDSP(m_handle, ListedPath("big.bin").c_str()));
  const auto calls = m_board->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(qv::driver::kMaxDmaBytes, calls[0].outSize);
}

TEST_F(DownloadTest, AdspRecordOf600WordsGoesOutInBlocksOf256) {
  // Two records, then 9 bytes that are too few to be one and are left alone.
  WriteWindowsFile("long.bin", AdspProgram().Record(600, 0x000400, 'x', 600).Record(2, 0x10, 'p', 2).Bytes(9).bytes());
  ASSERT_EQ(0, qv23EncDownloadADSP(m_handle, ListedPath("long.bin").c_str()));
  const auto calls = m_board->Calls();
  ASSERT_EQ(4u, calls.size());
  struct Block {
    uint32_t type, address, words, first;  // first: the number of the record's first word in this block
  };
  const Block blocks[] = {{'x', 0x400, 256, 0}, {'x', 0x500, 256, 256}, {'x', 0x600, 88, 512}, {'p', 0x10, 2, 0}};
  for (size_t b = 0; b < 4; ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    EXPECT_EQ(KAICTRL_DOWNLOAD_BLOCK, calls[b].code);
    ASSERT_EQ(8 + 4 * blocks[b].words, calls[b].in.size());
    EXPECT_EQ(blocks[b].type, Word(calls[b].in, 0));
    EXPECT_EQ(blocks[b].address, Word(calls[b].in, 1));
    for (uint32_t w = 0; w < blocks[b].words; ++w) {
      ASSERT_EQ(0x010203 * (blocks[b].first + w + 1) & 0xFFFFFF, Word(calls[b].in, 2 + w)) << "word " << w;
    }
  }
  EXPECT_TRUE(Logged("program size 000258\nprogram address 000400\nprogram type 000078\n")) << Log();
  EXPECT_TRUE(Logged("program size 000002\nprogram address 000010\nprogram type 000070\n"));
}

TEST_F(DownloadTest, AdspMemoryTypeQEndsTheDownload) {
  WriteWindowsFile("q.bin", AdspProgram().Record(2, 0, 'p', 2).Record(2, 0x40, 'q', 2).bytes());
  EXPECT_EQ(qv::manager::kErrIllegalMemoryType, qv23EncDownloadADSP(m_handle, ListedPath("q.bin").c_str()));
  EXPECT_TRUE(Logged("# Error: -31637 : Illegal memory type 000071 q\n")) << Log();
  EXPECT_EQ((Steps{"block"} + kRecovery), Happened());
}

TEST_F(DownloadTest, AdspRecordsThatRunPastTheFileAreRefusedWhole) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t status;
    size_t blocks;
    const char* line;
  };
  const Case cases[] = {
      {"words cut short", AdspProgram().Record(10, 0, 'x', 5).bytes(), qv::manager::kErrAdspReadProgram, 0,
       "# Error: -12205 : Read program E38\n"},
      // Whole blocks of the record are in the file, but not the whole record: none of it goes out.
      {"second record cut short", AdspProgram().Record(3, 0, 'x', 3).Record(600, 0, 'y', 300).bytes(),
       qv::manager::kErrAdspReadProgram, 1, "# Error: -12205 : Read program E38\n"},
      {"largest count", AdspProgram().Record(0xFFFFFF, 0, 'p', 300).bytes(), qv::manager::kErrAdspReadProgram, 0,
       "# Error: -12205 : Read program E38\n"},
      {"count 0", AdspProgram().Record(2, 0, 'x', 2).Record(0, 0, 'x', 3).bytes(), 0, 1,
       "! Warning : Read program size is 0\n"},
      {"nine bytes", AdspProgram().Record(1, 0, 'x', 0).bytes(), 0, 0, nullptr},
      {"empty", {}, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWindowsFile("cut.bin", c.file);
    ClearLog();
    m_board->ClearCalls();
    EXPECT_EQ(c.status, qv23EncDownloadADSP(m_handle, ListedPath("cut.bin").c_str()));
    EXPECT_EQ(c.blocks, Count(KAICTRL_DOWNLOAD_BLOCK));
    if (c.line) {
      EXPECT_TRUE(Logged(c.line)) << Log();
    }
    if (c.status == 0) {
      EXPECT_FALSE(Logged("# Error")) << Log();
    }
  }
}

TEST_F(DownloadTest, AdspShortReadFailsTheDownload) {
  const auto first = AdspProgram().Record(2, 0, 'x', 2).bytes();
  WriteWindowsFile("short.bin", AdspProgram().Record(2, 0, 'x', 2).Record(2, 0, 'y', 2).bytes());
  // The file loses its second record while the first is on its way to the board.
  m_board->answers[KAICTRL_DOWNLOAD_BLOCK] = [&first](auto) {
    std::filesystem::resize_file(sys::WindowsDir() + "/short.bin", first.size());
    return 0u;
  };
  EXPECT_EQ(qv::manager::kErrAdspReadCount, qv23EncDownloadADSP(m_handle, ListedPath("short.bin").c_str()));
  EXPECT_TRUE(Logged("# Error: -12202 : Read program size E38\n")) << Log();
  EXPECT_EQ(1u, Count(KAICTRL_DOWNLOAD_BLOCK));
}

TEST_F(DownloadTest, MissingProgramFiles) {
  const std::string missing = ListedPath("missing.bin");
  EXPECT_EQ(qv::manager::kErrVdspOpen, qv23EncDownloadVDSP(m_handle, missing.c_str()));
  EXPECT_TRUE(Logged("# Error: -11204 : Can't open download program E2\n")) << Log();
  EXPECT_EQ(qv::manager::kErrAdspOpen, qv23EncDownloadADSP(m_handle, missing.c_str()));
  EXPECT_TRUE(Logged("# Error: -11203 : Can't open download program E2\n")) << Log();
  EXPECT_EQ(qv::manager::kErrJamPlayer, qv23EncDownloadVPP(m_handle, missing.c_str()));
  EXPECT_TRUE(Logged("Error: can't access file \"" + missing + "\"\n")) << Log();
  EXPECT_EQ(0, m_player.executions);
  EXPECT_EQ(kRecovery + kRecovery + kRecovery, Happened());
}

TEST_F(DownloadTest, NullHandlesGiveTheirCodes) {
  const std::pair<int32_t, int32_t> cases[] = {
      {-31662, qv23EncDownload(nullptr, "power on", "MPEG2")},
      {-31685, qv23EncDownloadVPP(nullptr, "f1.stp")},
      {-31684, qv23EncDownloadVDSP(nullptr, "v1.bin")},
      {-31638, qv23EncDownloadADSP(nullptr, "a1.bin")},
      {-31684, qv::manager::DownloadVdspProgram(nullptr, "v1.bin")},
      {-31638, qv::manager::DownloadAdspProgram(nullptr, "a1.bin")},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
  EXPECT_TRUE(m_board->Calls().empty());
  EXPECT_FALSE(Logged("# Error"));
}

TEST_F(DownloadTest, FailingFpgaIsTriedThreeTimesWithRecoveryAndRestoredBar0) {
  m_player.program = [](qv::manager::JamHostFunctions&) { return qv::manager::JamRunResult{0, 4, 0}; };
  EXPECT_EQ(qv::manager::kErrJamPlayer, qv23EncDownload(m_handle, "power on", "MPEG2"));
  const Steps attempt = Steps{"player"} + kRecovery + Steps{"bar0"};
  // The sequence ends at once: no DSP program, no second look at the board.
  EXPECT_EQ((Steps{"info", "id", "wake"} + attempt + attempt + attempt), Happened()) << Log();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Logged("! Warning : Failed Download VPP, Retry : " + std::to_string(i) + " \n")) << Log();
  }
  EXPECT_EQ(3u, LogCount("# Error: -31686 : Failed JamPlayer Download! \n"));
  EXPECT_TRUE(Logged("# Error: -1 : Exit code = 4... Device programming failure\n"));
  EXPECT_TRUE(Logged("# Error: -31686 : Download\n"));
}

TEST_F(DownloadTest, FpgaThatTakesOnTheThirdTryGoesOnToTheDspPrograms) {
  m_player.program = [this](qv::manager::JamHostFunctions&) {
    return qv::manager::JamRunResult{0, m_player.executions < 3 ? 7 : 0, 0};
  };
  EXPECT_EQ(0, qv23EncDownload(m_handle, "power on", "MPEG2"));
  const Steps failed = Steps{"player"} + kRecovery + Steps{"bar0"};
  EXPECT_EQ((Steps{"info", "id", "wake"} + failed + failed +
                Steps{"player", "memwrite", "vdsp", "block", "reset", "info", "id"}),
            Happened())
      << Log();
}

TEST_F(DownloadTest, FailingVdspIsRetriedInSixPassesWithAResetBetween) {
  m_board->failing = {KAICTRL_MEMWRITE};
  EXPECT_EQ(qv::manager::kErrVdspSend, qv23EncDownload(m_handle, "power on", "VdspOnly"));
  Steps expected{"info", "id", "wake"};
  for (int pass = 1; pass <= 6; ++pass) {
    expected = expected + Steps{"memwrite"} + kRecovery + Steps{"bar0"};
    if (pass < 6) expected.push_back("reset");
  }
  expected = expected + Steps{"info", "id"};
  EXPECT_EQ(expected, Happened()) << Log();
  EXPECT_EQ(6u, LogCount("! Warning : Failed Download VDSP, Retry! \n"));
  EXPECT_EQ(6u, LogCount("# Error: -16222 : Failed to Send program(VDSP)\n"));
  EXPECT_TRUE(Logged("# Error: -16222 : Download\n"));
}

TEST_F(DownloadTest, FailingAdspIsRetriedFromAResetUntilItTakes) {
  int blocks = 0;
  m_board->failIf = [&blocks](uint32_t code) { return code == KAICTRL_DOWNLOAD_BLOCK && ++blocks <= 2; };
  EXPECT_EQ(0, qv23EncDownload(m_handle, "power on", "MPEG2"));
  // Every pass configures the FPGA again on a fresh wake-up.
  const Steps configured{"wake", "player"};
  const Steps failed = Steps{"memwrite", "vdsp", "block"} + kRecovery + Steps{"bar0", "reset"};
  EXPECT_EQ((Steps{"info", "id"} + configured + failed + configured + failed + configured +
                Steps{"memwrite", "vdsp", "block", "reset", "info", "id"}),
            Happened())
      << Log();
  EXPECT_EQ(2u, LogCount("! Warning : Failed Download ADSP, Retry! \n"));
  EXPECT_EQ(2u, LogCount("# Error: -16213 : Failed to Send program(ADSP)\n"));
}

TEST_F(DownloadTest, FailedRestoreOfBar0EndsTheSequence) {
  struct Case {
    const char* name;
    uint32_t failing;
    int32_t code;
    const char* line;
  };
  const Case cases[] = {
      {"FPGA", 0, qv::manager::kErrRestoreBar0Fpga, "DL wakeup"},
      {"VDSP", KAICTRL_MEMWRITE, qv::manager::kErrRestoreBar0Vdsp, "Failed DL wakeup"},
      {"ADSP", KAICTRL_DOWNLOAD_BLOCK, qv::manager::kErrRestoreBar0Adsp, "Failed DL wakeup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    m_board->failing = {KAICTRL_RESTORE_BAR0};
    if (c.failing) {
      m_board->failing.insert(c.failing);
      m_player.program = [](qv::manager::JamHostFunctions&) { return qv::manager::JamRunResult{}; };
    } else {
      m_player.program = [](qv::manager::JamHostFunctions&) { return qv::manager::JamRunResult{3, 0, 9}; };
    }
    EXPECT_EQ(c.code, qv23EncDownload(m_handle, "power on", "MPEG2"));
    const std::string code = "# Error: " + std::to_string(c.code) + " : ";
    EXPECT_TRUE(Logged(code + c.line + "\n")) << Log();
    EXPECT_TRUE(Logged(code + "Download\n"));
    ASSERT_FALSE(Happened().empty());
    EXPECT_EQ("bar0", Happened().back());
    EXPECT_EQ(1u, LogCount("Retry"));
  }
}

TEST_F(DownloadTest, FailedWakeUpEndsTheNextPass) {
  m_board->failing = {KAICTRL_DL_WAKEUP};
  // No configuration: the DSP programs' wake-up fails, and the next pass has nothing to wake it again with.
  EXPECT_EQ(-16215, qv23EncDownload(m_handle, "power on", "VdspOnly"));
  EXPECT_EQ((Steps{"info", "id", "wake"}), Happened()) << Log();
  EXPECT_EQ(2u, LogCount("Download FPGA check\n"));
  EXPECT_TRUE(Logged("# Error: -16215 : Download\n"));

  // With a configuration to do, the failed wake-up ends the sequence before it.
  ClearLog();
  EXPECT_EQ(-16215, qv23EncDownload(m_handle, "power on", "MPEG2"));
  EXPECT_EQ((Steps{"info", "id", "wake"}), Happened()) << Log();
  EXPECT_EQ(0, m_player.executions);
}

TEST_F(DownloadTest, FailedResetBetweenPassesEndsTheSequence) {
  m_board->failing = {KAICTRL_MEMWRITE, KAICTRL_NMI_RESET};
  EXPECT_EQ(-16216, qv23EncDownload(m_handle, "power on", "VdspOnly"));
  EXPECT_EQ((Steps{"info", "id", "wake", "memwrite"} + kRecovery + Steps{"bar0", "reset"}), Happened()) << Log();
  EXPECT_TRUE(Logged("# Error: -16216 : Download\n"));
}

TEST_F(DownloadTest, RecoveryStepsThatFailAreWarnedAndTheRestStillRuns) {
  struct Case {
    uint32_t failing;
    const char* warning;
  };
  const Case cases[] = {
      {KAICTRL_ABORT, "! Warning : Failed qv23EncAction( , qvmanABORT )! \n"},
      {KAICTRL_DL_WAKEUP, "! Warning : Failed qv23EncDLWakeUp()! \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    ClearLog();
    m_board->failing = {c.failing};
    EXPECT_EQ(qv::manager::kErrVdspOpen, qv23EncDownloadVDSP(m_handle, ListedPath("missing.bin").c_str()));
    EXPECT_EQ(kRecovery, Happened()) << Log();
    EXPECT_EQ(1u, LogCount("! Warning : Failed qv23Enc")) << Log();
    EXPECT_TRUE(Logged(c.warning)) << Log();
  }
}

TEST_F(DownloadTest, RealBoardDownloadsThroughTheDispatcher) {
  ASSERT_EQ(0, qv23EncClose(m_handle));
  m_handle = nullptr;
  SqvmanHandle* board = nullptr;
  ASSERT_EQ(0, qvmanOpen(&board, 0));
  ASSERT_EQ(SqvmanHandle::kReal, board->kind);
  EXPECT_EQ(0, qvmanDownload(board, "power on", "VdspOnly"));
  EXPECT_EQ(1u, Count(KAICTRL_MEMWRITE));
  EXPECT_EQ(qv::manager::kErrNoKeyFPGA, qvmanDownload(board, "power on", "NoFpga"));
  EXPECT_EQ(0, qvmanClose(board));
}

}  // namespace
