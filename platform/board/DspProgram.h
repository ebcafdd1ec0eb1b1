#pragma once
// Our DSP programs: the two program files the host downloads, and the identity block each program carries so that
// the board knows which program it holds and that the program arrived whole.
//
// Files. Every number is a 24-bit DSP word written as 3 bytes, low byte first.
//   VDSP file: the program's words, loaded as they stand at Y:0x101000 (kVdspAddress).
//   ADSP file: records of word count N (at least 1), start address, memory type ('p', 'x' or 'y' in the low
//   byte) and N words, one after another to the end of the file.
//
// Identity block: the first kIdentityWords words of either program; in the ADSP file it is the first record, at
// P:0x0000F0 (kAdspIdentityAddress), just below the program proper.
//   word  field
//   0     magic: "QVV" for the VDSP program, "QVA" for the ADSP program (three characters from the low byte)
//   1     version: major << 8 | minor
//   2     the number of program words that follow the identity block (in the ADSP file: in the later records)
//   3     CRC-32 bits 0-15
//   4     CRC-32 bits 16-31
//   5-14  name: 1 to 30 characters of A-Z a-z 0-9 . _ -, three to a word from the low byte, NUL to the end
// The CRC (Crc32) runs over the identity block with words 3 and 4 taken as 0, then over the program words: for
// the VDSP program each word as its 3 bytes; for the ADSP program each word as its memory-type letter, its
// address (3 bytes) and the word (3 bytes), so the sum holds however the records were cut into download blocks
// and still catches a word that landed at the wrong place.
//
// An intact program is named by its identity: name, '/', major.minor, ':' and the CRC in eight upper-case hex
// digits ("vdsp-at/1.0:1C291CA3"), stable across processes like the FPGA configuration's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/board/Crc32.h"

namespace qv::board {

/// What the board makes of a program it was given.
enum class ProgramCheck : uint8_t {
  kGood,         // identity block, length and CRC all hold
  kBadHeader,    // no identity block where it belongs, the wrong magic, or a malformed name
  kBadLength,    // fewer or more program words than the identity block says
  kBadChecksum,  // the right length, but the CRC does not match
};

/// One record of an ADSP program.
struct DspRecord {
  uint32_t memoryType = 'p';
  uint32_t address = 0;
  std::vector<uint32_t> words;
  bool operator==(const DspRecord&) const = default;
};

/// Our DSP program format: building the files (the firmware generator, tests), reading them back and checking a
/// program as the board receives it.
class DspProgram {
 public:
  static constexpr uint32_t kIdentityWords = 15;
  static constexpr uint32_t kVdspMagic = 'Q' | 'V' << 8 | 'V' << 16;
  static constexpr uint32_t kAdspMagic = 'Q' | 'V' << 8 | 'A' << 16;
  static constexpr size_t kNameWords = 10;
  static constexpr size_t kMaxNameLength = 3 * kNameWords;
  static constexpr uint32_t kVdspAddress = 0x101000;
  static constexpr uint32_t kAdspIdentityAddress = 0x0000F0;

  /// The VDSP file of `name`, version `major`.`minor`, with `words` (each kept to its low 24 bits); nothing when
  /// the name is not a program name or the program would not fit Y memory from kVdspAddress.
  [[nodiscard]] static std::optional<std::vector<uint8_t>> BuildVdsp(std::string_view name, uint8_t major,
                                                                     uint8_t minor, std::span<const uint32_t> words);
  /// The ADSP file of `name` with `records` after its identity record; nothing when the name is not a program
  /// name, or a record is empty, names another memory than 'p', 'x' or 'y', or runs past the end of its memory.
  [[nodiscard]] static std::optional<std::vector<uint8_t>> BuildAdsp(std::string_view name, uint8_t major,
                                                                     uint8_t minor,
                                                                     std::span<const DspRecord> records);

  /// The words of a VDSP file; nothing when its size is not a whole number of words.
  [[nodiscard]] static std::optional<std::vector<uint32_t>> ReadVdspFile(std::span<const uint8_t> file);
  /// The records of an ADSP file; nothing when a record has no words, names another memory than 'p', 'x' or 'y',
  /// or runs past the end of the file, or bytes are left over after the last record.
  [[nodiscard]] static std::optional<std::vector<DspRecord>> ReadAdspFile(std::span<const uint8_t> file);

  /// Checks a VDSP program as it lies in memory from kVdspAddress (the words of the last memory write). When it
  /// is good and `identity` is given, *identity receives the program's identity.
  [[nodiscard]] static ProgramCheck CheckVdsp(std::span<const uint32_t> words, std::string* identity = nullptr);

  /// 1 to kMaxNameLength characters of A-Z a-z 0-9 . _ -.
  [[nodiscard]] static bool IsProgramName(std::string_view name);

  /// An ADSP program as it arrives: the download blocks since the download path woke, in their order, checked as
  /// they come so that nothing but a running sum is kept.
  class AdspDownload {
   public:
    /// One download block: `words` (low 24 bits used) into `memoryType` from `address`.
    void Take(uint32_t memoryType, uint32_t address, std::span<const uint32_t> words);
    /// No block since the last Clear.
    bool Empty() const { return m_blocks == 0; }
    void Clear() { *this = AdspDownload(); }
    /// The program the blocks so far make; *identity as CheckVdsp's.
    [[nodiscard]] ProgramCheck Check(std::string* identity = nullptr) const;
    /// The blocks so far already show that no later block can make the program intact: the identity block is
    /// misplaced or malformed, more program words came than it states, or all of them came and the CRC does not
    /// match. (A program cut short is only found by Check, since a later block might still bring its words.)
    [[nodiscard]] bool Broken() const;

   private:
    uint64_t m_blocks = 0;
    std::vector<uint32_t> m_identity;  // the identity block, as far as it has come
    bool m_misplaced = false;          // the first words did not make an identity block at its place
    uint64_t m_programWords = 0;
    Crc32 m_crc;                       // over the identity block and the program words so far
  };
};

}  // namespace qv::board
