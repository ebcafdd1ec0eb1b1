// The board's device as a program reaches it: the bytes as a sequence of device controls (known codes and others,
// any input and buffer lengths and contents), reads, cancels and closes on "\\.\QvMpg0", through the driver onto the
// board model of the process's machine. Whatever the sequence, the board must still answer KAICTRL_GET_VERSION
// afterwards.
//
// One operation per record: an operation byte, then its arguments.
//   0 control:  a code byte (a row of the driver's table, or with bit 7 four more bytes of a code of its own),
//               an input length byte, a buffer length (below), then the input's bytes
//   1 read:     a length (below)
//   A length is two bytes, low first: the bytes as they stand, or with bit 15 set the other bits times 16, so
//   that lengths past the driver's limit come up as easily as one of a few bytes.
//   2 cancel    3 close and open again
// Pending controls and reads are cancelled (and their buffers let go) at a cancel, a close and the end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "driver/KaiStartup.h"
#include "driver/QvMpgIoctl.h"
#include "platform/board/BoardFactory.h"
#include "platform/sys/Device.h"
#include "platform/sys/Event.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace sys = qv::sys;

constexpr int kMaxOperations = 64;
constexpr char kDevice[] = "\\\\.\\QvMpg0";

// A request the device may still be working on: what it reads and writes stays alive until it is cancelled.
struct Pending {
  sys::OVERLAPPED ov{};
  sys::Event event;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  uint32_t Word16() { return Byte() | uint32_t{Byte()} << 8; }
  uint32_t Word32() { return Word16() | Word16() << 16; }
  uint32_t Length() {
    const uint32_t word = Word16();
    return (word & 0x8000) != 0 ? (word & 0x7FFF) * 16 : word;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < n && More()) bytes.push_back(Byte());
    bytes.resize(n);
    return bytes;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

sys::DeviceHandle Open() {
  return sys::OpenDevice(kDevice, sys::GENERIC_READ | sys::GENERIC_WRITE, 0, sys::OPEN_EXISTING,
                         sys::FILE_FLAG_OVERLAPPED);
}

void ReadDone(uint32_t, uint32_t, sys::OVERLAPPED*) {}

// Cancels what this thread has pending; then the device has let go of the buffers.
void CancelAll(sys::DeviceHandle h, std::deque<Pending>* pending) {
  if (h != sys::kInvalidHandleValue) (void)sys::CancelIo(h);
  pending->clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    (void)qv::fuzz::ScratchDir();  // no machine.ini: one board with the driver
    qv::driver::RegisterQvMpgDriver();
    qv::board::InstallBoardModels();
    return true;
  }();
  (void)ready;

  Reader input(data, size);
  std::deque<Pending> pending;
  sys::DeviceHandle h = Open();
  if (h == sys::kInvalidHandleValue) __builtin_trap();  // the board must open before anything was sent
  for (int n = 0; n < kMaxOperations && input.More(); ++n) {
    switch (input.Byte() % 4) {
      case 0: {
        const uint8_t pick = input.Byte();
        const uint32_t code = (pick & 0x80) != 0
                                  ? input.Word32()
                                  : qv::driver::kIoctlRules[pick % qv::driver::kIoctlRules.size()].code;
        const uint32_t inSize = input.Byte();
        const uint32_t outSize = input.Length();
        Pending& request = pending.emplace_back();
        request.in = input.Bytes(inSize);
        request.out.assign(outSize, 0);
        request.ov.hEvent = &request.event;
        uint32_t bytes = 0;
        if (h != sys::kInvalidHandleValue) {
          (void)sys::DeviceIoControl(h, code, request.in.empty() ? nullptr : request.in.data(), inSize,
                                     request.out.empty() ? nullptr : request.out.data(), outSize, &bytes, &request.ov);
        }
        break;
      }
      case 1: {
        const uint32_t length = input.Length();
        Pending& request = pending.emplace_back();
        request.out.assign(length, 0);
        request.ov.hEvent = &request.event;
        if (h != sys::kInvalidHandleValue) {
          (void)sys::ReadFileEx(h, request.out.empty() ? nullptr : request.out.data(), length, &request.ov, ReadDone);
        }
        break;
      }
      case 2:
        CancelAll(h, &pending);
        break;
      default:
        CancelAll(h, &pending);
        if (h != sys::kInvalidHandleValue) (void)sys::CloseDevice(h);
        h = Open();
        break;
    }
  }
  CancelAll(h, &pending);
  if (h != sys::kInvalidHandleValue) (void)sys::CloseDevice(h);

  // The board still answers.
  h = Open();
  if (h == sys::kInvalidHandleValue) __builtin_trap();
  char version[64] = {};
  uint32_t bytes = 0;
  const bool answered =
      sys::DeviceIoControl(h, KAICTRL_GET_VERSION, nullptr, 0, version, sizeof version, &bytes, nullptr);
  (void)sys::CloseDevice(h);
  if (!answered || bytes == 0) __builtin_trap();
  return 0;
}
