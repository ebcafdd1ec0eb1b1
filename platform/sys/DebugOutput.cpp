#include "platform/sys/DebugOutput.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/sys/RetryAfterSignal.h"

namespace qv::sys {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

thread_local bool t_inSink = false;

void WriteStderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = RetryAfterSignal(-1, ::write, STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (!text) return;
  std::string_view view(text, std::strlen(text));
  // A sink that logs through us again must not deadlock on its own call.
  if (t_inSink) {
    WriteStderr(view);
    return;
  }
  std::lock_guard lock(SinkMutex());
  if (!Sink()) {
    WriteStderr(view);
    return;
  }
  struct InSink {
    InSink() { t_inSink = true; }
    ~InSink() { t_inSink = false; }
  } inSink;
  Sink()(view);
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(SinkMutex());
  Sink() = std::move(sink);
}

}  // namespace qv::sys
