#include "platform/board/tools/FirmwareWriter.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/board/Crc32.h"
#include "platform/board/DspProgram.h"
#include "platform/board/FpgaConfiguration.h"
#include "platform/board/tools/ConfigurationProgram.h"
#include "platform/sys/Paths.h"
#include "platform/sys/ReplaceFileAtomically.h"
#include "platform/sys/WinPath.h"

namespace qv::board::tools {

namespace {

constexpr uint8_t kMajor = 1;
constexpr uint8_t kMinor = 0;
constexpr char kVersion[] = "1.0";
// Sizes of the parts: a VDSP program of 2048 words, an ADSP program of code, data and tables (its code longer than
// one download block), an FPGA payload of 2 KiB.
constexpr size_t kVdspWords = 2048;
constexpr size_t kAdspCodeWords = 1536, kAdspDataWords = 300, kAdspTableWords = 64;
constexpr size_t kFpgaPayloadBytes = 2048;

// A sequence that follows from `name` (xorshift32 seeded by its CRC).
class NameSequence {
 public:
  explicit NameSequence(const std::string& name)
      : m_state(Crc32::Of({reinterpret_cast<const uint8_t*>(name.data()), name.size()}) | 1) {}
  uint32_t Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
  }
  std::vector<uint32_t> Words(size_t count) {
    std::vector<uint32_t> words(count);
    for (uint32_t& word : words) word = Next() & 0xFFFFFF;
    return words;
  }

 private:
  uint32_t m_state;
};

std::optional<std::vector<uint8_t>> Vdsp(const std::string& name) {
  return DspProgram::BuildVdsp(name, kMajor, kMinor, NameSequence(name).Words(kVdspWords));
}

std::optional<std::vector<uint8_t>> Adsp(const std::string& name) {
  NameSequence sequence(name);
  const std::vector<DspRecord> records = {{'p', 0x000100, sequence.Words(kAdspCodeWords)},
                                          {'x', 0x001000, sequence.Words(kAdspDataWords)},
                                          {'y', 0x000000, sequence.Words(kAdspTableWords)}};
  return DspProgram::BuildAdsp(name, kMajor, kMinor, records);
}

std::optional<std::string> Fpga(const std::string& name) {
  NameSequence sequence(name);
  std::vector<uint8_t> payload(kFpgaPayloadBytes);
  for (uint8_t& byte : payload) byte = static_cast<uint8_t>(sequence.Next());
  const std::optional<std::vector<uint8_t>> configuration = FpgaConfiguration::Build(name, payload);
  if (!configuration) return std::nullopt;
  return ConfigurationProgram::Write(name, kVersion, *configuration);
}

// The MPEG program end code.
constexpr uint8_t kMpg[] = {0x00, 0x00, 0x01, 0xB9};

std::string Bytes(std::span<const uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

class Output {
 public:
  Output(const std::string& windowsDir, std::string* error) : m_dir(windowsDir), m_error(error) {}

  // The file `relative` (to the Windows directory, '\' between folders) with `data`.
  bool Put(const std::string& relative, const std::optional<std::string>& data) {
    const std::string path = sys::ToNativePath(m_dir + "\\" + relative);
    if (!data) return Fail(path, "cannot be made");
    if (!sys::MakeDirs(sys::DirPart(path), 0755)) return Fail(sys::DirPart(path), std::strerror(errno));
    if (const int e = sys::ReplaceFileAtomically(path, *data, 0644, false); e != 0) {
      return Fail(path, std::strerror(e));
    }
    return true;
  }

  // The list in one piece, so that a reader never sees a part of it.
  bool PutList(const FirmwarePlan& plan) {
    std::string text;
    for (const ModeFiles& section : plan.Sections()) {
      text += "[" + section.mode + "]\r\n";
      text += "ADSP=" + section.adsp + "\r\n";
      text += "VDSP=" + section.vdsp + "\r\n";
      text += "FPGA=" + section.fpga + "\r\n";
      text += "MPG=" + section.mpg + "\r\n";
    }
    return Put(FirmwareWriter::kListFile, text);
  }

 private:
  bool Fail(const std::string& path, const std::string& why) {
    *m_error = path + ": " + why;
    return false;
  }

  std::string m_dir;
  std::string* m_error;
};

std::optional<std::string> AsText(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  return Bytes(*bytes);
}

}  // namespace

bool FirmwareWriter::Write(const FirmwarePlan& plan, const std::string& windowsDir, std::string* error) {
  if (!sys::MakeDirs(windowsDir, 0755)) {
    *error = windowsDir + ": " + std::strerror(errno);
    return false;
  }
  Output out(windowsDir, error);
  for (const FirmwarePart& part : plan.Adsp()) {
    if (!out.Put(part.file, AsText(Adsp(part.name)))) return false;
  }
  for (const FirmwarePart& part : plan.Vdsp()) {
    if (!out.Put(part.file, AsText(Vdsp(part.name)))) return false;
  }
  for (const FirmwarePart& part : plan.Fpga()) {
    if (!out.Put(part.file, Fpga(part.name))) return false;
  }
  if (!out.Put(plan.Mpg(), Bytes(kMpg))) return false;
  return out.PutList(plan);
}

}  // namespace qv::board::tools
