#pragma once
// The messages the DDE stand-in exchanges, one to a frame. Every payload has the same layout: four 32-bit words
// (transaction, status, format, has-data), three names (service, topic, item), then the data, each name and the
// data as a 32-bit length and its bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ipc/Transport.h"

namespace qv::ipc::dde {

enum Kind : uint32_t {
  kConnect = 1,      // client: service, topic
  kConnectReply,     // server: status 1 accepted, 0 refused
  kExecute,          // client: txn, data (text with its zero)
  kRequest,          // client: txn, item, format
  kAdviseStart,      // client: txn, item, format
  kAdviseStop,       // client: txn, item, format
  kReply,            // server: txn, status (acknowledgement flags, or 1/0), data when there is some
  kAdviseData,       // server: item, format, data
  kMaxKind = kAdviseData,
};

struct Message {
  uint32_t kind = 0;
  uint32_t txn = 0;
  uint32_t status = 0;
  uint32_t format = 0;
  bool hasData = false;
  std::string service, topic, item;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> EncodePayload(const Message& message);

/// The message a frame carries; false when the payload is malformed, or when text (an execute's command, data in
/// CF_TEXT) lacks its terminating zero.
[[nodiscard]] bool Decode(const Frame& frame, Message& out);

}  // namespace qv::ipc::dde
