// The wrapper stream and the callback stream.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "stream/CAVStream.h"
#include "stream/files/CCallbackStream.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/LoggedTest.h"

namespace {

using qv::test::CountingPieces;
using qv::test::VectorArea;
using ByteVec = std::vector<uint8_t>;

// Checks two streams: CAVStream, which forwards calls to an inner stream or puts writes into a
// queue, and CCallbackStream, which passes the pieces of an area to a callback. Recording doubles
// stand behind the wrapper, and a plain function with two global lists stands behind the callback
// stream. A shared table of operations lets the same loop test forwarding and the refusals of
// closed streams. Ownership matters in the write tests: the callback stream deletes the area when
// a write succeeds and leaves it to the caller when it fails.
class StreamTest : public qv::test::LoggedTest {};

// A stream that records what reaches it and answers every call with `status`.
class RecordingStream : public CStream {
 public:
  int32_t Close() override { return Record("Close"); }
  // Fills the outputs with recognisable values even when the status is an error: the read count
  // repeats the requested size, so a test can see that both directions were forwarded.
  int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override {
    *area = nullptr;
    *read = size;
    *end = 1;
    return Record("Read " + std::to_string(size));
  }
  int32_t Unread(CPluralArea* area, uint32_t keep) override {
    lastArea = area;
    return Record("Unread " + std::to_string(keep));
  }
  int32_t Write(CPluralArea* area, uint16_t attribute) override {
    // Keeps just the address and does not delete the area, so the tests can pass areas that live
    // on the stack.
    lastArea = area;
    return Record("Write " + std::to_string(attribute));
  }
  int32_t Seek(uint32_t method, uint32_t pos[2]) override {
    return Record("Seek " + std::to_string(method) + " " + std::to_string(pos[0]) + ":" + std::to_string(pos[1]));
  }
  int32_t Tell(uint32_t pos[2]) override {
    pos[0] = 1;
    pos[1] = 2;
    return Record("Tell");
  }
  int32_t SetEndOfFile() override { return Record("SetEndOfFile"); }
  int32_t Flush() override { return Record("Flush"); }
  int32_t GetStreamSize(uint32_t size[2]) override {
    size[0] = 3;
    size[1] = 4;
    return Record("GetStreamSize");
  }

  // Returned by each method after the call has been recorded, so a test can inject any code and
  // still see the call.
  int32_t status = 0;
  std::vector<std::string> calls;
  CPluralArea* lastArea = nullptr;

