#include "platform/board/DspProgram.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/board/DspMemory.h"

namespace qv::board {

namespace {

constexpr uint32_t kWordMask = DspMemory::kWordMask;
constexpr size_t kWordBytes = 3;
// Places in the identity block.
constexpr size_t kMagicWord = 0, kVersionWord = 1, kCountWord = 2, kCrcLowWord = 3, kCrcHighWord = 4,
                 kNameWord = 5;

void PutWord(uint32_t word, uint8_t* out) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
}

void AppendWord(std::vector<uint8_t>& out, uint32_t word) {
  uint8_t bytes[kWordBytes];
  PutWord(word, bytes);
  out.insert(out.end(), bytes, bytes + kWordBytes);
}

uint32_t WordAt(std::span<const uint8_t> bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16;
}

bool IsMemoryType(uint32_t type) { return DspMemory::SpaceOf(type).has_value(); }

// The identity block's word `index` as the CRC takes it: the CRC's own two words count as 0.
void SumIdentityWord(Crc32& crc, size_t index, uint32_t word) {
  uint8_t bytes[kWordBytes];
  PutWord(index == kCrcLowWord || index == kCrcHighWord ? 0 : word, bytes);
  crc.Update(bytes);
}

void SumVdspWord(Crc32& crc, uint32_t word) {
  uint8_t bytes[kWordBytes];
  PutWord(word, bytes);
  crc.Update(bytes);
}

void SumAdspWord(Crc32& crc, uint32_t memoryType, uint32_t address, uint32_t word) {
  uint8_t bytes[1 + 2 * kWordBytes];
  bytes[0] = static_cast<uint8_t>(memoryType);
  PutWord(address, bytes + 1);
  PutWord(word, bytes + 1 + kWordBytes);
  crc.Update(bytes);
}

// The identity block of a program with `programWords` words, its CRC words still 0.
std::array<uint32_t, DspProgram::kIdentityWords> IdentityBlock(uint32_t magic, std::string_view name, uint8_t major,
                                                               uint8_t minor, size_t programWords) {
  std::array<uint32_t, DspProgram::kIdentityWords> block{};
  block[kMagicWord] = magic;
  block[kVersionWord] = uint32_t{major} << 8 | minor;
  block[kCountWord] = static_cast<uint32_t>(programWords);
  for (size_t i = 0; i < name.size(); ++i) {
    block[kNameWord + i / 3] |= uint32_t{static_cast<uint8_t>(name[i])} << (8 * (i % 3));
  }
  return block;
}

void SetCrc(std::array<uint32_t, DspProgram::kIdentityWords>& block, uint32_t crc) {
  block[kCrcLowWord] = crc & 0xFFFF;
  block[kCrcHighWord] = crc >> 16;
}

// Checks an identity block against `magic` and the program words and CRC that came after it.
ProgramCheck CheckIdentity(std::span<const uint32_t> block, uint32_t magic, uint64_t programWords,
                           uint32_t crc, std::string* identity) {
  if (block.size() < DspProgram::kIdentityWords) return ProgramCheck::kBadLength;
  if ((block[kMagicWord] & kWordMask) != magic) return ProgramCheck::kBadHeader;
  // The name runs to the first NUL, and everything after it in the field is NUL, so one name has one block.
  std::string name;
  bool ended = false;
  for (size_t i = 0; i < DspProgram::kMaxNameLength; ++i) {
    const char c = static_cast<char>((block[kNameWord + i / 3] >> (8 * (i % 3))) & 0xFF);
    if (c == 0) {
      ended = true;
    } else if (ended) {
      return ProgramCheck::kBadHeader;
    } else {
      name += c;
    }
  }
  if (!DspProgram::IsProgramName(name)) return ProgramCheck::kBadHeader;
  if ((block[kCountWord] & kWordMask) != programWords) return ProgramCheck::kBadLength;
  const uint32_t stated = (block[kCrcLowWord] & 0xFFFF) | (block[kCrcHighWord] & 0xFFFF) << 16;
  if (stated != crc) return ProgramCheck::kBadChecksum;
  if (identity) {
    char text[64];
    std::snprintf(text, sizeof text, "/%u.%u:%08X", static_cast<unsigned>((block[kVersionWord] >> 8) & 0xFF),
                  static_cast<unsigned>(block[kVersionWord] & 0xFF), static_cast<unsigned>(crc));
    *identity = name + text;
  }
  return ProgramCheck::kGood;
}

}  // namespace

bool DspProgram::IsProgramName(std::string_view name) {
  const auto isNameCharacter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  };
  return !name.empty() && name.size() <= kMaxNameLength && std::ranges::all_of(name, isNameCharacter);
}

std::optional<std::vector<uint8_t>> DspProgram::BuildVdsp(std::string_view name, uint8_t major, uint8_t minor,
                                                         std::span<const uint32_t> words) {
  if (!IsProgramName(name) ||
      DspMemory::CheckRange('y', kVdspAddress, uint64_t{kIdentityWords} + words.size()) != kBoardOk) {
    return std::nullopt;
  }
  auto block = IdentityBlock(kVdspMagic, name, major, minor, words.size());
  Crc32 crc;
  for (size_t i = 0; i < block.size(); ++i) SumIdentityWord(crc, i, block[i]);
  for (uint32_t word : words) SumVdspWord(crc, word & kWordMask);
  SetCrc(block, crc.Value());

  std::vector<uint8_t> file;
  file.reserve(kWordBytes * (block.size() + words.size()));
  for (uint32_t word : block) AppendWord(file, word);
  for (uint32_t word : words) AppendWord(file, word);
  return file;
}

