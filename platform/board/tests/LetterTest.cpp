// The firmware's command letters driven through the registers: every letter gets its acknowledge, the settings
// blocks come back as sent and are read into the encoder settings they describe, memory letters land in the DSP
// memory they name, and the firmware's own letters answer as its letter table says.

#include <gtest/gtest.h>

#include <vector>

#include "BoardFixture.h"
#include "JtagLetters.h"
#include "MappedBuffer.h"
#include "platform/board/FpgaConfiguration.h"
#include "platform/board/JtagPort.h"

namespace qv::board::testing {
namespace {

std::vector<uint32_t> Zeros(size_t words) { return std::vector<uint32_t>(words, 0); }

class LetterTest : public BoardTest {};

TEST_F(LetterTest, EveryLetterIsAnsweredWithItsAcknowledge) {
  BoardHost host = Host();
  ASSERT_NO_FATAL_FAILURE(LoadFirmware(host));  // standby needs it
  host.HostCommand(kHostWakeUp);  // the download letters need the download path awake
  MappedBuffer buffer(3 * MappedBuffer::kPage, 0x80);  // zeros: an empty entry list, a program of zero words
  struct Case {
    char letter;
    std::vector<uint32_t> data;
    uint32_t status;
    size_t words;
  };
  const Case cases[] = {
      {'P', Zeros(256), kBoardOk, 0},
      {'p', {}, kBoardOk, 256},
      {'C', Zeros(48), kBoardOk, 0},
      {'c', {}, kBoardOk, 48},
      {'b', {}, kBoardOk, 0},
      {'i', {}, kBoardOk, 48},
      {'I', {}, kBoardOk, 2},
      {'E', {}, kBoardOk, 1},
      {'X', {static_cast<uint32_t>(-5)}, kBoardOk, 0},
      {'X', Zeros(11), kBoardOk, 0},
      {'D', {414720}, kBoardOk, 0},
      {'Y', {}, kBoardOk, 0},
      {'V', buffer.List(), kBoardOk, 0},
      {'a', buffer.List(), kBoardOk, 0},
      {'R', buffer.List(), kBoardOk, 0},
      {'N', buffer.List(), kBoardOk, 0},
      {'n', buffer.List(), kBoardOk, 0},
      {'A', buffer.List(), kBoardOk, 0},
      // A download block and a send to the VDSP whose words make no program: carried out, and refused as programs.
      {'d', {'p', 0x100, 1, 2, 3}, kBoardErrBadProgram, 0},
      {'W', buffer.List({'y', 0x101000}), kBoardOk, 0},
      {'S', {}, kBoardErrBadProgram, 0},
      {'G', {8, 0x02420242, 0x40004000}, kBoardOk, 0},
      {'g', {}, kBoardOk, 1},
      {'F', {'p' << 24 | 0x100, 3}, kBoardOk, 1},
      {'e', {}, kBoardOk, 2},
      {'r', {'p' << 24 | 0x100}, kBoardOk, 1},
      {'w', {0x200, 7}, kBoardOk, 1},
      {'f', {0}, kBoardOk, 1},
      {'U', {1u << 24 | 5}, kBoardOk, 1},
      {'u', {1}, kBoardOk, 1},
      {'L', {}, kBoardOk, 8},
      {'x', {}, kBoardOk, 4},
      {'t', {}, kBoardOk, 1},
      {'Z', {}, kBoardErrUnknownLetter, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("letter ") + c.letter);
    const AckPacket ack = host.Command(c.letter, c.data);
    EXPECT_EQ(c.status, ack.status);
    EXPECT_EQ(c.words, ack.data.size());
  }
}

TEST_F(LetterTest, DataOfTheWrongLengthIsRefused) {
  BoardHost host = Host();
  host.HostCommand(kHostWakeUp);
  struct Case {
    char letter;
    size_t words;
  };
  const Case cases[] = {{'P', 255}, {'P', 257}, {'C', 47},  {'b', 1}, {'i', 1}, {'I', 1}, {'X', 2}, {'X', 12},
                        {'D', 0},   {'Y', 1},   {'d', 1},   {'S', 1}, {'G', 0}, {'g', 1}, {'F', 1}, {'e', 1},
                        {'r', 2},   {'w', 1},   {'f', 2},   {'U', 0}, {'u', 2}, {'L', 1}, {'x', 1}, {'t', 1},
                        {'V', 2},   {'A', 0},   {'W', 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("letter ") + c.letter + " with " + std::to_string(c.words) + " words");
    EXPECT_EQ(kBoardErrLength, host.Command(c.letter, Zeros(c.words)).status);
  }
  // A JTAG block whose count runs past its data.
  EXPECT_EQ(kBoardErrLength, host.Command('G', {5, 0}).status);
  // A length that is not a multiple of 4 brings length / 4 words, and is still the wrong length.
  const std::vector<uint32_t> odd = BoardHost::Packet('X', {7}, 5);
  ASSERT_EQ(odd.size(), host.SendWords(odd));
  ASSERT_TRUE(host.Handshake());
  const std::optional<AckPacket> ack = host.Receive();
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(kBoardErrLength, ack->status);
  // Entry points in a buffer shorter than one word: no count to read, and nothing copied from an empty buffer.
  for (size_t bytes = 1; bytes < 4; ++bytes) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes of entry points");
    MappedBuffer shortBuffer(bytes);
    EXPECT_EQ(kBoardErrLength, host.Command('N', shortBuffer.List()).status);
  }
}

TEST_F(LetterTest, APacketTooLongToKeepIsTakenWholeAndRefused) {
  BoardHost host = Host();
  const uint32_t words = Firmware::kMaxPacketBytes / 4 + 1;
  const std::vector<uint32_t> packet = BoardHost::Packet('P', Zeros(words));
  ASSERT_EQ(packet.size(), host.SendWords(packet));
  ASSERT_TRUE(host.Handshake());
  const std::optional<AckPacket> ack = host.Receive();
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ('P', ack->Letter());
  EXPECT_EQ(kBoardErrLength, ack->status);
  EXPECT_EQ(0u, Board().DiscardedWords()) << "every data word belonged to the packet";
  EXPECT_EQ(kBoardOk, host.Command('I').status);
}

// The blocks as the manager packs them for a real-time job with video and AC-3, and read back.
TEST_F(LetterTest, SettingsBlocksComeBackAsSentAndAreReadIntoTheEncoderSettings) {
  std::vector<uint32_t> parameters = Zeros(256);
  parameters[1] = 2;
  parameters[16] = 123;  // gain -5: (-5 + 128) & 0xFF
  parameters[17] = 251;  // and -5 & 0xFF
  parameters[88] = 1 | 18 << 2 | 1 << 7;  // 44.1 kHz code, 640 kbit/s, emphasis detected
  parameters[89] = 2 << 3;                 // coding mode 2/0
  parameters[90] = 1 << 4;                 // LFE
  parameters[101] = 0 | 1 << 3;
  parameters[122] = 1 | 2;                 // PAL input flag, live encode
  parameters[124] = 6'000'000 & 0xFFFF;
  parameters[125] = 6'000'000 >> 16;
  parameters[126] = 1;                     // PAL type
  parameters[127] = 1 << 7 | 1 << 6;       // always 1; bottom field first
  parameters[128] = 3;
  parameters[129] = 1 << 2 | 1 << 9;       // closed GOP, non-drop frame
  parameters[130] = 0xFFF8;                // -8
  parameters[132] = 45 | 36 << 8;
  parameters[133] = 12 | 3 << 8 | 1 << 15;
  parameters[137] = 0x8000;
  parameters[138] = 0x3;
  parameters[145] = 8 | 16 << 8;
  parameters[229] = 0x1E0;
  parameters[254] = 7;
  std::vector<uint32_t> controls = Zeros(48);
  controls[0] = 1 | 3 << 2 | 1 << 7;
  controls[2] = 1;  // start 01:02:03:04
  controls[3] = 2;
  controls[4] = 3;
  controls[5] = 4;
  controls[11] = 1 | 2 << 1;
  controls[12] = 10;
  controls[16] = 0x20 | 0x40 << 8;
  controls[17] = 7;
  controls[32] = 2 << 5 | 2;
  controls[33] = 0;  // AC-3

  BoardHost host = Host();
  EXPECT_EQ(kBoardOk, host.Command('P', parameters).status);
  EXPECT_EQ(kBoardOk, host.Command('C', controls).status);
  EXPECT_EQ(parameters, host.Command('p').data);
  EXPECT_EQ(controls, host.Command('c').data);

  const EncoderSettings s = Board().Settings();
  EXPECT_EQ(AudioCoder::kAc3, s.audio.coder);
  EXPECT_EQ(-5, s.audio.inputGain);
  EXPECT_EQ(1u, s.audio.sampleRate);
  EXPECT_EQ(18u, s.audio.bitRate);
  EXPECT_TRUE(s.audio.autoDetectEmphasis);
  EXPECT_EQ(2u, s.audio.audioCodingMode);
  EXPECT_TRUE(s.audio.lfe);
  EXPECT_EQ(1u, s.audio.rightChannel);
  EXPECT_EQ(640'000u / 8, s.audio.BytesPerSecond());
  EXPECT_TRUE(s.video.videoFlag);
  EXPECT_TRUE(s.video.liveEncode);
  EXPECT_EQ(6'000'000u, s.video.bitRate);
  EXPECT_TRUE(s.video.palType);
  EXPECT_TRUE(s.video.bottomFieldFirst);
  EXPECT_EQ(3u, s.video.aspectRatio);
  EXPECT_TRUE(s.video.closedGop);
  EXPECT_TRUE(s.video.nonDropFrame);
  EXPECT_FALSE(s.video.mpeg1);
  EXPECT_EQ(-8, s.video.effectiveAreaH);
  EXPECT_EQ(720u, s.video.Width());
  EXPECT_EQ(576u, s.video.Height());
  EXPECT_EQ(12u, s.video.gopN);
  EXPECT_EQ(3u, s.video.gopM);
  EXPECT_TRUE(s.video.startWithI);
  EXPECT_EQ(0x38000u, s.video.vbvSize);
  EXPECT_EQ(8, s.video.intraMatrix[0]);
  EXPECT_EQ(16, s.video.intraMatrix[1]);
  EXPECT_EQ(0x1E0u, s.video.videoPid);
  EXPECT_EQ(7, s.video.reserved2[0]);
  EXPECT_EQ(3u, s.FrameRateCode());
  EXPECT_EQ(1u, s.control.startMethod);
  EXPECT_EQ(3u, s.control.tcMode);
  EXPECT_TRUE(s.control.nonDropFrame);
  EXPECT_EQ((TimeCode{1, 2, 3, 4}), s.control.start);
  EXPECT_FALSE(s.control.offline);
  EXPECT_TRUE(s.control.audio);
  EXPECT_TRUE(s.control.video);
  EXPECT_TRUE(s.control.outTcGenerate);
  EXPECT_EQ(2u, s.control.outTcMode);
  EXPECT_EQ(10, s.control.outTimeCode.hours);
  EXPECT_EQ(0x20u, s.control.burstRead);
  EXPECT_EQ(0x40u, s.control.burstWrite);
  EXPECT_EQ(7u, s.control.outputSelect);
  EXPECT_TRUE(s.control.audioOutput);

  // The coder the control block names decides how the audio words are read: LPCM here, an off-line job with no
  // video (word 1 = off-line | no video).
  parameters[104] = 0 | 1 << 4;
  parameters[105] = 2;
  controls[1] = 1 | 1 << 3;
  controls[33] = 4;
  EXPECT_EQ(kBoardOk, host.Command('P', parameters).status);
  EXPECT_EQ(kBoardOk, host.Command('C', controls).status);
  const EncoderSettings lpcm = Board().Settings();
  EXPECT_EQ(AudioCoder::kLpcm, lpcm.audio.coder);
  EXPECT_EQ(1u, lpcm.audio.quantization);
  EXPECT_EQ(2u, lpcm.audio.channelConfig);
  EXPECT_EQ(48000u * 2 * 2, lpcm.audio.BytesPerSecond());
  EXPECT_TRUE(lpcm.control.offline);
  EXPECT_FALSE(lpcm.control.video);
  // Word 1 bit 2: no audio at all.
  controls[1] = 1 << 2;
  EXPECT_EQ(kBoardOk, host.Command('C', controls).status);
  EXPECT_EQ(AudioCoder::kNone, Board().Settings().audio.coder);
}

TEST_F(LetterTest, RealTimeParametersChangeTheGainOrTheRatesAndPids) {
  BoardHost host = Host();
  ASSERT_EQ(kBoardOk, host.Command('X', {static_cast<uint32_t>(-5)}).status);
  const std::vector<uint32_t> parameters = host.Command('p').data;
  ASSERT_EQ(256u, parameters.size());
  EXPECT_EQ(123u, parameters[16]);
  EXPECT_EQ(251u, parameters[17]);
  EXPECT_EQ(-5, Board().Settings().audio.inputGain);

  // wAudioVolume 0, wPacketType 1; video, audio and system rates; fillers; video, audio, audio 2 and PMT PIDs.
  const std::vector<uint32_t> dynamic = {1u << 16, 8'000'000, 12, 10'080'000, 0, 0, 0x1E0, 0x1C0, 0x1C1, 0x100, 0};
  ASSERT_EQ(kBoardOk, host.Command('X', dynamic).status);
  const EncoderSettings s = Board().Settings();
  EXPECT_EQ(8'000'000u, s.video.bitRate);
  EXPECT_EQ(12u, s.audio.bitRate);
  EXPECT_EQ(10'080'000u, s.video.systemBitRate);
  EXPECT_EQ(0x1E0u, s.video.videoPid);
  EXPECT_EQ(0x1C0u, s.video.audio1Pid);
  EXPECT_EQ(0x1C1u, s.video.audio2Pid);
  EXPECT_EQ(0x100u, s.video.pmtPid);
}

TEST_F(LetterTest, MemoryLettersLandInTheMemoryTheyName) {
  BoardHost host = Host();
  EXPECT_EQ(kBoardErrAsleep, host.Command('d', {'p', 0x40, 1}).status) << "the download path sleeps";
  host.HostCommand(kHostWakeUp);
  struct Case {
    uint32_t type;
    uint32_t address;
  };
  for (const Case& c : {Case{'p', 0x40}, Case{'x', 0xFFFFFE}, Case{'y', 0x101000}}) {
    SCOPED_TRACE(static_cast<char>(c.type));
    // The words land; as the start of an ADSP program they are refused (no identity block at its place).
    ASSERT_EQ(kBoardErrBadProgram, host.Command('d', {c.type, c.address, 0x12345678, 0x00ABCDEF}).status);
    EXPECT_EQ((std::vector<uint32_t>{0x345678, 0xABCDEF}), Board().ReadMemory(static_cast<char>(c.type), c.address, 2))
        << "the low 24 bits of each word";
    EXPECT_EQ((std::vector<uint32_t>{0x345678}), host.Command('r', {c.type << 24 | c.address}).data);
  }
  // Nothing landed in the other memories at those addresses.
  EXPECT_EQ((std::vector<uint32_t>{0, 0}), Board().ReadMemory('x', 0x40, 2));
  EXPECT_EQ((std::vector<uint32_t>{0, 0}), Board().ReadMemory('p', 0x101000, 2));

  EXPECT_EQ((std::vector<uint32_t>{(0x345678 + 0xABCDEF) & 0xFFFFFF}), host.Command('F', {'p' << 24 | 0x40, 2}).data);
  EXPECT_EQ((std::vector<uint32_t>{0x654321}), host.Command('w', {0x10, 0xFF654321}).data) << "type 0 is X memory";
  EXPECT_EQ((std::vector<uint32_t>{0x654321}), Board().ReadMemory('x', 0x10, 1));

  EXPECT_EQ(kBoardErrMemoryType, host.Command('d', {'q', 0, 1}).status);
  EXPECT_EQ(kBoardErrAddress, host.Command('d', {'x', 0xFFFFFF, 1, 2}).status) << "runs past the memory";
  EXPECT_EQ(kBoardErrAddress, host.Command('d', {'x', 0x1000000, 1}).status);
  EXPECT_EQ(kBoardErrMemoryType, host.Command('r', {'z' << 24}).status);
  EXPECT_EQ(kBoardErrAddress, host.Command('F', {'y' << 24 | 0xFFFFF0, 0x11}).status);
  EXPECT_EQ((std::vector<uint32_t>{0xABCDEF}), Board().ReadMemory('x', 0xFFFFFF, 1)) << "a refused block writes nothing";
}

TEST_F(LetterTest, IdentityAndInformationComeFromTheBoardsConfiguration) {
  BoardConfig config = ManualConfig();
  config.serialNumber = 4242;
  config.typeCode = 0x11;
  config.audioDevices = kAudioDeviceConnected | kAudioAnalogIn;
  config.videoDevices = kVideoDeviceConnected | kVideoComposite;
  config.aifRevision = 2;
  config.sramBanks = 2;
  config.receiveBufferKBytes = 32;
  Rebuild(config);
  BoardHost host = Host();

  EXPECT_EQ((std::vector<uint32_t>{4242, 0x11}), host.Command('I').data);
  EXPECT_EQ((std::vector<uint32_t>{4242, 0x11, 0x5, 0x9 | 2 << 6}), host.Command('x').data);
  const std::vector<uint32_t> info = host.Command('i').data;
  ASSERT_EQ(48u, info.size());
  EXPECT_EQ(2u, info[22]) << "bit 1: the second SRAM bank";
  EXPECT_EQ(32u, info[23]);
  EXPECT_EQ(0x5u, info[35]);
  EXPECT_EQ(0x9u | 2 << 6, info[44]);
  // A blank board: no program versions but the boot code's.
  for (size_t word = 10; word < 16; ++word) EXPECT_EQ(0u, info[word]) << word;
  EXPECT_EQ(Firmware::kVersionMinor, info[16]);
  EXPECT_EQ(Firmware::kVersionMajor, info[17]);
  EXPECT_EQ((std::vector<uint32_t>{7}), host.Command('t').data) << "no FPGA configuration, ADSP or VDSP program";
}

TEST_F(LetterTest, TheErrorWordIsReadOnceAndRefusalsAreCounted) {
  BoardHost host = Host();
  EXPECT_EQ((std::vector<uint32_t>{0}), host.Command('E').data);
  Board().RaiseFailure(kBoardErrDmaFault);
  uint32_t cause = 0;
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_TRUE(cause & kHstrHf5);
  EXPECT_EQ(kBoardErrUnknownLetter, host.Command('Z').status);
  EXPECT_EQ((std::vector<uint32_t>{kBoardErrDmaFault, 1}), host.Command('e').data) << "'e' only looks";
  EXPECT_EQ((std::vector<uint32_t>{kBoardErrDmaFault}), host.Command('E').data);
  EXPECT_EQ((std::vector<uint32_t>{0}), host.Command('E').data) << "'E' clears it";
}

// The host gives its posted buffers back when it sees the failure: the DSP forgets the reads it held, and answers
// a read with the failure's word until the host has fetched it, so that a host with no read posted learns of the
// failure from its next one.
TEST_F(LetterTest, AFailureForgetsTheHeldReadsAndRefusesReadsUntilItsWordIsFetched) {
  BoardHost host = Host();
  MappedBuffer buffer(MappedBuffer::kPage);
  ASSERT_EQ(kBoardOk, host.Command('A', buffer.List()).status);
  ASSERT_EQ(kBoardOk, host.Command('A', buffer.List()).status);
  Board().RaiseFailure(kBoardErrInjected);
  ASSERT_TRUE(host.Handshake());
  EXPECT_EQ(0u, Board().HeldReads());
  EXPECT_EQ(kBoardErrInjected, host.Command('A', buffer.List()).status);
  EXPECT_EQ(kBoardErrInjected, host.Command('A', buffer.List()).status);
  EXPECT_EQ((std::vector<uint32_t>{kBoardErrInjected, 2}), host.Command('e').data) << "'e' only looks";
  EXPECT_EQ(0u, Board().HeldReads());
  EXPECT_EQ((std::vector<uint32_t>{kBoardErrInjected}), host.Command('E').data);
  EXPECT_EQ(kBoardOk, host.Command('A', buffer.List()).status);
  EXPECT_EQ(1u, Board().HeldReads());
}

TEST_F(LetterTest, CountersAndUserRegisters) {
  BoardHost host = Host();
  ASSERT_EQ(kBoardOk, host.Command('D', {414720}).status);
  ASSERT_EQ(kBoardOk, host.Command('D', {414720}).status);
  ASSERT_EQ(kBoardOk, host.Command('Y').status);
  EXPECT_EQ((std::vector<uint32_t>{2}), host.Command('f', {6}).data);
  EXPECT_EQ((std::vector<uint32_t>{1}), host.Command('f', {7}).data);
  EXPECT_EQ(kBoardErrValue, host.Command('f', {8}).status);

  EXPECT_EQ((std::vector<uint32_t>{0xABCDEF}), host.Command('U', {7u << 24 | 0xABCDEF}).data);
  EXPECT_EQ((std::vector<uint32_t>{0x000123}), host.Command('U', {0u << 24 | 0x123}).data);
  EXPECT_EQ((std::vector<uint32_t>{0xABCDEF}), host.Command('u', {7}).data);
  EXPECT_EQ((std::vector<uint32_t>{0x123, 0, 0, 0, 0, 0, 0, 0xABCDEF}), host.Command('L').data);
  EXPECT_EQ(kBoardErrValue, host.Command('U', {8u << 24}).status);
  EXPECT_EQ(kBoardErrValue, host.Command('u', {8}).status);
}


TEST_F(LetterTest, TheJtagLettersConfigureTheFpgaAndABadChecksumLeavesItBlank) {
  BoardHost host = Host();
  JtagLetters jtag(host);
  std::vector<uint8_t> payload(3000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  const std::optional<std::vector<uint8_t>> good = FpgaConfiguration::Build("encoder", payload);
  ASSERT_TRUE(good.has_value());
  std::string identity;
  ASSERT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(*good, &identity));

  jtag.Configure(*good);
  EXPECT_EQ(JtagPort::kStatusConfigured, jtag.Status());
  EXPECT_EQ(identity, Board().Loaded().fpga);
  EXPECT_EQ(0u, host.Command('t').data.at(0) & 1) << "self-test: the FPGA configuration is there";

  std::vector<uint8_t> damaged = *good;
  damaged[100] ^= 0x10;
  jtag.Configure(damaged);
  EXPECT_EQ(JtagPort::kStatusChecksumError, jtag.Status());
  EXPECT_EQ("", Board().Loaded().fpga);
  EXPECT_EQ(1u, host.Command('t').data.at(0) & 1);
}

}  // namespace
}  // namespace qv::board::testing