 private:
  // Writes each call as a line of text with its arguments, so one vector comparison checks the
  // order, the names and the values together.
  int32_t Record(std::string call) {
    calls.push_back(std::move(call));
    return status;
  }
};

// Stands in for the queue that takes over writes. It stores the requests and never carries them
// out.
class RecordingQueue : public qv::stream::OutputRequestQueue {
 public:
  int32_t Add(CStream* stream, CPluralArea* area, uint16_t attribute) override {
    requests.push_back({stream, area, attribute});
    // The request is recorded even when this is an error, so a test can check what was handed over
    // by a refused add.
    return status;
  }
  struct Request {
    CStream* stream;
    CPluralArea* area;
    uint16_t attribute;
  };
  std::vector<Request> requests;
  int32_t status = 0;
};

// Each stream operation, called with throw-away arguments.
struct Operation {
  const char* name;
  // Two callables with the same arguments: one goes through the wrapper, the other through the
  // plain stream interface.
  std::function<int32_t(CAVStream&)> av;
  std::function<int32_t(CStream&)> plain;
};

// The order of this table is part of the tests: the lists of expected codes are matched to it by
// index, so a new operation must be added at the same place in both. Open and Close are left out
// because they change the state the loops rely on.
const std::vector<Operation>& Operations() {
  // Static, so the lambdas can use these variables without capturing them and the addresses stay
  // valid after the function returns. Values carry over between calls, so the loops check just the
  // status, the log or the recorded calls.
  static uint32_t words[2];
  static CPluralArea* area;
  static uint32_t read, end;
  static const std::vector<Operation> kOps = {
      {"Read", [](CAVStream& s) { return s.Read(&area, 10, &read, &end); },
       [](CStream& s) { return s.Read(&area, 10, &read, &end); }},
      {"Unread", [](CAVStream& s) { return s.Unread(nullptr, 0); }, [](CStream& s) { return s.Unread(nullptr, 0); }},
      {"Write", [](CAVStream& s) { return s.Write(nullptr, 0); }, [](CStream& s) { return s.Write(nullptr, 0); }},
      {"Seek", [](CAVStream& s) { return s.Seek(0, words); }, [](CStream& s) { return s.Seek(0, words); }},
      {"Tell", [](CAVStream& s) { return s.Tell(words); }, [](CStream& s) { return s.Tell(words); }},
      {"SetEndOfFile", [](CAVStream& s) { return s.SetEndOfFile(); }, [](CStream& s) { return s.SetEndOfFile(); }},
      {"Flush", [](CAVStream& s) { return s.Flush(); }, [](CStream& s) { return s.Flush(); }},
      {"GetStreamSize", [](CAVStream& s) { return s.GetStreamSize(words); },
       [](CStream& s) { return s.GetStreamSize(words); }},
  };
  return kOps;
}

// ---- CAVStream -------------------------------------------------------------------------------------------------

TEST_F(StreamTest, WrapperRefusesEveryCallUntilOpened) {
  // One code per operation, in table order from Read to GetStreamSize.
  const int32_t kCodes[] = {-31411, -31412, -31413, -31414, -31415, -31416, -31417, -31418};
  CAVStream av;
  for (size_t i = 0; i < Operations().size(); ++i) {
    const auto& op = Operations()[i];
    SCOPED_TRACE(op.name);
    // Clearing before each call allows an exact comparison, which also proves that a refusal logs
    // one line and nothing more.
    ClearLog();
    EXPECT_EQ(kCodes[i], op.av(av));
    EXPECT_EQ("# Error: " + std::to_string(kCodes[i]) + " : Not Initialized yet! (CAVStream::" + op.name + ")\n",
              Log());
  }
  // Refused calls still clear their outputs.
  uint32_t pos[2] = {7, 7};
  EXPECT_EQ(-31415, av.Tell(pos));
  // The OR is 0 just when both words are 0, so a single check covers the pair.
  EXPECT_EQ(0u, pos[0] | pos[1]);
  pos[0] = pos[1] = 7;
  EXPECT_EQ(-31418, av.GetStreamSize(pos));
  EXPECT_EQ(0u, pos[0] | pos[1]);
  // An arbitrary non-null address that is never dereferenced; it is there so that the null below
  // must have been written.
  CPluralArea* area = reinterpret_cast<CPluralArea*>(&pos);
  uint32_t read = 7, end = 7;
  EXPECT_EQ(-31411, av.Read(&area, 1, &read, &end));
  EXPECT_EQ(nullptr, area);
  EXPECT_EQ(0u, read | end);
}

TEST_F(StreamTest, WrapperForwardsAndHandsBackTheInnerStatus) {
  RecordingStream inner, other;
  // A value that neither stream produces itself, so seeing it come back shows that the wrapper
  // neither translates nor replaces the inner status.
  inner.status = -4242;
  CAVStream av;
  ASSERT_EQ(0, av.Open(&inner));
  // The refused second open leaves the first stream in place, and the loop below confirms that no
  // call reaches the other one.
  EXPECT_EQ(-31410, av.Open(&other));
  EXPECT_TRUE(Logged("# Error: -31410 : Already Opened! (CAVStream::Open)\n"));
  EXPECT_EQ(&inner, av.Stream());

  for (const auto& op : Operations()) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(-4242, op.av(av));
  }
  EXPECT_TRUE(other.calls.empty());

  inner.calls.clear();
  inner.status = 0;
  VectorArea area(CountingPieces({1}));
  uint32_t pos[2] = {5, 6};
  CPluralArea* out = nullptr;
  uint32_t read = 0, end = 0;
  // The attribute is cut to its low 16 bits on the way: 0x12345 becomes 0x2345, which is the 9029
  // in the recorded text.
  EXPECT_EQ(0, av.Write(&area, 0x12345));
  EXPECT_EQ(0, av.Unread(&area, 9));
  EXPECT_EQ(0, av.Seek(2, pos));
  EXPECT_EQ(0, av.Read(&out, 33, &read, &end));
  EXPECT_EQ(33u, read);
  EXPECT_EQ(0, av.Tell(pos));
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), (std::vector<uint32_t>{pos[0], pos[1]}));
  EXPECT_EQ((std::vector<std::string>{"Write 9029", "Unread 9", "Seek 2 5:6", "Read 33", "Tell"}), inner.calls);
  EXPECT_EQ(&area, inner.lastArea);

  // Close detaches the inner stream, and the wrapper can then take a different one.
  av.Close();
  EXPECT_EQ(nullptr, av.Stream());
  EXPECT_EQ(0, av.Open(&other));  // opens again after Close
  EXPECT_EQ(&other, av.Stream());
}

