/*
 * Writes a Message as the payload of one frame and reads it back. EncodePayload appends the fields
 * in a fixed order, and Decode takes them in that same order through a Cursor, so the two must
 * change together. The message's kind is not in the payload; it comes from the frame. Words are
 * copied in the machine's own byte order, so both ends must share it.
 */
#include "platform/ipc/DdeProtocol.h"

#include <cstring>

#include "platform/ipc/Dde.h"

namespace qv::ipc::dde {
namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
  const auto* p = reinterpret_cast<const uint8_t*>(&word);
  out.insert(out.end(), p, p + sizeof word);
}

void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
  PutWord(out, static_cast<uint32_t>(size));
  const auto* p = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), p, p + size);
}

class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  bool Word(uint32_t& out) {
    if (m_bytes.size() - m_at < sizeof out) return false;
    std::memcpy(&out, m_bytes.data() + m_at, sizeof out);
    m_at += sizeof out;
    return true;
  }
  template <typename Container>
  bool Bytes(Container& out) {
    uint32_t size = 0;
    // The length is compared with what is left, not added to the position, so a huge length cannot
    // overflow past the check.
    if (!Word(size) || m_bytes.size() - m_at < size) return false;
    out.assign(m_bytes.begin() + static_cast<ptrdiff_t>(m_at), m_bytes.begin() + static_cast<ptrdiff_t>(m_at + size));
    m_at += size;
    return true;
  }
  bool AtEnd() const { return m_at == m_bytes.size(); }

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_at = 0;
};

bool IsText(const std::vector<uint8_t>& data) { return !data.empty() && data.back() == 0; }

}  // namespace

std::vector<uint8_t> EncodePayload(const Message& message) {
  std::vector<uint8_t> out;
  // The fixed part is eight 32-bit words, 32 bytes, so 40 is enough to avoid growing on the way.
  out.reserve(40 + message.service.size() + message.topic.size() + message.item.size() + message.data.size());
  PutWord(out, message.txn);
  PutWord(out, message.status);
  PutWord(out, message.format);
  PutWord(out, message.hasData ? 1 : 0);
  PutBytes(out, message.service.data(), message.service.size());
  PutBytes(out, message.topic.data(), message.topic.size());
  PutBytes(out, message.item.data(), message.item.size());
  PutBytes(out, message.data.data(), message.data.size());
  return out;
}

bool Decode(const Frame& frame, Message& out) {
  out = {};
  out.kind = frame.kind;
  Cursor in(frame.payload);
  uint32_t hasData = 0;
  // The first failed read ends the chain, and bytes left over count as malformed. On false, `out`
  // may be partly filled.
  if (!in.Word(out.txn) || !in.Word(out.status) || !in.Word(out.format) || !in.Word(hasData) || hasData > 1 ||
      !in.Bytes(out.service) || !in.Bytes(out.topic) || !in.Bytes(out.item) || !in.Bytes(out.data) || !in.AtEnd()) {
    return false;
  }
  out.hasData = hasData == 1;
  if (!out.hasData && !out.data.empty()) return false;
  if (out.kind == kExecute && (!out.hasData || !IsText(out.data))) return false;
  if (out.hasData && out.format == CF_TEXT && !IsText(out.data)) return false;
  return true;
}

}  // namespace qv::ipc::dde
