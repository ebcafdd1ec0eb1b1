// The frame reader and the DDE messages' payloads: frames cut anywhere reassemble; a length over the limit, an
// unknown kind, a malformed payload and text without its zero are refused.
#include "platform/ipc/Transport.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/ipc/Dde.h"
#include "platform/ipc/DdeProtocol.h"

namespace qv::ipc {
namespace {

// Only the eight-byte head of a frame, the kind and then the length in the machine's byte order,
// so that a case can announce a length without supplying a payload of that size.
std::vector<uint8_t> Header(uint32_t kind, uint32_t length) {
  const uint32_t h[2] = {kind, length};
  return {reinterpret_cast<const uint8_t*>(h), reinterpret_cast<const uint8_t*>(h) + sizeof h};
}

TEST(FrameReaderTest, FramesFedByteByByteComeOutWhole) {
  std::vector<uint8_t> stream;
  // The sizes cover both ends of the range: no payload at all, and one of exactly kMaxFramePayload
  // bytes.
  const std::vector<uint8_t> first = {'a', 'b', 'c'}, empty, last(kMaxFramePayload, 0x5A);
  AppendFrame(stream, 1, first);
  AppendFrame(stream, 3, empty);
  AppendFrame(stream, 2, last);
  // The argument is the highest kind the reader accepts. The stream uses kind 3, so the boundary
  // itself has to pass.
  FrameReader reader(3);
  std::vector<Frame> frames;
  Frame frame;
  for (uint8_t byte : stream) {
    // The same Frame object is filled again and again. The empty second frame follows one that
    // held "abc", so a payload not cleared in between would show in the checks below.
    reader.Feed(&byte, 1);
    while (reader.Next(frame) == FrameReader::Status::kFrame) frames.push_back(frame);
  }
  ASSERT_EQ(3u, frames.size());
  EXPECT_EQ(1u, frames[0].kind);
  EXPECT_EQ(first, frames[0].payload);
  EXPECT_EQ(3u, frames[1].kind);
  EXPECT_TRUE(frames[1].payload.empty());
  EXPECT_EQ(2u, frames[2].kind);
  EXPECT_EQ(last, frames[2].payload);
  EXPECT_FALSE(reader.HasPartial());
  // Five of the header's eight bytes: the kind is whole, but the length has only its first byte.
  reader.Feed(stream.data(), 5);
  EXPECT_EQ(FrameReader::Status::kNeedMore, reader.Next(frame));
  EXPECT_TRUE(reader.HasPartial());  // at the stream's end: a frame cut short
}

TEST(FrameReaderTest, RefusesLengthsOverTheLimitAndUnknownKinds) {
  struct Case {
    const char* name;
    uint32_t kind, length;
    FrameReader::Status status;
  };
  // The length near 4 GiB catches a check done by adding in 32 bits: 0xFFFFFFFF plus the 8 header
  // bytes wraps to 7, which would pass as short.
  const Case cases[] = {
      {"at the limit", 1, kMaxFramePayload, FrameReader::Status::kNeedMore},
      {"over the limit", 1, kMaxFramePayload + 1, FrameReader::Status::kTooLong},
      {"length near 4 GiB", 1, 0xFFFFFFFF, FrameReader::Status::kTooLong},
      {"kind 0", 0, 0, FrameReader::Status::kUnknownKind},
      {"kind past the last", 9, 0, FrameReader::Status::kUnknownKind},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader(8);
    const auto header = Header(c.kind, c.length);
    // No payload follows, so a refusal has to come from the header alone. A length at the limit is
    // merely incomplete at this point.
    reader.Feed(header.data(), header.size());
    Frame frame;
    EXPECT_EQ(c.status, reader.Next(frame));
  }
}

TEST(DdeMessageTest, RoundTripsAndRefusesMalformedPayloads) {
  dde::Message m;
  m.kind = dde::kAdviseData;
  m.item = "CommandIF";
  m.format = CF_TEXT;
  m.hasData = true;
  // The closing 0 is part of the data, as CF_TEXT demands; the first spoiling case overwrites this
  // very byte.
  m.data = {'H', 'i', 'd', 'e', '_', 'B', 0};
  Frame frame{m.kind, dde::EncodePayload(m)};
  dde::Message back;
  ASSERT_TRUE(dde::Decode(frame, back));
  EXPECT_EQ("CommandIF", back.item);
  EXPECT_EQ(m.data, back.data);
  EXPECT_TRUE(back.hasData);

  struct Case {
    const char* name;
    std::function<void(Frame&)> spoil;
  };
  // The cases rest on the encoded layout: byte 12 holds the has-data flag and byte 16 belongs to a
  // name's length. A change to the encoding has to move these offsets too.
  const Case cases[] = {
      {"CF_TEXT without its zero", [](Frame& f) { f.payload[f.payload.size() - 1] = 'x'; }},
      {"a byte too many", [](Frame& f) { f.payload.push_back(0); }},
      {"a byte too few", [](Frame& f) { f.payload.pop_back(); }},
      {"has-data neither 0 nor 1", [](Frame& f) { f.payload[12] = 2; }},
      {"a name longer than the payload", [](Frame& f) { f.payload[16] = 0xFF; }},
      {"an execute without text", [](Frame& f) {
         // The whole frame is replaced, kind included. Encoding a message without text succeeds,
         // and it is Decode that turns it down.
         dde::Message e;
         e.kind = dde::kExecute;
         f = {e.kind, dde::EncodePayload(e)};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that exactly one kind of damage is tested at a time.
    Frame spoilt = frame;
    c.spoil(spoilt);
    EXPECT_FALSE(dde::Decode(spoilt, back));
  }
}

TEST(SocketPathTest, NamesFoldCaseAndStayInsideTheFolder) {
  EXPECT_EQ(SocketPath("/run/dde", "QvMpgCtrl"), SocketPath("/run/dde", "qvmpgctrl"));
  EXPECT_EQ("/run/dde/qvmpgctrl", SocketPath("/run/dde", "QVMPGCTRL"));
  // The first dot and the slash are escaped, so the result is a single entry below the folder and
  // cannot climb out of it; the second dot may stay.
  EXPECT_EQ("/run/dde/%2E.%2Fx", SocketPath("/run/dde", "../x"));
  EXPECT_EQ("/run/dde/a%20b%5Cc", SocketPath("/run/dde", "a b\\c"));
  // An empty name still yields an entry of its own, not the path of the folder itself.
  EXPECT_EQ("/run/dde/%", SocketPath("/run/dde", ""));
}

}  // namespace
}  // namespace qv::ipc
