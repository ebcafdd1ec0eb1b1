#include "manager/DspDownload.h"

#include <memory>
#include <new>

#include "driver/QvMpgIoctl.h"
#include "manager/Download.h"
#include "manager/FirmwareFile.h"
#include "manager/RealBoardDevice.h"
#include "platform/sys/LastError.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::manager {

namespace {

using stream::LogError;

constexpr int64_t kWordBytes = 3;
constexpr int64_t kAdspRecordHead = 3 * kWordBytes;  // word count, start address, memory type
// The size refusals come from the file's contents, not from a system call.
constexpr uint32_t kNoSystemError = 0;

uint32_t Word24(const uint8_t* p) { return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16; }

// Each 3-byte DSP word becomes 4 bytes: the three bytes, then 0.
void ExpandWords(const uint8_t* in, uint32_t words, uint8_t* out) {
  for (uint32_t i = 0; i < words; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0;
  }
}

template <typename T>
std::unique_ptr<T[]> AllocateArray(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

bool IsMemoryType(uint32_t type) {
  return type == driver::kMemoryP || type == driver::kMemoryX || type == driver::kMemoryY;
}

}  // namespace

int32_t DownloadVdspProgram(Sqv23Handle* handle, const char* path) {
  if (!handle) return kErrVdspNullHandle;
  FirmwareFile file;
  if (!file.Open(path)) return LogError(kErrVdspOpen, "Can't open download program E%d\n", sys::GetLastError());
  g_LogObject.PrintTrace("VDSP OpenFile %s\n", path);
  int64_t size = 0;
  if (!file.Size(&size)) return LogError(kErrVdspSize, "Illegal download program size E%d\n", sys::GetLastError());
  // The memory write carries the whole program or nothing: an empty or ragged file, or one the DMA buffer cannot
  // hold, is refused before the board sees any of it.
  if (size <= 0 || size % kWordBytes != 0 || size > kMaxVdspFileBytes) {
    return LogError(kErrVdspSize, "Illegal download program size E%d\n", kNoSystemError);
  }
  g_LogObject.PrintTrace("VDSP FileSize %d\n", size);
  const auto fileBytes = static_cast<uint32_t>(size);
  const uint32_t words = fileBytes / 3;
  const uint32_t boardBytes = words * 4;
  auto program = AllocateArray<uint8_t>(fileBytes);
  if (!program) return LogError(kErrVdspAlloc1, "Alloc work area1 for download program\n");
  auto expanded = AllocateArray<uint8_t>(boardBytes);
  if (!expanded) return LogError(kErrVdspAlloc2, "Alloc work area2 for download program\n");
  if (!file.ReadExactly(program.get(), fileBytes)) {
    return LogError(kErrVdspRead, "Read program size E%d\n", sys::GetLastError());
  }
  ExpandWords(program.get(), words, expanded.get());

  const driver::MemWriteHeader head{driver::kMemoryY, kVdspAddress};
  g_LogObject.PrintTrace("Download Type:%c Address;%08lx Size %d\n", static_cast<char>(head.udwMemoryType),
                         head.udwStartAddress, boardBytes);
  if (!qv23EncIoControl(handle->hDevice, KAICTRL_MEMWRITE, &head, sizeof head, expanded.get(), boardBytes)) {
    return LogError(kErrVdspSend, "Failed to Send program(VDSP)\n");
  }
  g_LogObject.PrintTrace("Send to VDSP\n");
  if (!qv23EncIoControl(handle->hDevice, KAICTRL_SEND_TO_VDSP, nullptr, 0, nullptr, 0)) {
    return LogError(kErrVdspStart, "Failed to Send to VDSP\n");
  }
  return 0;
}

int32_t DownloadAdspProgram(Sqv23Handle* handle, const char* path) {
  if (!handle) return kErrAdspNullHandle;
  // One work area: a piece of the file (256 words), then the download block (type, address, 256 words).
  constexpr uint32_t kPieceBytes = kAdspBlockWords * 3;
  constexpr uint32_t kBlockBytes = sizeof(driver::DownloadBlockHeader) + kAdspBlockWords * 4;
  static_assert(kPieceBytes + kBlockBytes == 1800);
  auto work = AllocateArray<uint32_t>((kPieceBytes + kBlockBytes) / 4);
  if (!work) return LogError(kErrAdspAlloc, "Alloc work area for download program\n");
  auto* piece = reinterpret_cast<uint8_t*>(work.get());
  uint32_t* block = work.get() + kPieceBytes / 4;

  FirmwareFile file;
  if (!file.Open(path)) return LogError(kErrAdspOpen, "Can't open download program E%d\n", sys::GetLastError());
  int64_t remaining = 0;
  if (!file.Size(&remaining)) {
    return LogError(kErrAdspSize, "Illegal download program size E%d\n", sys::GetLastError());
  }
  if (remaining >= int64_t{1} << 31) {
    return LogError(kErrAdspSize, "Illegal download program size E%d\n", kNoSystemError);
  }

  while (remaining > kAdspRecordHead) {
    uint8_t field[3];
    if (!file.ReadExactly(field, 3)) return LogError(kErrAdspReadCount, "Read program size E%d\n", sys::GetLastError());
    const uint32_t count = Word24(field);
    g_LogObject.PrintTrace("program size %06x\n", count);
    if (count == 0) {
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Read program size is 0\n");
      return 0;
    }
    if (!file.ReadExactly(field, 3)) {
      return LogError(kErrAdspReadAddress, "Read start address E%d\n", sys::GetLastError());
    }
    uint32_t address = Word24(field);
    g_LogObject.PrintTrace("program address %06x\n", address);
    if (!file.ReadExactly(field, 3)) return LogError(kErrAdspReadType, "Read memory type E%d\n", sys::GetLastError());
    const uint32_t type = Word24(field);
    g_LogObject.PrintTrace("program type %06x\n", type);
    if (!IsMemoryType(type)) {
      return LogError(kErrIllegalMemoryType, "Illegal memory type %06x %c\n", type, static_cast<char>(type & 0xFF));
    }
    // A record whose words run past the end of the file is refused whole: none of it reaches the board, and the
    // remaining size never goes below zero.
    const int64_t recordBytes = kAdspRecordHead + kWordBytes * count;
    if (recordBytes > remaining) {
      return LogError(kErrAdspReadProgram, "Read program E%d\n", static_cast<uint32_t>(sys::kErrorHandleEof));
    }
    for (uint32_t left = count; left > 0;) {
      const uint32_t words = left < kAdspBlockWords ? left : kAdspBlockWords;
      if (!file.ReadExactly(piece, words * 3)) {
        return LogError(kErrAdspReadProgram, "Read program E%d\n", sys::GetLastError());
      }
      block[0] = type;
      block[1] = address;
      ExpandWords(piece, words, reinterpret_cast<uint8_t*>(block + 2));
      const uint32_t bytes = sizeof(driver::DownloadBlockHeader) + words * 4;
      if (!qv23EncIoControl(handle->hDevice, KAICTRL_DOWNLOAD_BLOCK, block, bytes, nullptr, 0)) {
        return LogError(kErrAdspSend, "Failed to Send program(ADSP)\n");
      }
      address += words;
      left -= words;
    }
    remaining -= recordBytes;
  }
  return 0;
}

}  // namespace qv::manager