std::optional<std::vector<uint8_t>> DspProgram::BuildAdsp(std::string_view name, uint8_t major, uint8_t minor,
                                                         std::span<const DspRecord> records) {
  if (!IsProgramName(name)) return std::nullopt;
  size_t programWords = 0;
  for (const DspRecord& record : records) {
    if (record.words.empty() || !IsMemoryType(record.memoryType) ||
        DspMemory::CheckRange(record.memoryType, record.address, record.words.size()) != kBoardOk) {
      return std::nullopt;
    }
    programWords += record.words.size();
  }
  if (programWords > kWordMask) return std::nullopt;
  auto block = IdentityBlock(kAdspMagic, name, major, minor, programWords);
  Crc32 crc;
  for (size_t i = 0; i < block.size(); ++i) SumIdentityWord(crc, i, block[i]);
  for (const DspRecord& record : records) {
    for (size_t i = 0; i < record.words.size(); ++i) {
      SumAdspWord(crc, record.memoryType, static_cast<uint32_t>(record.address + i), record.words[i] & kWordMask);
    }
  }
  SetCrc(block, crc.Value());

  std::vector<uint8_t> file;
  const auto appendRecord = [&](uint32_t type, uint32_t address, std::span<const uint32_t> words) {
    AppendWord(file, static_cast<uint32_t>(words.size()));
    AppendWord(file, address);
    AppendWord(file, type);
    for (uint32_t word : words) AppendWord(file, word);
  };
  appendRecord('p', kAdspIdentityAddress, block);
  for (const DspRecord& record : records) appendRecord(record.memoryType, record.address, record.words);
  return file;
}

std::optional<std::vector<uint32_t>> DspProgram::ReadVdspFile(std::span<const uint8_t> file) {
  if (file.size() % kWordBytes != 0) return std::nullopt;
  std::vector<uint32_t> words(file.size() / kWordBytes);
  for (size_t i = 0; i < words.size(); ++i) words[i] = WordAt(file, kWordBytes * i);
  return words;
}

std::optional<std::vector<DspRecord>> DspProgram::ReadAdspFile(std::span<const uint8_t> file) {
  constexpr size_t kHead = 3 * kWordBytes;
  std::vector<DspRecord> records;
  for (size_t at = 0; at < file.size();) {
    if (file.size() - at < kHead) return std::nullopt;
    const uint32_t count = WordAt(file, at);
    DspRecord record{WordAt(file, at + 2 * kWordBytes), WordAt(file, at + kWordBytes), {}};
    at += kHead;
    if (count == 0 || !IsMemoryType(record.memoryType) || (file.size() - at) / kWordBytes < count) {
      return std::nullopt;
    }
    record.words.resize(count);
    for (uint32_t i = 0; i < count; ++i, at += kWordBytes) record.words[i] = WordAt(file, at);
    records.push_back(std::move(record));
  }
  return records;
}

ProgramCheck DspProgram::CheckVdsp(std::span<const uint32_t> words, std::string* identity) {
  if (words.size() < kIdentityWords) return ProgramCheck::kBadLength;
  Crc32 crc;
  for (size_t i = 0; i < kIdentityWords; ++i) SumIdentityWord(crc, i, words[i] & kWordMask);
  for (uint32_t word : words.subspan(kIdentityWords)) SumVdspWord(crc, word & kWordMask);
  return CheckIdentity(words.first(kIdentityWords), kVdspMagic, words.size() - kIdentityWords, crc.Value(),
                       identity);
}

void DspProgram::AdspDownload::Take(uint32_t memoryType, uint32_t address, std::span<const uint32_t> words) {
  ++m_blocks;
  for (size_t i = 0; i < words.size() && !m_misplaced; ++i) {
    const uint32_t word = words[i] & kWordMask;
    const auto place = static_cast<uint32_t>(address + i);
    if (m_identity.size() < kIdentityWords) {
      // The identity block comes first, word after word at its place in P memory.
      if (memoryType != 'p' || place != kAdspIdentityAddress + m_identity.size()) {
        m_misplaced = true;
        return;
      }
      SumIdentityWord(m_crc, m_identity.size(), word);
      m_identity.push_back(word);
      continue;
    }
    SumAdspWord(m_crc, memoryType, place, word);
    ++m_programWords;
  }
}

ProgramCheck DspProgram::AdspDownload::Check(std::string* identity) const {
  if (m_misplaced) return ProgramCheck::kBadHeader;
  return CheckIdentity(m_identity, kAdspMagic, m_programWords, m_crc.Value(), identity);
}

bool DspProgram::AdspDownload::Broken() const {
  if (m_misplaced) return true;
  if (m_identity.size() < kIdentityWords) return false;
  const ProgramCheck check = Check();
  if (check == ProgramCheck::kBadHeader) return true;
  return m_programWords >= (m_identity[kCountWord] & kWordMask) && check != ProgramCheck::kGood;
}

}  // namespace qv::board
