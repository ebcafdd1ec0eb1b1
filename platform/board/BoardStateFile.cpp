#include "platform/board/BoardStateFile.h"

#include <cerrno>
#include <map>
#include <sstream>

#include "platform/sys/Paths.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"

namespace qv::board {

namespace {

// One "key=value" line per field; a backslash and a line break inside a value are escaped.
std::string Escape(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    if (text[i] == '\\') {
      *out += '\\';
    } else if (text[i] == 'n') {
      *out += '\n';
    } else {
      return false;
    }
  }
  return true;
}

constexpr char kMagic[] = "qv-board-state 1";

}  // namespace

BoardStateFile::BoardStateFile(ULONG bus, ULONG device)
    : m_dir(sys::RuntimeDir() + "/boards"),
      m_path(m_dir + "/bus" + std::to_string(bus) + "-device" + std::to_string(device) + ".state") {}

LoadedFirmware BoardStateFile::Load() const {
  std::string text;
  if (sys::ReadWholeFile(m_path, &text) != 0) return {};
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kMagic) return {};
  std::map<std::string, std::string> fields;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    std::string value;
    if (equals == std::string::npos || !Unescape(line.substr(equals + 1), &value)) return {};
    fields[line.substr(0, equals)] = value;
  }
  return {fields["adsp"], fields["vdsp"], fields["fpga"]};
}

int BoardStateFile::Save(const LoadedFirmware& state) const {
  if (!sys::MakeDirs(m_dir, 0700)) return errno != 0 ? errno : ENOENT;
  std::string text = std::string(kMagic) + "\n";
  text += "adsp=" + Escape(state.adsp) + "\n";
  text += "vdsp=" + Escape(state.vdsp) + "\n";
  text += "fpga=" + Escape(state.fpga) + "\n";
  return sys::ReplaceFileAtomically(m_path, text, 0600, false);
}

}  // namespace qv::board
