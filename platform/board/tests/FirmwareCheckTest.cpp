// A board encodes only with its firmware: an intact ADSP program, an intact VDSP program and a good FPGA
// configuration. Without one of them, or with one that arrived damaged, standby is refused with the board's error
// and a start fails the DSP with that error as its error word; with all three the board encodes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "JtagLetters.h"
#include "MappedBuffer.h"
#include "TestFirmware.h"

namespace qv::board::testing {
namespace {

class FirmwareCheckTest : public BoardTest {
 protected:
  // A board that starts blank, as after a restart.
  void BlankBoard() {
    m_root.Restart();
    Rebuild(ManualConfig());
  }

  // What the board does when asked to encode: standby's status, and for the start the error word it then
  // reports and whether a posted read got a block.
  struct Refusal {
    uint32_t standby = kBoardOk;
    bool failed = false;        // HF5 after the start
    uint32_t errorWord = 0;     // 'E' after the start
    bool encoded = false;       // the start's first frame period wrote a block
  };
  Refusal AskToEncode() {
    BoardHost host = Host();
    Refusal r;
    r.standby = host.Command('b').status;
    host.HostCommand(kHostAbort);
    MappedBuffer read(0x10000);
    EXPECT_EQ(kBoardOk, host.Command('A', read.List()).status);
    host.HostCommand(kHostStart);
    r.failed = (host.Status() & kHstrHf5) != 0;
    if (r.failed) {
      EXPECT_TRUE(Board().Line().IsAsserted());
      EXPECT_TRUE(host.Handshake());
    }
    r.errorWord = host.Command('E').data.at(0);
    r.encoded = Board().AdvanceEncode() == EncodeStep::kBlockWritten;
    if (r.encoded) {
      EXPECT_TRUE(host.Handshake());
    }
    host.HostCommand(kHostAbort);
    return r;
  }

  void ExpectRefused(const char* what) {
    SCOPED_TRACE(what);
    const Refusal r = AskToEncode();
    EXPECT_EQ(kBoardErrNoFirmware, r.standby);
    EXPECT_TRUE(r.failed) << "the start fails the DSP";
    EXPECT_EQ(kBoardErrNoFirmware, r.errorWord);
    EXPECT_FALSE(r.encoded);
    EXPECT_EQ(EncodeEngine::State::kIdle, Board().EncodeState());
  }

  void ExpectEncodes() {
    const Refusal r = AskToEncode();
    EXPECT_EQ(kBoardOk, r.standby);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(0u, r.errorWord);
    EXPECT_TRUE(r.encoded);
  }

