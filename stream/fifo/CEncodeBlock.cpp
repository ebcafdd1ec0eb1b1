/*
 * Manages one aligned buffer holding a DMA area and, behind it, a control record. Alloc builds
 * both and Free takes both down. The area accessors decode the header at the buffer's start on
 * every call and check its sizes before they give out a pointer, so nothing about the contents is
 * cached. They clear their outputs first, so a failure leaves null and zero behind.
 */
#include "stream/fifo/CEncodeBlock.h"

#include <cstring>
#include <new>

#include "stream/log/CLogObject.h"

namespace {

// The matching delete in Free has to name the same alignment as the new in Alloc.
constexpr std::align_val_t kBufferAlignment{64};

// Returns the code it was given, so that a caller can log and return in one statement.
template <typename... Args>
int32_t LogError(int32_t code, const char* format, Args... args) {
  g_LogObject.PrintError("# Error: %d : ", code);
  g_LogObject.PrintError(format, args...);
  return code;
}

// The control record sits behind the DMA area, aligned for its pointers.
constexpr size_t ControlOffset(uint32_t dmaSize) {
  // Rounds up to the next multiple of the alignment: with 8, a size of 1001 gives 1008 and 1000
  // stays 1000. The size is widened first so that the sum cannot wrap in 32 bits.
  return (size_t{dmaSize} + alignof(EncodeBlockControl) - 1) & ~(alignof(EncodeBlockControl) - 1);
}

}  // namespace

int32_t CEncodeBlock::Alloc(uint32_t dmaSize, uint32_t controlSize) {
  Free();
  int32_t status = 0;
  if (dmaSize <= SqvDMAInfo::kSize) status = LogError(kErrEncodeBlockShortDMA, "Short of output DMA size\n");
  const size_t total = ControlOffset(dmaSize) + controlSize;
  auto* buffer = static_cast<uint8_t*>(::operator new[](total, kBufferAlignment, std::nothrow));
  if (!buffer) return LogError(kErrEncodeBlockAlloc, "Output DMA Alloc\n");
  // Until the first read fills it, the block shows an all-zero header instead of leftover memory.
  std::memset(buffer, 0, total);
  m_pBuffer = buffer;
  m_udwDMASize = dmaSize;
  m_udwControlSize = controlSize;
  // With too small a controlSize there is no record and Control() stays null, even though the
  // allocation succeeded.
  if (controlSize >= sizeof(EncodeBlockControl)) m_pControl = new (buffer + ControlOffset(dmaSize)) EncodeBlockControl{};
  return status;
}

void CEncodeBlock::Free() {
  if (!m_pBuffer) return;
  // The record was built by placement new inside the buffer, so it must be destroyed by hand
  // before the memory goes.
  if (m_pControl) m_pControl->~EncodeBlockControl();
  ::operator delete[](m_pBuffer, kBufferAlignment);
  m_pBuffer = nullptr;
  m_pControl = nullptr;
  m_udwDMASize = 0;
  m_udwControlSize = 0;
}

int32_t CEncodeBlock::GetDMAArea(uint32_t* size, uint8_t** pointer) const {
  *size = 0;
  *pointer = nullptr;
  if (!m_pBuffer) return LogError(kErrEncodeBlockNoDMA, "Nothing DMA info\n");
  *size = m_udwDMASize;
  *pointer = m_pBuffer;
  return 0;
}

int32_t CEncodeBlock::GetControl(uint32_t* size, EncodeBlockControl** control) const {
  *size = 0;
  *control = nullptr;
  if (!m_pControl) return LogError(kErrEncodeBlockNoControl, "Nothing DMA info\n");
  *size = m_udwControlSize;
  *control = m_pControl;
  return 0;
}

// `*info` is filled in either case, but its offsets may be used only when the result is true.
bool CEncodeBlock::ReadHeader(SqvDMAInfo* info) const {
  *info = SqvDMAInfo::Read(m_pBuffer);
  return CheckSizes() == 0;
}

int32_t CEncodeBlock::CheckSizes() const {
  // A block without a buffer has no sizes to contradict, so it passes.
  if (!m_pBuffer) return 0;
  const SqvDMAInfo info = SqvDMAInfo::Read(m_pBuffer);
  if (info.FitsIn(m_udwDMASize)) return 0;
  return LogError(kErrEncodeBlockOverrun, "Encode block overrun A %u V %u P %u in %u bytes\n", info.AudioFieldSize(),
                  info.udwVideoSize, info.udwPictureCount, m_udwDMASize);
}

// Audio begins right behind the fixed header, while the video and picture offsets are worked out
// from the header's sizes.
int32_t CEncodeBlock::GetAudioArea(uint32_t* size, uint8_t** pointer, uint32_t* end) const {
  *size = 0;
  *pointer = nullptr;
  *end = 0;
  if (!m_pBuffer) return LogError(kErrEncodeBlockNoAudio, "Nothing DMA info\n");
  SqvDMAInfo info;
  if (!ReadHeader(&info)) return kErrEncodeBlockOverrun;
  *size = info.AudioDataSize();
  *pointer = m_pBuffer + SqvDMAInfo::kSize;
  *end = info.IsEndOfAudio() ? 1 : 0;
  return 0;
}

int32_t CEncodeBlock::GetVideoArea(uint32_t* size, uint8_t** pointer, uint32_t* end) const {
  *size = 0;
  *pointer = nullptr;
  *end = 0;
  if (!m_pBuffer) return LogError(kErrEncodeBlockNoVideo, "Nothing DMA info\n");
  SqvDMAInfo info;
  if (!ReadHeader(&info)) return kErrEncodeBlockOverrun;
  *size = info.udwVideoSize;
  *pointer = m_pBuffer + info.VideoOffset();
  *end = info.IsEndOfVideo() ? 1 : 0;
  return 0;
}

int32_t CEncodeBlock::GetPictureArea(uint32_t* size, uint8_t** pointer, uint32_t* end) const {
  *size = 0;
  *pointer = nullptr;
  *end = 0;
  if (!m_pBuffer) return LogError(kErrEncodeBlockNoPicture, "Nothing DMA info\n");
  SqvDMAInfo info;
  if (!ReadHeader(&info)) return kErrEncodeBlockOverrun;
  // Without pictures the pointer stays null and the size 0, but the end flag is still reported.
  if (info.udwPictureCount != 0) {
    // Both fit in 32 bits: FitsIn() bounded them by the DMA size.
    *size = static_cast<uint32_t>(info.PictureBytes());
    *pointer = m_pBuffer + info.PictureOffset();
  }
  *end = info.IsEndOfVideo() ? 1 : 0;
  return 0;
}

int32_t CEncodeBlock::GetHeader(uint8_t** pointer) const {
  *pointer = nullptr;
  if (!m_pBuffer) return LogError(kErrEncodeBlockNoHeader, "Nothing DMA info\n");
  *pointer = m_pBuffer;
  return 0;
}

// Looks at the header without checking its sizes and cannot fail.
int32_t CEncodeBlock::IsEmpty(uint32_t* empty) const {
  *empty = (m_pBuffer && SqvDMAInfo::Read(m_pBuffer).IsEmpty()) ? 1 : 0;
  return 0;
}
