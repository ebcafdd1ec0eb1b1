#include "controller/BoardIdentity.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv::controller {
namespace {

SqvSpecQV Scanned(uint32_t funcId, uint32_t audio, uint32_t video, uint32_t component) {
  SqvSpecQV scanned{};
  scanned.udwBoardID = 42;
  scanned.fudwFuncID = funcId;
  scanned.qvinfo.udwAudioDevConnect = audio;
  scanned.qvinfo.udwVideoDevConnect = video;
  scanned.qvinfo.udwVideoComponentMode = component;
  return scanned;
}

TEST(BoardIdentityTest, TypeCodeBySeriesAndDevices) {
  struct Case {
    uint32_t funcId, audio, video, component;
    uint16_t typeCode;
    const char* suffix;
  };
  const Case cases[] = {
      {0, 1, 1, 1, 0, "NN"}, {0, 0, 0, 0, 1, "SA"}, {0, 0, 0, 1, 2, "CA"}, {0, 1, 0, 1, 3, "CD"},
      {0, 1, 1, 0, 4, "DD"}, {1, 1, 1, 1, 5, "NN"}, {1, 0, 0, 0, 6, "SA"}, {1, 0, 0, 1, 7, "CA"},
      {1, 1, 0, 1, 8, "CD"}, {1, 1, 1, 0, 9, "DD"},
      // No listed combination: no code of the table.
      {0, 0, 1, 0, kUnknownTypeCode, "??"}, {1, 0, 1, 1, kUnknownTypeCode, "??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "func " << c.funcId << " devices " << c.audio << c.video << c.component);
    SqvSpecQV scanned = Scanned(c.funcId, c.audio, c.video, c.component);
    const BoardIdentity id = BoardIdentity::FromScan(&scanned);
    EXPECT_EQ(c.typeCode, id.TypeCode());
    EXPECT_STREQ(c.suffix, BoardIdentity::ModelSuffix(id.TypeCode()));
    EXPECT_EQ(42u, id.BoardId());
  }
}

TEST(BoardIdentityTest, ComponentModeFromFunctionBitsWithoutVideoDevice) {
  // Bit 2 with no video device: bit 3 stands for the component mode and is written back.
  SqvSpecQV scanned = Scanned(0x4 | 0x8, 1, 0, 0);
  EXPECT_EQ(3, BoardIdentity::FromScan(&scanned).TypeCode());  // CD
  EXPECT_EQ(1u, scanned.qvinfo.udwVideoComponentMode);
  scanned = Scanned(0x4, 0, 0, 1);
  EXPECT_EQ(1, BoardIdentity::FromScan(&scanned).TypeCode());  // SA: the reported mode is replaced by bit 3 (clear)
  EXPECT_EQ(0u, scanned.qvinfo.udwVideoComponentMode);
  // With a video device the reported mode stands.
  scanned = Scanned(0x4, 1, 1, 1);
  EXPECT_EQ(0, BoardIdentity::FromScan(&scanned).TypeCode());
  EXPECT_EQ(1u, scanned.qvinfo.udwVideoComponentMode);
}

TEST(BoardIdentityTest, AudioInterfaceAndOptionFromFunctionBits) {
  struct Case {
    uint32_t funcId, aif;
    uint16_t option;
    uint32_t downloadMode;
  };
  const Case cases[] = {
      {0x00, 0, 0, 6005}, {0x02, 1, 0, 6005}, {0x06, 3, 0, 6005}, {0x04, 0, 0, 6005},
      {0x10, 0, 1, 6006}, {0x20, 0, 2, 6007}, {0x30, 0, 2, 6007}, {0x01, 0, 0, 6008},
      {0x11, 0, 1, 6009}, {0x33, 1, 2, 6010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "func 0x" << std::hex << c.funcId);
    SqvSpecQV scanned = Scanned(c.funcId, 1, 1, 1);
    const BoardIdentity id = BoardIdentity::FromScan(&scanned);
    EXPECT_EQ(c.aif, id.Aif());
    EXPECT_EQ(c.option, id.AudioOption());
    EXPECT_EQ(c.downloadMode, id.DownloadModeMessage());
  }
}

TEST(BoardIdentityTest, OptionWordsAndModelNumbers) {
  const OptionWords words[] = {{1, 1, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 0}};
  for (uint16_t t = 0; t <= 9; ++t) {
    SCOPED_TRACE(t);
    const OptionWords w = BoardIdentity::OptionWordsOf(t);
    EXPECT_EQ(words[t % 5].option1, w.option1);
    EXPECT_EQ(words[t % 5].option2, w.option2);
    EXPECT_EQ(words[t % 5].option3, w.option3);
  }
  for (uint16_t t : {uint16_t{10}, uint16_t{12}, uint16_t{0xFFFF}}) {
    const OptionWords w = BoardIdentity::OptionWordsOf(t);
    EXPECT_EQ(0u, w.option1);
    EXPECT_EQ(0u, w.option2);
    EXPECT_EQ(2u, w.option3);
  }
  EXPECT_EQ(540, BoardIdentity::ModelNumber(4, 0));
  EXPECT_EQ(570, BoardIdentity::ModelNumber(0, 1));
  EXPECT_EQ(760, BoardIdentity::ModelNumber(5, 0));
  EXPECT_EQ(790, BoardIdentity::ModelNumber(12, 1));
  EXPECT_TRUE(BoardIdentity::IsFileOnly(0));
  EXPECT_TRUE(BoardIdentity::IsFileOnly(5));
  EXPECT_FALSE(BoardIdentity::IsFileOnly(1));
}

}  // namespace
}  // namespace qv::controller
