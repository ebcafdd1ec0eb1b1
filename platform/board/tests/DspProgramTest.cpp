// Our DSP program format: the files as they are written, read back as the download reads them, and checked as the
// board checks a program it was given, whole or damaged.

#include "platform/board/DspProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/board/Crc32.h"

namespace qv::board {
namespace {

std::vector<uint32_t> Words(size_t count, uint32_t seed) {
  std::vector<uint32_t> words(count);
  for (size_t i = 0; i < count; ++i) words[i] = (seed + static_cast<uint32_t>(i) * 0x010203) & 0xFFFFFF;
  return words;
}

TEST(DspProgramTest, ACrcOfTheStandardCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(0xCBF43926u, Crc32::Of({reinterpret_cast<const uint8_t*>(text.data()), text.size()}));
  Crc32 pieces;
  pieces.Update({reinterpret_cast<const uint8_t*>(text.data()), 4});
  pieces.Update({reinterpret_cast<const uint8_t*>(text.data()) + 4, 5});
  EXPECT_EQ(0xCBF43926u, pieces.Value());
}

TEST(DspProgramTest, AVdspFileIsItsIdentityBlockThenItsWords) {
  const std::vector<uint8_t> expected = {
      0x51, 0x56, 0x56,  // magic "QVV"
      0x02, 0x01, 0x00,  // version 1.2
      0x01, 0x00, 0x00,  // one program word
      0x07, 0x1A, 0x00,  // CRC-32 0x6AC81A07, bits 0-15
      0xC8, 0x6A, 0x00,  // and bits 16-31
      'a',  'b',  0x00,  // name "ab", NUL to the end of its ten words
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x56, 0x34, 0x12,  // the program word 0x123456, low byte first
  };
  const std::vector<uint32_t> words{0x123456};
  EXPECT_EQ(expected, DspProgram::BuildVdsp("ab", 1, 2, words));
  const auto read = DspProgram::ReadVdspFile(expected);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(16u, read->size());
  std::string identity;
  EXPECT_EQ(ProgramCheck::kGood, DspProgram::CheckVdsp(*read, &identity));
  EXPECT_EQ("ab/1.2:6AC81A07", identity);
}

TEST(DspProgramTest, TheBoardTellsAWholeVdspProgramFromADamagedOne) {
  const std::vector<uint32_t> program = *DspProgram::ReadVdspFile(*DspProgram::BuildVdsp("vdsp-x", 1, 0, Words(50, 7)));
  std::string good;
  ASSERT_EQ(ProgramCheck::kGood, DspProgram::CheckVdsp(program, &good));
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint32_t>&);
    ProgramCheck check;
  };
  const Case cases[] = {
      {"a program word's bit flipped", [](std::vector<uint32_t>& w) { w[30] ^= 0x000800; }, ProgramCheck::kBadChecksum},
      {"the CRC changed", [](std::vector<uint32_t>& w) { w[4] ^= 1; }, ProgramCheck::kBadChecksum},
      {"the version changed", [](std::vector<uint32_t>& w) { w[1] = 0x0200; }, ProgramCheck::kBadChecksum},
      {"cut short by a word", [](std::vector<uint32_t>& w) { w.pop_back(); }, ProgramCheck::kBadLength},
      {"a word too many", [](std::vector<uint32_t>& w) { w.push_back(0); }, ProgramCheck::kBadLength},
      {"cut inside the identity block", [](std::vector<uint32_t>& w) { w.resize(14); }, ProgramCheck::kBadLength},
      {"nothing at all", [](std::vector<uint32_t>& w) { w.clear(); }, ProgramCheck::kBadLength},
      {"the ADSP magic", [](std::vector<uint32_t>& w) { w[0] = DspProgram::kAdspMagic; }, ProgramCheck::kBadHeader},
      {"a name character after its end", [](std::vector<uint32_t>& w) { w[14] = 'z'; }, ProgramCheck::kBadHeader},
      {"an empty name", [](std::vector<uint32_t>& w) { w[5] = 0; w[6] = 0; }, ProgramCheck::kBadHeader},
      {"a blank in the name", [](std::vector<uint32_t>& w) { w[5] = 'v' | ' ' << 8 | 's' << 16; },
       ProgramCheck::kBadHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> damaged = program;
    c.damage(damaged);
    std::string identity = "unchanged";
    EXPECT_EQ(c.check, DspProgram::CheckVdsp(damaged, &identity));
    EXPECT_EQ("unchanged", identity);
  }
  // The bits above 24 of a 32-bit word are not the DSP's.
  std::vector<uint32_t> wide = program;
  wide[20] |= 0xAB000000;
  std::string identity;
  EXPECT_EQ(ProgramCheck::kGood, DspProgram::CheckVdsp(wide, &identity));
  EXPECT_EQ(good, identity);
}

TEST(DspProgramTest, AnAdspFileIsItsIdentityRecordThenItsRecords) {
  const std::vector<DspRecord> records = {{'p', 0x100, Words(600, 1)}, {'x', 0x40, Words(3, 2)}, {'y', 0, Words(1, 3)}};
  const auto file = DspProgram::BuildAdsp("adsp-x", 2, 5, records);
  ASSERT_TRUE(file.has_value());
  const auto read = DspProgram::ReadAdspFile(*file);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(4u, read->size());
  const DspRecord& identity = read->front();
  EXPECT_EQ('p', identity.memoryType);
  EXPECT_EQ(DspProgram::kAdspIdentityAddress, identity.address);
  ASSERT_EQ(DspProgram::kIdentityWords, identity.words.size());
  EXPECT_EQ(DspProgram::kAdspMagic, identity.words[0]);
  EXPECT_EQ(0x0205u, identity.words[1]);
  EXPECT_EQ(604u, identity.words[2]) << "the words of the later records";
  EXPECT_TRUE(std::equal(records.begin(), records.end(), read->begin() + 1));
  EXPECT_EQ(3 * (4 * 3 + 15 + 604), file->size());
}

TEST(DspProgramTest, AnAdspProgramIsTheSameHoweverItsRecordsAreCutIntoBlocks) {
  const std::vector<DspRecord> records = {{'p', 0x100, Words(600, 1)}, {'x', 0x40, Words(3, 2)}};
  const std::vector<DspRecord> file = *DspProgram::ReadAdspFile(*DspProgram::BuildAdsp("adsp-y", 1, 0, records));

  // Sends every record in blocks of `size` words.
  const auto send = [&](size_t size, const std::vector<DspRecord>& program) {
    DspProgram::AdspDownload download;
    for (const DspRecord& record : program) {
      for (size_t at = 0; at < record.words.size(); at += size) {
        const size_t count = std::min(size, record.words.size() - at);
        download.Take(record.memoryType, static_cast<uint32_t>(record.address + at),
                      std::span(record.words).subspan(at, count));
      }
    }
    return download;
  };
  std::string whole;
  ASSERT_EQ(ProgramCheck::kGood, send(1000, file).Check(&whole));
  EXPECT_EQ(0u, whole.rfind("adsp-y/1.0:", 0)) << whole;
  for (size_t size : {256, 7, 1}) {
    SCOPED_TRACE(size);
    std::string identity;
    EXPECT_EQ(ProgramCheck::kGood, send(size, file).Check(&identity));
    EXPECT_EQ(whole, identity);
  }

  struct Case {
    const char* name;
    void (*damage)(std::vector<DspRecord>&);
    ProgramCheck check;
  };
  const Case cases[] = {
      {"a word's bit flipped", [](std::vector<DspRecord>& r) { r[1].words[300] ^= 0x100; }, ProgramCheck::kBadChecksum},
      {"a record at another address", [](std::vector<DspRecord>& r) { r[2].address += 1; }, ProgramCheck::kBadChecksum},
      {"a record in another memory", [](std::vector<DspRecord>& r) { r[2].memoryType = 'y'; },
       ProgramCheck::kBadChecksum},
      {"the last record missing", [](std::vector<DspRecord>& r) { r.pop_back(); }, ProgramCheck::kBadLength},
      {"a record sent twice", [](std::vector<DspRecord>& r) { r.push_back(r[2]); }, ProgramCheck::kBadLength},
      {"the identity record not first", [](std::vector<DspRecord>& r) { std::swap(r[0], r[1]); },
       ProgramCheck::kBadHeader},
      {"the identity record elsewhere", [](std::vector<DspRecord>& r) { r[0].address = 0; }, ProgramCheck::kBadHeader},
      {"the identity record cut short", [](std::vector<DspRecord>& r) { r[0].words.resize(10); r.resize(1); },
       ProgramCheck::kBadLength},
      {"a VDSP identity", [](std::vector<DspRecord>& r) { r[0].words[0] = DspProgram::kVdspMagic; },
       ProgramCheck::kBadHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DspRecord> damaged = file;
    c.damage(damaged);
    std::string identity = "unchanged";
    EXPECT_EQ(c.check, send(256, damaged).Check(&identity));
    EXPECT_EQ("unchanged", identity);
  }
  EXPECT_TRUE(DspProgram::AdspDownload().Empty());
}

TEST(DspProgramTest, WhatCannotBeBuiltOrReadIsRefused) {
  const std::vector<uint32_t> words = Words(4, 1);
  for (const std::string& name : std::vector<std::string>{"", "with blank", std::string(31, 'n'), "sl/ash"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DspProgram::BuildVdsp(name, 1, 0, words).has_value());
    EXPECT_FALSE(DspProgram::BuildAdsp(name, 1, 0, {}).has_value());
  }
  EXPECT_TRUE(DspProgram::BuildVdsp(std::string(30, 'n'), 1, 0, words).has_value());
  EXPECT_TRUE(DspProgram::BuildAdsp("empty", 1, 0, {}).has_value()) << "an identity record alone";
  const std::vector<DspRecord> bad[] = {
      {{'q', 0, words}},
      {{'p', 0, {}}},
      {{'p', 0xFFFFFE, words}},
  };
  for (const auto& records : bad) EXPECT_FALSE(DspProgram::BuildAdsp("bad", 1, 0, records).has_value());

  EXPECT_FALSE(DspProgram::ReadVdspFile(std::vector<uint8_t>(10)).has_value());
  EXPECT_EQ(std::vector<uint32_t>{}, DspProgram::ReadVdspFile({}));
  // Records: a count of 0, a memory 'q', words past the end of the file, bytes after the last record.
  const std::vector<uint8_t> files[] = {
      {0, 0, 0, 0, 0, 0, 'p', 0, 0},
      {1, 0, 0, 0, 0, 0, 'q', 0, 0, 1, 2, 3},
      {2, 0, 0, 0, 0, 0, 'p', 0, 0, 1, 2, 3},
      {1, 0, 0, 0, 0, 0, 'p', 0, 0, 1, 2, 3, 4},
  };
  for (const auto& file : files) EXPECT_FALSE(DspProgram::ReadAdspFile(file).has_value());
  EXPECT_EQ((std::vector<DspRecord>{{'x', 0x123456, {0x030201}}}),
            DspProgram::ReadAdspFile(std::vector<uint8_t>{1, 0, 0, 0x56, 0x34, 0x12, 'x', 0, 0, 1, 2, 3}));
}

}  // namespace
}  // namespace qv::board