TEST_F(StreamTest, WrapperWithAQueueOnlyQueuesWrites) {
  RecordingStream inner;
  RecordingQueue queue;
  CAVStream av;
  ASSERT_EQ(0, av.Open(&inner, &queue));
  VectorArea a(CountingPieces({1})), b(CountingPieces({1}));
  // With a queue the write does not reach the inner stream. The attribute is again cut to 16 bits,
  // so 0xFFFF0001 arrives as 1 and the 0x10000 below as 0.
  EXPECT_EQ(0, av.Write(&a, 0xFFFF0001));
  queue.status = -31297;
  // The wrapper returns the queue's status for the write, since the inner stream has not seen it.
  EXPECT_EQ(-31297, av.Write(&b, 0x10000));
  ASSERT_EQ(2u, queue.requests.size());
  EXPECT_EQ(&inner, queue.requests[0].stream);
  EXPECT_EQ(&a, queue.requests[0].area);
  EXPECT_EQ(0x0001, queue.requests[0].attribute);
  EXPECT_EQ(&b, queue.requests[1].area);
  EXPECT_EQ(0x0000, queue.requests[1].attribute);
  // Everything else still goes straight to the stream.
  EXPECT_EQ(0, av.Flush());
  EXPECT_EQ(std::vector<std::string>{"Flush"}, inner.calls);
}

// ---- CCallbackStream -------------------------------------------------------------------------------------------

struct Call {
  HEOBJ handle;
  uint16_t type;
  // A copy of the piece, because a successful Write deletes the area that the bytes came from
  // before the test looks at them.
  ByteVec bytes;
};

// The callback is a plain function pointer: calls land in one list, the results come from another.
std::vector<Call> g_calls;
// Results for the coming calls, used up from the front. Once the list is empty the callback
// returns 0.
std::vector<int32_t> g_results;

// Records the call before choosing its result, so a call answered with an error still appears in
// the list.
int32_t Recorder(HEOBJ handle, uint16_t type, const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  g_calls.push_back({handle, type, ByteVec(p, p + size)});
  if (g_results.empty()) return 0;
  const int32_t r = g_results.front();
  g_results.erase(g_results.begin());
  return r;
}

// Never touches the data, which makes it suitable for pieces whose stated size is larger than the
// memory behind them.
int32_t SizeOnly(HEOBJ, uint16_t, const void*, uint32_t) { return 0; }

// Turns a number into a handle that is just compared and passed along, never dereferenced.
HEOBJ Handle(uintptr_t v) { return reinterpret_cast<HEOBJ>(v); }

class CallbackStreamTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    // The lists are global and would otherwise carry calls and unused results over from the
    // previous test.
    g_calls.clear();
    g_results.clear();
    // The handle and the type given here have to come back unchanged with each piece.
    ASSERT_EQ(0, m_stream.Open(Handle(0x5A5A), Recorder, 0x0020));
  }
  // Returns the bytes counted so far as one 64-bit number. The words start at 9 so that a call
  // that wrote nothing would be noticed.
  uint64_t Written() {
    uint32_t size[2] = {9, 9};
    EXPECT_EQ(0, m_stream.GetStreamSize(size));
    return qv::stream::JoinWords(size);
  }
  CCallbackStream m_stream;
};

TEST_F(CallbackStreamTest, EveryPieceReachesTheCallbackInOrder) {
  int deleted = 0;
  // Results of 0 or more let the output go on, and the last one becomes the result of Write, here
  // 7.
  g_results = {0, 3, 7};
  EXPECT_EQ(7, m_stream.Write(new VectorArea(CountingPieces({2, 0, 3}), &deleted), 0));
  EXPECT_EQ(1, deleted);
  ASSERT_EQ(3u, g_calls.size());
  // The test bytes count upwards across the pieces. The empty piece still causes a call of size 0,
  // so three pieces give three calls and 2 + 0 + 3 = 5 bytes.
  const ByteVec kExpected[] = {{1, 2}, {}, {3, 4, 5}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Handle(0x5A5A), g_calls[i].handle);
    EXPECT_EQ(0x0020, g_calls[i].type);
    EXPECT_EQ(kExpected[i], g_calls[i].bytes);
  }
  EXPECT_EQ(5u, Written());
  // An area without pieces: no call, result 0, deleted all the same.
  EXPECT_EQ(0, m_stream.Write(new VectorArea({}, &deleted), 0));
  EXPECT_EQ(2, deleted);
  EXPECT_EQ(3u, g_calls.size());
}

