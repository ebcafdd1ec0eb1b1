#include "platform/board/CodecLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>
#include <string>

#include "platform/kernel/ErrorLog.h"

namespace qv::board {

namespace {

void ToBoardLog(void* context, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  // A message may come in pieces; each thread gathers its own until the line ends.
  thread_local std::string pending;
  thread_local int printPrefix = 1;
  char piece[1024];
  av_log_format_line2(context, level, format, args, piece, sizeof piece, &printPrefix);
  pending += piece;
  for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
    kernel::ErrorLog::Instance().WriteText("board coder: " + pending.substr(0, end));
    pending.erase(0, end + 1);
  }
}

}  // namespace

void RouteCodecLogToBoardLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(&ToBoardLog); });
}

}  // namespace qv::board
