/*
 * Appends lines to a trace file that is opened for each line, with m_fresh deciding whether the
 * next open empties it.
 */
#include "controller/DebugTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/TempDir.h"

namespace qv::controller {

DebugTraceFile::DebugTraceFile(std::string folder) : m_folder(std::move(folder)) {}

DebugTraceFile::DebugTraceFile() : m_folder(sys::TempDir()) {}

std::string DebugTraceFile::Path() const { return m_folder.empty() ? std::string() : m_folder + "/" + kName; }

void DebugTraceFile::Write(std::string_view text) {
  if (m_folder.empty()) return;
  const int flags = O_RDWR | O_CREAT | (m_fresh ? O_TRUNC : O_APPEND);
  sys::UniqueFd fd = sys::OpenInPrivateDir(m_folder, kName, flags);
  if (!fd.IsValid()) return;
  // Cleared only after an open succeeds, so a failed one leaves the emptying to the next call.
  m_fresh = false;
  std::string line(text.substr(0, kMaxLine - 1));
  line += '\n';
  size_t done = 0;
  // A write may take only part of the line.
  while (done < line.size()) {
    const ssize_t n = sys::RetryAfterSignal(-1, ::write, fd.Get(), line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace qv::controller
