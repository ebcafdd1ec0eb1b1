/*
 * Supplies the CAudioES base with the settings and packer for linear PCM, and writes samples out
 * in WAV form. For reading, CreatePacker turns the rate, channel count and bit depth into a frame
 * size and a CPCMVOBSrc, which cuts the packets. For writing, the first Write queues a header
 * through WriteWAVHeader, and the samples then follow through CAVStream::Write. The format fields
 * must be set before either path starts, because the frame size and the header are computed from
 * them.
 */
#include "stream/es/CPCMAudioES.h"

#include <cstring>
#include <memory>
#include <new>

#include "stream/areas/CAllocArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kPCMSamplesPerFrame = 80;

constexpr CAudioES::ReadForm kPCMRead = {.banner = "== CPCMAudioES::Read ================\n",
                                         .writeModeCode = kErrPCMReadInWriteMode,
                                         .writeModeText = "PCMES Read called in write mode\n",
                                         .tooSmallCode = 0,  // nothing is probed: the creator sets the format
                                         .invalidCode = kErrPCMInvalidAudio,
                                         .probeSize = 0,
                                         .checkBits = true,
                                         .only48kHz = true,
                                         .dumpAfterLastPacket = true};

constexpr CAudioES::CodecTexts kPCMTexts = {
    .className = "CPCMAudioES",
    .writeInfoInReadModeCode = kErrPCMWriteInfoInReadMode,
    .writeInfoInReadModeText = "PCMES WriteInfo called in read mode\n",
    .read = kPCMRead,
    .readForPS = kPCMRead,  // not used: there is no program-stream form
};

// Stores the low bytes of value, least significant first, whatever the host's byte order: 0x1234
// in two bytes becomes 34 12. The count may be 4 at most, as a larger one would shift past the
// 32-bit value.
void PutLE(uint8_t* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

CPCMAudioES::CPCMAudioES() : CAudioES(kPCMTexts) {}

int32_t CPCMAudioES::ReadForPS(CAudioVOB_PES*, uint32_t*, qv::stream::PSMuxPort*) { return 0; }

void CPCMAudioES::ReleaseCodecState() { m_isWAVStarted = false; }

int32_t CPCMAudioES::CreatePacker(qv::stream::PSMuxPort*, std::unique_ptr<qv::stream::AudioVOBPacker>* packer) {
  m_udwSampleOfFrame = kPCMSamplesPerFrame;
  // Bytes of one frame over all channels: 16-bit stereo gives 16 * 80 / 8 * 2 = 320.
  m_udwByteOfFrame = udwBitPerSample * kPCMSamplesPerFrame / 8 * udwNumChannel;
  int32_t status = 0;
  std::unique_ptr<CPCMVOBSrc> made(new (std::nothrow) CPCMVOBSrc(
      udwSampleRate, m_udwSampleOfFrame, udwNumChannel, udwBitPerSample, m_VOBParam, &status));
  if (!made) return LogError(kErrPCMVOBSrcAlloc, "Cannot alloc memory for VOB Src Obj.\n");
  // The constructor reports a refused format through status; the unique_ptr then frees the object
  // and the caller's packer stays untouched.
  if (status < 0) return status;
  *packer = std::move(made);
  return 0;
}

std::array<uint8_t, 44> CPCMAudioES::MakeWAVHeader(uint32_t dataSize) const {
  std::array<uint8_t, 44> h{};
  uint8_t* p = h.data();
  std::memcpy(p, "RIFF", 4);
  // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36 more
  // than the samples.
  PutLE(p + 4, dataSize + 36, 4);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  PutLE(p + 16, 16, 4);
  PutLE(p + 20, 1, 2);
  PutLE(p + 22, udwNumChannel, 2);
  PutLE(p + 24, udwSampleRate, 4);
  // Bytes per second, then bytes per sample over all channels: 48 kHz 16-bit stereo gives 192000
  // and 4.
  PutLE(p + 28, udwBitPerSample / 8 * udwSampleRate * udwNumChannel, 4);
  PutLE(p + 32, udwBitPerSample / 8 * udwNumChannel, 2);
  PutLE(p + 34, udwBitPerSample, 2);
  std::memcpy(p + 36, "data", 4);
  PutLE(p + 40, dataSize, 4);
  return h;
}

int32_t CPCMAudioES::WriteWAVHeader() {
  uint32_t size[2] = {0, 0};
  int32_t status = GetStreamSize(size);
  if (status < 0) return status;
  if (qv::stream::JoinWords(size) != 0) return 0;  // appending to samples already there
  auto* area = new (std::nothrow) CAllocArea;
  if (!area) return LogError(kErrPCMWavHeaderAlloc, "Cannot alloc wav header buffer\n");
  // The sample length is not known yet, so the data size is 0 and the RIFF size 36.
  const auto header = MakeWAVHeader(0);
  status = area->Open(static_cast<uint32_t>(header.size()));
  if (status < 0) {
    delete area;
    return LogError(kErrPCMWavHeaderAlloc, "Cannot alloc wav header buffer\n");
  }
  uint8_t* data = nullptr;
  uint32_t n = 0;
  (void)area->Index(0, &data, &n);
  std::memcpy(data, header.data(), header.size());
  // Attribute 0 asks for no byte swap, since the header's fields are already little-endian.
  status = CAVStream::Write(area, 0);
  // A failed write leaves the area with this method; after success it belongs to the stream and
  // must not be touched.
  if (status < 0) delete area;
  return status;
}

int32_t CPCMAudioES::Write(CPluralArea* area, uint16_t attribute) {
  (void)attribute;
  g_LogObject.PrintTrace("== CPCMAudioES::Write ================\n");
  if (m_isReadMode) return LogError(kErrPCMWriteInReadMode, "PCMES Write called in read mode\n");
  if (!m_isWAVStarted) {
    const int32_t status = WriteWAVHeader();
    if (status < 0) return status;
    // Set after success only, so a failed header is tried again by the next Write; if the samples
    // below fail instead, the header is not queued twice.
    m_isWAVStarted = true;
  }
  // The board's samples are big-endian and WAV's little-endian; 8-bit samples have no byte order.
  const int32_t status = CAVStream::Write(area, udwBitPerSample == 16 ? kStreamWriteSwapBytes : 0);
  if (status < 0) return status;
  DumpProperties();
  return 0;
}

void CPCMAudioES::DumpProperties() const {
  g_LogObject.PrintTrace("== CPCMAudioES Object Property ==\n");
  g_LogObject.PrintTrace("udwSampleRate = %d\n", udwSampleRate);
  g_LogObject.PrintTrace("udwNumChannel = %d\n", udwNumChannel);
  g_LogObject.PrintTrace("udwBitPerSample = %d\n", udwBitPerSample);
  g_LogObject.PrintTrace("m_isReadMode = %d\n", m_isReadMode);
  g_LogObject.PrintTrace("m_udwSampleOfFrame = %d\n", m_udwSampleOfFrame);
  g_LogObject.PrintTrace("m_udwByteOfFrame = %d\n", m_udwByteOfFrame);
}
