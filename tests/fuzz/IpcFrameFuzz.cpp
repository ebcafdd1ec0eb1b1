// The local transport's frame reader and the DDE messages it carries: any byte stream, fed in pieces of the
// sizes its first bytes choose, gives frames within the limit or a refusal, never a fault.

#include <cstddef>
#include <algorithm>
#include <cstdint>

#include "platform/ipc/DdeProtocol.h"
#include "platform/ipc/Transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  qv::ipc::FrameReader reader(qv::ipc::dde::kMaxKind);
  qv::ipc::Frame frame;
  for (size_t at = 1; at < size; at += piece) {
    reader.Feed(data + at, std::min(piece, size - at));
    for (;;) {
      const auto status = reader.Next(frame);
      if (status == qv::ipc::FrameReader::Status::kNeedMore) break;
      if (status != qv::ipc::FrameReader::Status::kFrame) return 0;  // the connection would be closed here
      if (frame.payload.size() > qv::ipc::kMaxFramePayload) __builtin_trap();
      qv::ipc::dde::Message message;
      if (qv::ipc::dde::Decode(frame, message)) {
        // What decodes encodes back to the same bytes.
        if (qv::ipc::dde::EncodePayload(message) != frame.payload) __builtin_trap();
      }
    }
  }
  return 0;
}
