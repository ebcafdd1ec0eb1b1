// A board's keys in the machine description: defaults for what is missing, each key's value read, and a message
// that names the key and the value for what cannot be read.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/board/BoardConfig.h"

namespace qv::board {
namespace {

TEST(BoardConfigTest, NoKeysGiveTheDefaultBoard) {
  BoardConfig config;
  config.typeCode = 77;  // whatever the caller held before is replaced
  std::string error;
  ASSERT_TRUE(ParseBoardConfig({}, &config, &error)) << error;
  EXPECT_EQ(0x1057, config.identity.vendorId);
  EXPECT_EQ(0x1801, config.identity.deviceId);
  EXPECT_EQ(0x7E51, config.identity.subsystemVendorId);
  EXPECT_EQ(0x0B2C, config.identity.subsystemId);
  EXPECT_FALSE(config.interruptLine.has_value());
  EXPECT_EQ(1u, config.typeCode);
  EXPECT_EQ(1u, config.serialNumber);
  EXPECT_EQ(kAudioDeviceConnected | kAudioDigitalIn, config.audioDevices);
  EXPECT_EQ(kVideoDeviceConnected | kVideoSVideo, config.videoDevices);
  EXPECT_EQ(0u, config.aifRevision);
  EXPECT_EQ(1u, config.sramBanks);
  EXPECT_EQ(64u, config.receiveBufferKBytes);
  EXPECT_EQ(Pacing::kRealTime, config.pacing);
  EXPECT_EQ(0u, config.faults.dropAcks);
  EXPECT_EQ(0u, config.faults.transmitStallReads);
}

TEST(BoardConfigTest, EveryKeyIsReadIntoItsField) {
  const std::map<std::string, std::string> keys = {
      {"vendorid", "0x1234"},
      {"deviceid", "4660"},
      {"subsystemvendorid", " 0xABCD "},
      {"subsystemid", "0x0001"},
      {"revisionid", "3"},
      {"interruptline", "5"},
      {"typecode", "0x10"},
      {"serialnumber", "123456"},
      {"audiodevices", "Connect, analog"},
      {"videodevices", "connect,d1 , componentmode"},
      {"aifrevision", "2"},
      {"sram", "2"},
      {"receivebufferkb", "128"},
      {"pacing", "Manual"},
      {"transmitstall", "hold"},
      {"transmitstallafter", "3"},
      {"ackdelay", "250"},
      {"ackdrop", "1"},
      {"wrongletter", "2"},
      {"badsync", "3"},
      {"errorstatus", "5"},
      {"oversizeack", "4"},
      {"oversizewords", "6"},
      {"truncatedack", "13"},
      {"truncatedwords", "2"},
      {"dmaunmapped", "7"},
      {"resetafterblocks", "8"},
      {"failafterblocks", "9"},
      {"stormafterblocks", "10"},
      {"storminterrupts", "120"},
      {"stuckafterblocks", "11"},
      {"strayafterblocks", "12"},
      {"slot", "0:7"},  // the machine description's
  };
  BoardConfig config;
  std::string error;
  ASSERT_TRUE(ParseBoardConfig(keys, &config, &error)) << error;
  EXPECT_EQ(0x1234, config.identity.vendorId);
  EXPECT_EQ(0x1234, config.identity.deviceId);
  EXPECT_EQ(0xABCD, config.identity.subsystemVendorId);
  EXPECT_EQ(0x0001, config.identity.subsystemId);
  EXPECT_EQ(3, config.identity.revisionId);
  ASSERT_TRUE(config.interruptLine.has_value());
  EXPECT_EQ(5, *config.interruptLine);
  EXPECT_EQ(0x10u, config.typeCode);
  EXPECT_EQ(123456u, config.serialNumber);
  EXPECT_EQ(kAudioDeviceConnected | kAudioAnalogIn, config.audioDevices);
  EXPECT_EQ(kVideoDeviceConnected | kVideoD1 | kVideoComponentMode, config.videoDevices);
  EXPECT_EQ(2u, config.aifRevision);
  EXPECT_EQ(2u, config.sramBanks);
  EXPECT_EQ(128u, config.receiveBufferKBytes);
  EXPECT_EQ(Pacing::kManual, config.pacing);
  const FaultKnobs& f = config.faults;
  EXPECT_EQ(kStallUntilReleased, f.transmitStallReads);
  EXPECT_EQ(3u, f.transmitStallAfterWords);
  EXPECT_EQ(250u, f.ackDelayMs);
  EXPECT_EQ(1u, f.dropAcks);
  EXPECT_EQ(2u, f.wrongLetterAcks);
  EXPECT_EQ(3u, f.badSyncAcks);
  EXPECT_EQ(5u, f.errorStatus);
  EXPECT_EQ(1u, f.errorStatusCommands) << "an error status alone refuses one command";
  EXPECT_EQ(4u, f.oversizeAcks);
  EXPECT_EQ(6u, f.oversizeWords);
  EXPECT_EQ(13u, f.truncatedAcks);
  EXPECT_EQ(2u, f.truncatedWords);
  EXPECT_EQ(7u, f.unmappedDmaLists);
  EXPECT_EQ(8u, f.resetRequestAfterBlocks);
  EXPECT_EQ(9u, f.failureAfterBlocks);
  EXPECT_EQ(10u, f.stormAfterBlocks);
  EXPECT_EQ(120u, f.stormInterrupts);
  EXPECT_EQ(11u, f.stuckLineAfterBlocks);
  EXPECT_EQ(12u, f.strayAckAfterBlocks);

  ASSERT_TRUE(ParseBoardConfig({{"errorstatus", "5"}, {"errorstatuscount", "3"}}, &config, &error)) << error;
  EXPECT_EQ(3u, config.faults.errorStatusCommands);
  ASSERT_TRUE(ParseBoardConfig({{"transmitstall", "40"}}, &config, &error)) << error;
  EXPECT_EQ(40u, config.faults.transmitStallReads);
}

TEST(BoardConfigTest, TheLiveInputsTimeCodeIsAStartNoneOrTheJobs) {
  BoardConfig config;
  std::string error;
  ASSERT_TRUE(ParseBoardConfig({}, &config, &error)) << error;
  EXPECT_TRUE(config.liveHasTimeCode);
  EXPECT_FALSE(config.liveTimeCode) << "the job's start";
  EXPECT_FALSE(config.liveDropFrame) << "the job's numbering";
  ASSERT_TRUE(ParseBoardConfig({{"livetimecode", " 23:59:59:29 "}, {"livedropframe", "Yes"}}, &config, &error))
      << error;
  ASSERT_TRUE(config.liveTimeCode);
  EXPECT_EQ((TimeCode{23, 59, 59, 29}), *config.liveTimeCode);
  EXPECT_EQ(std::optional<bool>(true), config.liveDropFrame);
  ASSERT_TRUE(ParseBoardConfig({{"livetimecode", "None"}, {"livedropframe", "no"}}, &config, &error)) << error;
  EXPECT_FALSE(config.liveHasTimeCode);
  EXPECT_EQ(std::optional<bool>(false), config.liveDropFrame);
}

TEST(BoardConfigTest, ABadValueIsRefusedWithItsKeyAndTheConfigStaysAsItWas) {
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"vendorid", "0x10000"},    {"deviceid", "-1"},      {"revisionid", "256"},
      {"interruptline", "255"},   {"typecode", "one"},     {"serialnumber", "0x100000000"},
      {"serialnumber", ""},       {"audiodevices", "connect, hdmi"}, {"videodevices", "vga"},
      {"aifrevision", "4"},       {"sram", "0"},           {"sram", "3"},
      {"receivebufferkb", "256"}, {"pacing", "fast"},      {"transmitstall", "soon"},
      {"ackdrop", "2x"},          {"errorstatus", "0"},    {"errorstatus", "0x10000"},
      {"typecode", "0x"},         {"typecode", "12 13"},
      // Counts past what any board could show, which would grow the model without bound.
      {"oversizewords", "4294967294"}, {"oversizewords", "1025"}, {"ackdelay", "60001"},
      {"transmitstallafter", "16777217"}, {"ackdrop", "1000001"}, {"storminterrupts", "4294967295"},
      {"transmitstall", "1000001"},
      // Keys no board has: misspelt, or belonging to nothing.
      {"serialnumbr", "5"}, {"failafterblock", "3"}, {"source", "camera 1"},
      // Time codes that are no time of day, or not written hh:mm:ss:ff.
      {"livetimecode", "25:00:00:00"}, {"livetimecode", "01:60:00:00"}, {"livetimecode", "1:2"},
      {"livetimecode", ""}, {"livetimecode", "00:00:60:00"}, {"livetimecode", "00:00:00:30"},
      {"livetimecode", "1:00:00:00"}, {"livetimecode", "01:00:00;00"}, {"livedropframe", "maybe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    BoardConfig config;
    config.serialNumber = 99;
    std::string error;
    EXPECT_FALSE(ParseBoardConfig({{"strayafterblocks", "9"}, {c.key, c.value}}, &config, &error));
    EXPECT_NE(std::string::npos, error.find(c.key)) << error;
    EXPECT_NE(std::string::npos, error.find(std::string("\"") + c.value + "\"")) << error;
    EXPECT_EQ(99u, config.serialNumber);
    EXPECT_EQ(0u, config.faults.strayAckAfterBlocks) << "the good key is not taken either";
  }
}

}  // namespace
}  // namespace qv::board
