#pragma once
// Firmware for the board's tests: a small intact VDSP program, ADSP program and FPGA configuration in our formats,
// and their loading through the letters the way a host's download does it: the wake-up, the VDSP program by memory
// write and send, the ADSP program's records in blocks of at most 256 words, the reset that runs it, then the FPGA
// configuration over the JTAG letters. A board encodes only with its firmware, so the tests that encode load this
// first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BoardHost.h"
#include "JtagLetters.h"
#include "MappedBuffer.h"
#include "platform/board/DspProgram.h"
#include "platform/board/FpgaConfiguration.h"

namespace qv::board::testing {

/// The three parts as the host holds them: the VDSP and ADSP files, and the configuration the FPGA's program
/// shifts in.
struct FirmwareImages {
  std::vector<uint8_t> vdsp;
  std::vector<uint8_t> adsp;
  std::vector<uint8_t> fpga;
};

/// Words that differ with `seed`.
inline std::vector<uint32_t> CountingWords(size_t count, uint32_t seed) {
  std::vector<uint32_t> words(count);
  for (size_t i = 0; i < count; ++i) words[i] = (seed * 0x0F0F0F + static_cast<uint32_t>(i) * 0x010203) & 0xFFFFFF;
  return words;
}

/// Firmware whose programs and configuration differ with `seed`. The ADSP program has a record longer than one
/// download block.
inline FirmwareImages TestFirmware(uint32_t seed = 1) {
  FirmwareImages images;
  const std::string tag = std::to_string(seed);
  images.vdsp = DspProgram::BuildVdsp("test-vdsp-" + tag, 1, 0, CountingWords(300, seed)).value();
  const std::vector<DspRecord> records = {{'p', 0x100, CountingWords(600, seed + 1)},
                                          {'x', 0x2000, CountingWords(40, seed + 2)},
                                          {'y', 0x10, CountingWords(1, seed + 3)}};
  images.adsp = DspProgram::BuildAdsp("test-adsp-" + tag, 1, 0, records).value();
  std::vector<uint8_t> payload(256);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  images.fpga = FpgaConfiguration::Build("test-fpga-" + tag, payload).value();
  return images;
}

/// The VDSP file as the host sends it: its words in 32 bits by one memory write at Y:0x101000, then the send, which
/// the board answers with `sent` (kBoardErrBadProgram when the program is not intact).
inline void SendVdsp(BoardHost& host, std::span<const uint8_t> file, uint32_t sent = kBoardOk) {
  const std::optional<std::vector<uint32_t>> words = DspProgram::ReadVdspFile(file);
  ASSERT_TRUE(words.has_value()) << "not a whole number of words";
  MappedBuffer buffer(words->size() * 4);
  std::memcpy(buffer.data(), words->data(), buffer.size());
  ASSERT_EQ(kBoardOk, host.Command('W', buffer.List({'y', DspProgram::kVdspAddress})).status);
  ASSERT_EQ(sent, host.Command('S').status);
}

/// The ADSP file's records as the host sends them: blocks of at most 256 words, each at its own address. The
/// reset that makes them the running program is the caller's. With `refusal`, the board must refuse a block with
/// it (the one that shows the program cannot be intact), and the blocks after it are not sent.
inline void SendAdsp(BoardHost& host, std::span<const uint8_t> file, uint32_t refusal = kBoardOk) {
  const std::optional<std::vector<DspRecord>> records = DspProgram::ReadAdspFile(file);
  ASSERT_TRUE(records.has_value()) << "not a sequence of records";
  for (const DspRecord& record : *records) {
    for (size_t at = 0; at < record.words.size(); at += 256) {
      const size_t count = std::min<size_t>(256, record.words.size() - at);
      std::vector<uint32_t> block{record.memoryType, static_cast<uint32_t>(record.address + at)};
      block.insert(block.end(), record.words.begin() + at, record.words.begin() + at + count);
      const uint32_t status = host.Command('d', block).status;
      if (status != kBoardOk) {
        ASSERT_EQ(refusal, status);
        return;
      }
    }
  }
  ASSERT_EQ(kBoardOk, refusal) << "no block was refused";
}

/// Loads `images` into the board behind `host`.
inline void LoadFirmware(BoardHost& host, const FirmwareImages& images = TestFirmware()) {
  host.HostCommand(kHostWakeUp);
  ASSERT_NO_FATAL_FAILURE(SendVdsp(host, images.vdsp));
  ASSERT_NO_FATAL_FAILURE(SendAdsp(host, images.adsp));
  host.HostCommand(kHostNmiReset);
  JtagLetters jtag(host);
  jtag.Configure(images.fpga);
  ASSERT_EQ(JtagPort::kStatusConfigured, jtag.Status());
}

}  // namespace qv::board::testing