  uint32_t SelfTest() { return Host().Command('t').data.at(0); }
};

TEST_F(FirmwareCheckTest, ABlankBoardRefusesToEncodeWithItsBoardError) {
  EXPECT_EQ(1u | 2u | 4u, SelfTest());
  ExpectRefused("blank");
  EXPECT_EQ(EncodeStep::kIdle, Board().AdvanceEncode());
}

TEST_F(FirmwareCheckTest, WithAllThreePartsIntactTheBoardEncodes) {
  const FirmwareImages images = TestFirmware(3);
  BoardHost host = Host();
  ASSERT_NO_FATAL_FAILURE(LoadFirmware(host, images));
  EXPECT_EQ(0u, SelfTest());
  const LoadedFirmware loaded = Board().Loaded();
  std::string vdsp, adsp, fpga;
  ASSERT_EQ(ProgramCheck::kGood, DspProgram::CheckVdsp(*DspProgram::ReadVdspFile(images.vdsp), &vdsp));
  ASSERT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(images.fpga, &fpga));
  EXPECT_EQ(vdsp, loaded.vdsp);
  EXPECT_EQ(0u, loaded.vdsp.rfind("test-vdsp-3/1.0:", 0)) << loaded.vdsp;
  EXPECT_EQ(0u, loaded.adsp.rfind("test-adsp-3/1.0:", 0)) << loaded.adsp;
  EXPECT_EQ(fpga, loaded.fpga);
  ExpectEncodes();
}

// Each part missing or damaged in turn, the other two loaded intact.
TEST_F(FirmwareCheckTest, AMissingOrDamagedPartIsRefused) {
  const FirmwareImages good = TestFirmware(1);
  auto flip = [](std::vector<uint8_t> bytes, size_t at) {
    bytes.at(at) ^= 0x04;
    return bytes;
  };
  struct Case {
    const char* name;
    std::function<void(BoardHost&)> vdsp, adsp, fpga;  // each loads its part, or not
  };
  // A damaged program is refused by the command that shows it: the send to the VDSP, the ADSP block that makes the
  // program whole (one cut short is only found at the reset that would run it).
  const auto sendVdsp = [](std::vector<uint8_t> file, uint32_t sent = kBoardOk) {
    return [file, sent](BoardHost& host) { ASSERT_NO_FATAL_FAILURE(SendVdsp(host, file, sent)); };
  };
  const auto sendAdsp = [](std::vector<uint8_t> file, uint32_t refusal = kBoardOk) {
    return [file, refusal](BoardHost& host) { ASSERT_NO_FATAL_FAILURE(SendAdsp(host, file, refusal)); };
  };
  constexpr uint32_t kBad = kBoardErrBadProgram;
  const auto configure = [](std::vector<uint8_t> configuration) {
    return [configuration](BoardHost& host) { JtagLetters(host).Configure(configuration); };
  };
  const auto nothing = [](BoardHost&) {};
  std::vector<uint8_t> vdspCut = good.vdsp;
  vdspCut.resize(vdspCut.size() - 3);
  std::vector<uint8_t> adspCut = good.adsp;
  adspCut.resize(adspCut.size() - 3 * 4);  // the last record (one word) not sent
  std::vector<uint8_t> fpgaCut = good.fpga;
  fpgaCut.resize(fpgaCut.size() - 1);
  const Case cases[] = {
      {"no VDSP program", nothing, sendAdsp(good.adsp), configure(good.fpga)},
      {"a VDSP program with a bit flipped", sendVdsp(flip(good.vdsp, 200), kBad), sendAdsp(good.adsp),
       configure(good.fpga)},
      {"a VDSP program cut short", sendVdsp(vdspCut, kBad), sendAdsp(good.adsp), configure(good.fpga)},
      {"the ADSP program sent as the VDSP program", sendVdsp(good.adsp, kBad), sendAdsp(good.adsp),
       configure(good.fpga)},
      {"no ADSP program", sendVdsp(good.vdsp), nothing, configure(good.fpga)},
      {"an ADSP program with a bit flipped", sendVdsp(good.vdsp), sendAdsp(flip(good.adsp, 900), kBad),
       configure(good.fpga)},
      {"an ADSP program at another place", sendVdsp(good.vdsp), sendAdsp(flip(good.adsp, 3), kBad),
       configure(good.fpga)},
      {"an ADSP program cut short", sendVdsp(good.vdsp), sendAdsp(adspCut), configure(good.fpga)},
      {"no FPGA configuration", sendVdsp(good.vdsp), sendAdsp(good.adsp), nothing},
      {"an FPGA configuration with a bit flipped", sendVdsp(good.vdsp), sendAdsp(good.adsp),
       configure(flip(good.fpga, 100))},
      {"an FPGA configuration cut short", sendVdsp(good.vdsp), sendAdsp(good.adsp), configure(fpgaCut)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlankBoard();
    BoardHost host = Host();
    host.HostCommand(kHostWakeUp);
    ASSERT_NO_FATAL_FAILURE(c.vdsp(host));
    ASSERT_NO_FATAL_FAILURE(c.adsp(host));
    host.HostCommand(kHostNmiReset);
    ASSERT_NO_FATAL_FAILURE(c.fpga(host));
    EXPECT_NE(0u, SelfTest()) << "a part is missing";
    ExpectRefused(c.name);
  }
  // The same steps with the intact parts encode: the cases fail by their damage alone.
  BlankBoard();
  BoardHost host = Host();
  ASSERT_NO_FATAL_FAILURE(LoadFirmware(host, good));
  ExpectEncodes();
}

TEST_F(FirmwareCheckTest, ADamagedDownloadTakesThePartAwayAndAResetWithoutBlocksKeepsTheProgram) {
  const FirmwareImages good = TestFirmware(1);
  BoardHost host = Host();
  ASSERT_NO_FATAL_FAILURE(LoadFirmware(host, good));
  const LoadedFirmware loaded = Board().Loaded();

  // A wake-up and a reset with nothing downloaded between them: the DSP runs its program still.
  host.HostCommand(kHostWakeUp);
  host.HostCommand(kHostNmiReset);
  EXPECT_EQ(loaded, Board().Loaded());
  ExpectEncodes();

  // Another ADSP program arrives damaged: the old one is overwritten, and the board has none it can run.
  std::vector<uint8_t> damaged = TestFirmware(2).adsp;
  damaged[damaged.size() - 1] ^= 0x01;
  host.HostCommand(kHostWakeUp);
  ASSERT_NO_FATAL_FAILURE(SendAdsp(host, damaged, kBoardErrBadProgram));
  EXPECT_EQ("", Board().Loaded().adsp) << "taken away by the block that showed the damage";
  host.HostCommand(kHostNmiReset);
  EXPECT_EQ("", Board().Loaded().adsp);
  EXPECT_EQ(loaded.vdsp, Board().Loaded().vdsp);
  EXPECT_EQ(2u, SelfTest());
  ExpectRefused("damaged ADSP program");

  // Downloaded again intact, it runs.
  host.HostCommand(kHostWakeUp);
  ASSERT_NO_FATAL_FAILURE(SendAdsp(host, good.adsp));
  host.HostCommand(kHostNmiReset);
  EXPECT_EQ(loaded, Board().Loaded());
  ExpectEncodes();
}

}  // namespace
}  // namespace qv::board::testing
