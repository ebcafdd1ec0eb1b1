// The property list: the bytes a plug-in's section holds, and reading them back from an ELF file without loading
// it, whole, cut short and with a list that runs past its section.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/host/PropertyList.h"
#include "tests/support/TestRoot.h"

namespace qv::host {
namespace {

// This test binary carries a list of its own, so that a real linked ELF file is read.
[[gnu::section(".qv_property_list"), gnu::used]] constinit const auto kOwnList =
    CompileModuleSection("Test Module");

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}

TEST(PropertyListTest, CompileModuleSectionHasTheSixPropertiesInOrder) {
  constexpr auto bytes = CompileModuleSection("Velmora Encoder MPEG-2 VOB");
  PropertyList list;
  std::string reason;
  ASSERT_TRUE(DecodePropertyList(bytes.data(), bytes.size(), &list, &reason)) << reason;
  EXPECT_EQ(MakeFourCC("PIPL"), list.type);
  EXPECT_EQ(16000, list.id);
  EXPECT_EQ(1033, list.language);
  EXPECT_EQ(1, list.version);
  ASSERT_EQ(6u, list.properties.size());
  const char* keys[] = {"kind", "name", "eMNA", "ePVR", "eSVR", "eVER"};
  const size_t lengths[] = {4, 28, 28, 4, 4, 4};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_EQ(MakeFourCC("8BIM"), list.properties[i].vendor);
    EXPECT_EQ(FourCCText(list.properties[i].key), keys[i]);
    EXPECT_EQ(0u, list.properties[i].id);
    EXPECT_EQ(lengths[i], list.properties[i].data.size());
  }
  EXPECT_TRUE(list.IsCompileModule());
  EXPECT_EQ("Velmora Encoder MPEG-2 VOB", list.Name());
  EXPECT_EQ(list.properties[1].data, list.properties[2].data);
  // Little-endian values: 'CMPM', the 16-bit 2 and 1, the 32-bit 1 and 0x00280600.
  EXPECT_EQ((std::vector<uint8_t>{'M', 'P', 'M', 'C'}), list.properties[0].data);
  EXPECT_EQ((std::vector<uint8_t>{2, 0, 1, 0}), list.properties[3].data);
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0}), list.properties[4].data);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x06, 0x28, 0x00}), list.properties[5].data);
  // The Pascal string: its length, the text, zeros to 28 bytes.
  EXPECT_EQ(26, list.properties[1].data[0]);
  EXPECT_EQ(0, list.properties[1].data[27]);
}

TEST(PropertyListTest, DecodeRefusesListsThatRunPastTheirBytes) {
  auto bytes = CompileModuleSection("X");
  PropertyList list;
  std::string reason;
  // Each cut ends inside a different part: header, list head, a property head, a property's data.
  for (size_t size : {size_t{8}, size_t{16}, size_t{30}, size_t{12 + 10 + 16 + 2}}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(DecodePropertyList(bytes.data(), size, &list, &reason));
    EXPECT_FALSE(reason.empty());
  }
  // A count larger than the properties there are.
  bytes[12 + 6] = 7;
  EXPECT_FALSE(DecodePropertyList(bytes.data(), bytes.size(), &list, &reason));
  EXPECT_NE(std::string::npos, reason.find("property 6 of 7")) << reason;
}

class PropertyFileTest : public qv::test::RootedTest {};

TEST_F(PropertyFileTest, ReadsTheListOfALinkedFileAndNamesDamage) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  PropertyListRead read = ReadPropertyList(self);
  ASSERT_EQ(PropertyListRead::Outcome::kList, read.outcome) << read.reason;
  EXPECT_EQ("Test Module", read.list.Name());

  const std::vector<uint8_t> bytes = ReadAll(self);
  // A copy cut in half: its section headers (at the end of the file) are gone.
  const std::string cut = m_root.dir() + "/cut.so";
  WriteAll(cut, bytes, bytes.size() / 2);
  read = ReadPropertyList(cut);
  EXPECT_EQ(PropertyListRead::Outcome::kDamaged, read.outcome);
  EXPECT_NE(std::string::npos, read.reason.find("past the end")) << read.reason;

  // A copy whose list claims more bytes than its section has.
  std::vector<uint8_t> patched = bytes;
  const auto at = std::search(patched.begin(), patched.end(), kOwnList.begin(), kOwnList.end());
  ASSERT_NE(patched.end(), at);
  at[8] = 0xFF;
  at[9] = 0xFF;
  const std::string overrun = m_root.dir() + "/overrun.so";
  WriteAll(overrun, patched, patched.size());
  read = ReadPropertyList(overrun);
  EXPECT_EQ(PropertyListRead::Outcome::kDamaged, read.outcome);
  EXPECT_NE(std::string::npos, read.reason.find("runs past its section")) << read.reason;

  // Not ELF at all, an empty file, a missing file.
  const std::string text = m_root.dir() + "/notes.txt";
  std::ofstream(text) << "hello";
  EXPECT_EQ(PropertyListRead::Outcome::kNotElf, ReadPropertyList(text).outcome);
  std::ofstream(m_root.dir() + "/empty.so");
  EXPECT_EQ(PropertyListRead::Outcome::kNotElf, ReadPropertyList(m_root.dir() + "/empty.so").outcome);
  EXPECT_EQ(PropertyListRead::Outcome::kUnreadable, ReadPropertyList(m_root.dir() + "/missing.so").outcome);
}

TEST_F(PropertyFileTest, AnElfFileWithoutTheSectionHasNoList) {
  // The C library is an ELF file of the system without a property list.
  const std::string libc = "/lib/x86_64-linux-gnu/libc.so.6";
  ASSERT_TRUE(std::filesystem::exists(libc));
  EXPECT_EQ(PropertyListRead::Outcome::kNoList, ReadPropertyList(libc).outcome);
}

}  // namespace
}  // namespace qv::host