TEST_F(CallbackStreamTest, ANegativeResultStopsTheOutputWithThatCode) {
  int deleted = 0;
  g_results = {0, -1};
  VectorArea* area = new VectorArea(CountingPieces({4, 5, 6}), &deleted);
  EXPECT_EQ(-1, m_stream.Write(area, 0));
  EXPECT_EQ(2u, g_calls.size());  // the third piece never went out
  // Just the first piece of 4 bytes counts. The piece whose callback returned -1 is not added,
  // although it was passed on.
  EXPECT_EQ(4u, Written());
  EXPECT_EQ(0, deleted);  // still the caller's
  // After a failed write the area still belongs to the caller, who has to delete it.
  delete area;
}

TEST_F(CallbackStreamTest, SwapExchangesTheBytesOfEachWord) {
  struct Case {
    const char* name;
    std::vector<ByteVec> pieces;
    int32_t status;
    // What the callback must have seen, which for the odd piece is just the piece before it.
    std::vector<ByteVec> passed;
  };
  // Bytes are exchanged in pairs, so 01 02 03 04 becomes 02 01 04 03. The length is checked piece
  // by piece: in the last case the first piece has already gone out when the 5-byte piece is
  // refused.
  const Case kCases[] = {
      {"two words", {{0x01, 0x02, 0x03, 0x04}}, 0, {{0x02, 0x01, 0x04, 0x03}}},
      {"empty piece left alone", {{}, {0xA0, 0xB0}}, 0, {{}, {0xB0, 0xA0}}},
      {"odd piece refused, nothing passed for it", {{0x01, 0x02}, {1, 2, 3, 4, 5}}, -31224, {{0x02, 0x01}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    int deleted = 0;
    auto* area = new VectorArea(c.pieces, &deleted);
    // The extra high bits show that the swap depends on its own bit and is not disturbed by the
    // others.
    EXPECT_EQ(c.status, m_stream.Write(area, kStreamWriteSwapBytes | 0xFF00));
    std::vector<ByteVec> passed;
    for (const auto& call : g_calls) passed.push_back(call.bytes);
    EXPECT_EQ(c.passed, passed);
    // The swap follows the same ownership rule: success deletes the area, and a refusal leaves it
    // to the caller.
    if (c.status == 0) {
      EXPECT_EQ(1, deleted);
    } else {
      EXPECT_EQ(0, deleted);
      delete area;
    }
  }
  EXPECT_TRUE(Logged("# Error: -31224 : "));
}

TEST_F(CallbackStreamTest, WithoutTheSwapBitTheBytesStay) {
  int deleted = 0;
  // 0xFFFE sets each bit of the attribute except the lowest, which is the swap bit. The odd length
  // of 3 is accepted because the pair rule applies just when swapping.
  EXPECT_EQ(0, m_stream.Write(new VectorArea({{0x01, 0x02, 0x03}}, &deleted), 0xFFFE));
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ((ByteVec{0x01, 0x02, 0x03}), g_calls[0].bytes);
}

TEST_F(CallbackStreamTest, AnAreaThatCannotCountIsRefused) {
  VectorArea area(CountingPieces({1}));
  area.registerError = -5;
  // A failing Register is replaced by the stream's own code and logged, while a failing Index
  // below hands its -6 through unchanged. Both writes fail, so the area on the stack is never
  // deleted.
  EXPECT_EQ(-31218, m_stream.Write(&area, 0));
  EXPECT_TRUE(Logged("# Error: -31218 : "));
  area.registerError = 0;
  area.indexError = -6;
  EXPECT_EQ(-6, m_stream.Write(&area, 0));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(CallbackStreamTest, TheOtherOperationsDoNothing) {
  uint32_t pos[2] = {11, 12};
  // Seek succeeds without moving anything and leaves the caller's position alone, while Tell
  // reports 0.
  EXPECT_EQ(0, m_stream.Seek(kStreamSeekEnd, pos));
  EXPECT_EQ(11u, pos[0]);
  EXPECT_EQ(12u, pos[1]);
  EXPECT_EQ(0, m_stream.Tell(pos));
  EXPECT_EQ(0u, pos[0] | pos[1]);
  CPluralArea* area = reinterpret_cast<CPluralArea*>(pos);
  uint32_t read = 7, end = 8;
  // Read returns 0 but writes none of its outputs, so a caller cannot take the area or the count
  // from it without setting them beforehand.
  EXPECT_EQ(0, m_stream.Read(&area, 10, &read, &end));
  EXPECT_EQ(reinterpret_cast<CPluralArea*>(pos), area);  // untouched
  EXPECT_EQ(7u, read);
  EXPECT_EQ(0, m_stream.Unread(nullptr, 0));
  EXPECT_EQ(0, m_stream.SetEndOfFile());
  EXPECT_EQ(0, m_stream.Flush());
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ("", Log());
}

TEST_F(CallbackStreamTest, TheByteCountCarriesIntoTheHighWord) {
  // Three pieces of 1 GiB that the callback never reads.
  class HugeArea : public CPluralArea {
   public:
    int32_t Register(uint32_t* count) override {
      *count = 3;
      return 0;
    }
    // Each piece claims 1 GiB but points at a single byte. This works just because the callback
    // ignores the data and the write does not ask for a swap, which would touch the bytes.
    int32_t Index(uint32_t, uint8_t** data, uint32_t* size) override {
      *data = m_byte;
      *size = 0x40000000;
      return 0;
    }

   private:
    uint8_t m_byte[1] = {};
  };
  CCallbackStream stream;
  ASSERT_EQ(0, stream.Open(Handle(1), SizeOnly, 0x8000));
  // The area is created with new because a successful Write deletes it.
  ASSERT_EQ(0, stream.Write(new HugeArea, 0));
  uint32_t size[2] = {9, 9};
  ASSERT_EQ(0, stream.GetStreamSize(size));
  EXPECT_EQ(0u, size[0]);
  // 3 × 0x40000000 = 0xC0000000 still fits the low word, so the high word in size[0] stays 0. The
  // second write gives 0x180000000, which is 1 in the high word and 0x80000000 in the low word.
  EXPECT_EQ(0xC0000000u, size[1]);
  ASSERT_EQ(0, stream.Write(new HugeArea, 0));
  ASSERT_EQ(0, stream.GetStreamSize(size));
  EXPECT_EQ(1u, size[0]);  // 6 GiB
  EXPECT_EQ(0x80000000u, size[1]);
  // Opening again starts the count over.
  ASSERT_EQ(0, stream.Open(Handle(1), SizeOnly, 0x8000));
  ASSERT_EQ(0, stream.GetStreamSize(size));
  EXPECT_EQ(0u, size[0] | size[1]);
}

TEST_F(StreamTest, CallbackStreamRefusesEveryCallWhileClosed) {
  // The codes follow the table order but skip -31218, which Write uses for an area whose Register
  // fails.
  const int32_t kCodes[] = {-31215, -31216, -31217, -31219, -31220, -31221, -31222, -31223};
  CCallbackStream never, nullHandle, closed;
  // Open reports success for a null handle, so its status alone does not tell whether the stream
  // is usable; IsOpen does.
  EXPECT_EQ(0, nullHandle.Open(nullptr, Recorder, 1));  // a null handle leaves it closed
  ASSERT_EQ(0, closed.Open(Handle(2), Recorder, 1));
  EXPECT_EQ(0, closed.Close());
  // Never opened, opened with a null handle and closed again must behave alike, down to the text
  // in the log.
  for (CCallbackStream* s : {&never, &nullHandle, &closed}) {
    EXPECT_FALSE(s->IsOpen());
    for (size_t i = 0; i < Operations().size(); ++i) {
      const auto& op = Operations()[i];
      SCOPED_TRACE(op.name);
      ClearLog();
      EXPECT_EQ(kCodes[i], op.plain(*s));
      EXPECT_EQ("# Error: " + std::to_string(kCodes[i]) + " : Not initialize CCallbackStream::" + op.name + "\n",
                Log());
    }
  }
  uint32_t size[2] = {7, 7};
  // As with the wrapper, a refused size query still sets both words to 0.
  EXPECT_EQ(-31223, never.GetStreamSize(size));
  EXPECT_EQ(0u, size[0] | size[1]);
}

}  // namespace
