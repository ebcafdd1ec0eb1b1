/*
 * Multiplexes finished elementary-stream files into a VOB: one audio file and, when the format
 * asks for it, an MPEG-2 video file. Probes read rates and channel counts from the files' own
 * headers, and input creators turn them into elementary streams published in the job's status plus
 * timing values in a shared SPSParams. The video creator has to run before the audio creator,
 * because it fixes the start time that the audio takes over. The job object then lets the
 * multiplexer ask for audio or video, reads one piece from that stream and hands it over, while
 * the file-output thread does the writing. Success and failure both wait for that thread before
 * the streams and the FIFO are deleted, and navigation data is written after that.
 */
#include "manager/jobs/MultiplexThread.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "QvOutput.h"
#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/EncThreads.h"
#include "manager/jobs/FileOutputThread.h"
#include "manager/jobs/RefusedOutput.h"
#include "manager/jobs/VOBFormatThread.h"
#include "manager/jobs/VOBNavigation.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "stream/areas/CPluralArea.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/es/CPCMAudioES.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/es/SPSParams.h"
#include "stream/fifo/CStreamManFIFO.h"
#include "stream/files/CNAC3AudioFileStream.h"
#include "stream/files/CNFileStream.h"
#include "stream/files/CNMPEG1AudioFileStream.h"
#include "stream/files/CNPCMAudioFileStream.h"
#include "stream/files/CNVideoFileStream.h"
#include "stream/files/qvmanFile.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "stream/mux/CVOB_AVSystem.h"

using qv::stream::LogError;

namespace {


constexpr uint32_t kInputMode = 0x12;  // existing, read-only
// A 64-bit part size as high and low word, here the largest positive signed value, so in practice
// the input is taken as one undivided file.
constexpr uint32_t kNoSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};

// One frame after the packers' default start, as the real-time jobs start: where a stream with B pictures shows
// its first picture.
constexpr uint32_t kStartPTMNTSC = 20165;
// Both standards lead to the same first decoding time: 20165 - 3003 = 17162 for NTSC and 20762 -
// 3600 = 17162 for PAL.
constexpr uint32_t kStartPTMPAL = 20762;
constexpr uint32_t kNotGiven = 0xFFFFFFFF;
// Frame rates are held as frames per second times 10000, so 299700 is 29.97 and 250000 is 25.
constexpr uint32_t kRateNTSC = 299700;
constexpr uint32_t kRatePAL = 250000;

// Length of a frame in 90 kHz ticks, with the fraction dropped: 900000000 / 299700 gives 3003 and
// 900000000 / 250000 gives 3600. The rate must not be zero, which is why the video probe refuses
// frame rate codes other than 3 and 4.
uint32_t FramePeriod(uint32_t frameRate) { return 900000000u / frameRate; }
/// The video's first decoding time: one frame before the start time the real-time jobs use.
uint32_t FirstVideoDTS(uint32_t frameRate) {
  return (frameRate == kRateNTSC ? kStartPTMNTSC : kStartPTMPAL) - FramePeriod(frameRate);
}

/// Closes a file of the file module on every path.
class ProbeFile {
 public:
  ProbeFile() = default;
  ~ProbeFile() {
    if (m_open) (void)qvmanFClose(m_handle);
  }
  // A copy would hold the same handle, and both destructors would then close it.
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;

  // Use it on an object that is not open: the handle and the flag are overwritten without closing
  // an earlier file.
  bool Open(const char* name) {
    m_open = qvmanFOpen(&m_handle, name, kInputMode) == 0;
    return m_open;
  }
  // Clearing the flag keeps the destructor from closing the handle a second time, so probes can
  // close early once their last read is done.
  void Close() {
    if (m_open) (void)qvmanFClose(m_handle);
    m_open = false;
  }
  /// 0 with the count read, or the module's failure.
  int32_t Read(uint8_t* dst, uint32_t n, uint32_t* got) { return qvmanFRead(m_handle, dst, n, got, n); }
  // Moves forward from the current position. The offset is passed as high and low word, and with
  // the high word at 0 even a count above 0x7FFFFFFF stays a forward move.
  int32_t Skip(uint32_t n) {
    uint32_t pos[2] = {0, n};
    return qvmanFSeek(m_handle, 1, pos);
  }
  int32_t SeekTo(uint64_t at) {
    uint32_t pos[2] = {static_cast<uint32_t>(at >> 32), static_cast<uint32_t>(at)};
    return qvmanFSeek(m_handle, 0, pos);
  }

 private:
  uint32_t m_handle = 0;
  bool m_open = false;
};

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters: 44 AC 00 00 gives 0xAC44, which is 44100. The bytes are widened to unsigned first
// because shifting a promoted int left by 24 could reach its sign bit.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Callers may pass null for a value they do not want. The probes clear their results first, so
// after a failure the caller reads zeros and not leftovers.
template <typename T>
void Clear(T* out) {
  if (out) *out = 0;
}

void TraceAudioInfo(const char* banner, const uint16_t* channels, const uint32_t* rate, const uint16_t* bits,
                    const uint32_t* bitRate) {
  g_LogObject.PrintTrace(banner);
  if (channels) g_LogObject.PrintTrace("*puwNumChannel = %d\n", uint32_t{*channels});
  if (rate) g_LogObject.PrintTrace("*pudwSamplingRate = %d\n", *rate);
  if (bits) g_LogObject.PrintTrace("*puwBitPerSample = %d\n", uint32_t{*bits});
  if (bitRate) g_LogObject.PrintTrace("*pudwAudioBitRate = %d\n", *bitRate);
}

void StoreAudioInfo(uint16_t ch, uint32_t sr, uint16_t bps, uint32_t br, uint16_t* channels, uint32_t* rate,
                    uint16_t* bits, uint32_t* bitRate) {
  if (channels) *channels = ch;
  if (rate) *rate = sr;
  if (bits) *bits = bps;
  if (bitRate) *bitRate = br;
}

/// Walks the chunk headers from the current position to the chunk `id`. Returns 0 with its size, 1 when the
/// file ended first, or a seek failure.
int32_t FindChunk(ProbeFile& file, const char* id, uint8_t header[8], uint32_t* size) {
  // On a match the file stands at the first byte of the chunk's body and header holds the chunk's
  // eight header bytes. A failed read is reported as 1 too, like the end of the file, so the
  // caller turns both into its own "chunk missing" error.
  for (;;) {
    uint32_t got = 0;
    if (file.Read(header, 8, &got) != 0 || got < 8) return 1;
    *size = Le32(header + 4);
    if (std::memcmp(header, id, 4) == 0) return 0;
    if (int32_t rc = file.Skip(*size); rc != 0) return rc;
  }
}

}  // namespace

// ---- Probes --------------------------------------------------------------------------------------------------

int32_t GetAudioInfoFromPCMWAV(const char* name, uint16_t* channels, uint32_t* rate, uint16_t* bits,
                               uint32_t* bitRate) {
  Clear(channels), Clear(rate), Clear(bits), Clear(bitRate);
  // RIFF header at 0, the "fmt " chunk header at 12, its first 24 bytes at 20.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[44]());
  // 44 bytes are the 20 before the format data plus the 24 taken from it. They start as zeros, so
  // fields beyond the end of a short format chunk read as 0.
  if (!buffer) return LogError(kErrMuxProbeAllocWAV, "Cannot alloc memory for read wave buffer\n");
  uint8_t* wav = buffer.get();
  ProbeFile file;
  if (!name || !file.Open(name)) return LogError(kErrMuxProbeOpenWAV, "Cannot open \"%s\"\n", name ? name : "");
  uint32_t got = 0;
  if (file.Read(wav, 12, &got) != 0) return LogError(kErrMuxProbeReadWAV, "Cannot read wav top data\n");
  if (got < 12) return LogError(kErrMuxShortWAV, "File size is less than header(%d)\n", 12);

  uint32_t size = 0;
  // The chunks are walked before the RIFF and WAVE marks are compared, so a file of another kind
  // usually fails here with the missing-chunk code and not with kErrMuxNotRIFF.
  int32_t rc = FindChunk(file, "fmt ", wav + 12, &size);
  if (rc == 1) return LogError(kErrMuxNoFmtChunk, "Cannot read fmt-chunk\n");
  if (rc != 0) return rc;
  const uint32_t take = size < 24 ? size : 24;
  if (file.Read(wav + 20, take, &got) != 0 || got < take) return LogError(kErrMuxNoFmtChunk, "Cannot read fmt-chunk\n");
  // Passes over the rest of a long format chunk so that the next search starts on a chunk header:
  // with a size of 40, 24 bytes are read and 16 skipped.
  if (size > take && (rc = file.Skip(size - take)) != 0) return rc;

  uint8_t data[8];
  // Only the presence of the data chunk counts here; the size found is not used.
  rc = FindChunk(file, "data", data, &size);
  if (rc == 1) return LogError(kErrMuxNoDataChunk, "Cannot read data-chunk\n");
  if (rc != 0) return rc;
  file.Close();

  if (std::memcmp(wav, "RIFF", 4) != 0) return LogError(kErrMuxNotRIFF, "Not RIFF file\n");
  if (std::memcmp(wav + 8, "WAVE", 4) != 0) return LogError(kErrMuxNotWAVE, "Not WAVE file\n");
  if (Le16(wav + 20) != 1) return LogError(kErrMuxNotPCM, "Not PCM file\n");

  // Offsets count from the format data at 20: channels at +2, sampling rate at +4, bits per sample
  // at +14. The bit rate is their product, for example 48000 x 2 x 16 = 1536000 bits a second.
  const uint16_t ch = Le16(wav + 22);
  const uint32_t sr = Le32(wav + 24);
  const uint16_t bps = Le16(wav + 34);
  StoreAudioInfo(ch, sr, bps, sr * ch * bps, channels, rate, bits, bitRate);
  TraceAudioInfo("GetAudioInfoFromPCMWAV() ===========\n", channels, rate, bits, bitRate);
  return 0;
}

int32_t GetAudioInfoFromAC3(const char* name, uint16_t* channels, uint32_t* rate, uint16_t* bits,
                            uint32_t* bitRate) {
  // Nominal rates (kbit/s) of frmsizecod / 2.
  static constexpr uint16_t kRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
  // Indexed by the top three bits of the seventh header byte, the coding mode. A low-frequency
  // channel is not counted, so a 5.1 stream reports 5.
  static constexpr uint16_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
  Clear(channels), Clear(rate), Clear(bits), Clear(bitRate);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[8]());
  if (!buffer) return LogError(kErrMuxProbeAllocAC3, "Cannot alloc memory for read wave buffer\n");
  uint8_t* h = buffer.get();
  ProbeFile file;
  if (!name || !file.Open(name)) return LogError(kErrMuxProbeOpenAC3, "Cannot open \"%s\"\n", name ? name : "");

  // The sync word in either byte order, at even positions only: a swapped file swaps aligned words.
  uint64_t at = 0;
  bool swapped = false;
  // The search moves two bytes at a time until a sync word turns up, so leading data of even
  // length is passed over. A file without one is read to its end and then refused.
  for (;; at += 2) {
    uint32_t got = 0;
    if (file.Read(h, 2, &got) != 0 || got < 2) return LogError(kErrMuxInvalidAC3, "Invalid AC-3\n");
    if (h[0] == 0x0B && h[1] == 0x77) break;
    if (h[0] == 0x77 && h[1] == 0x0B) {
      swapped = true;
      break;
    }
  }
  // The scan has consumed the sync word, so the file goes back to it and the whole eight-byte
  // header is read from there.
  if (int32_t rc = file.SeekTo(at); rc != 0) return rc;
  uint32_t got = 0;
  if (file.Read(h, 8, &got) != 0) return LogError(kErrMuxProbeReadAC3, "Cannot read \"%s\"\n", name);
  if (got < 8) return LogError(kErrMuxShortAC3, "File size is less than header(%d)\n", got);
  file.Close();
  if (swapped) {
    // Brings a byte-swapped header into normal order, so that the field positions below hold for
    // both kinds of file.
    for (int i = 0; i < 8; i += 2) std::swap(h[i], h[i + 1]);
  }
  if (h[0] != 0x0B || h[1] != 0x77)
    return LogError(kErrMuxAC3RawFormat, "Invalid AC3 raw format(0x{%02X,%02X})\n", uint32_t{h[0]}, uint32_t{h[1]});

  const uint32_t fscod = h[4] >> 6;
  static constexpr uint32_t kFs[3] = {48000, 44100, 32000};
  if (fscod == 3) return LogError(kErrMuxAC3Fscod, "Illegal fscod (%d)\n", fscod);
  // The fifth byte holds the sampling rate code in its top two bits and the frame size code in the
  // other six. With 0x1C these are 0 and 28, so 48000 Hz and kRates[14], 384 kbit/s. The 19 rates
  // cover codes 0 to 37; a higher code is not refused but gives a bit rate of 0.
  const uint32_t frmsizecod = h[4] & 0x3F;
  const uint32_t br = frmsizecod <= 37 ? kRates[frmsizecod / 2] * 1000u : 0;
  StoreAudioInfo(kChannels[h[6] >> 5], kFs[fscod], 16, br, channels, rate, bits, bitRate);
  TraceAudioInfo("GetAudioInfoFromAC3() ===========\n", channels, rate, bits, bitRate);
  return 0;
}

int32_t GetAudioInfoFromM1A(const char* name, uint16_t* channels, uint32_t* rate, uint16_t* bits,
                            uint32_t* bitRate) {
  // Layer II rates (kbit/s) by bitrate_index.
  static constexpr uint16_t kRates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
  static constexpr uint32_t kFs[3] = {44100, 48000, 32000};
  Clear(channels), Clear(rate), Clear(bits), Clear(bitRate);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[4]());
  if (!buffer) return LogError(kErrMuxProbeAllocM1A, "Cannot alloc memory for read wave buffer\n");
  uint8_t* h = buffer.get();
  ProbeFile file;
  if (!name || !file.Open(name)) return LogError(kErrMuxProbeOpenM1A, "Cannot open \"%s\"\n", name ? name : "");
  uint32_t got = 0;
  if (file.Read(h, 4, &got) != 0) return LogError(kErrMuxProbeReadM1A, "Cannot read \"%s\"\n", name);
  if (got < 4) return LogError(kErrMuxShortM1A, "File size is less than header(%d)\n", got);
  file.Close();
  // The header has to stand at the very start of the file; unlike the AC-3 probe, this one does
  // not search for a sync word.
  if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) {
    return LogError(kErrMuxM1ARawFormat, "Invalid MPEG1-Audio raw format(0x{%02X,%02X})\n", uint32_t{h[0]},
                    uint32_t{h[1]});
  }
  const uint32_t fs = (h[2] >> 2) & 3;
  if (fs == 3) return LogError(kErrMuxM1AFscod, "Illegal fscod (%d)\n", fs);
  const uint16_t ch = (h[3] >> 6) == 3 ? 1 : 2;
  // The third byte carries the rate index in its top four bits and the sampling code in bits 3 and
  // 2. For 0xC4 these are 12 and 1, so 256 kbit/s at 48000 Hz. Indexes 0 and 15 are accepted and
  // report a bit rate of 0.
  StoreAudioInfo(ch, kFs[fs], 16, kRates[h[2] >> 4] * 1000u, channels, rate, bits, bitRate);
  TraceAudioInfo("GetAudioInfoFromM1A() ===========\n", channels, rate, bits, bitRate);
  return 0;
}

int32_t GetVideoInfoFromMPEG2(const char* name, const uint32_t partSize[2], uint32_t* frameRate) {
  Clear(frameRate);
  std::unique_ptr<CNFileStream> file(new (std::nothrow) CNFileStream);
  if (!file) return LogError(kErrMuxAllocVideoProbe, "Create File Stream\n");
  if (int32_t rc = file->Open(name, partSize, kInputMode, 0); rc != 0) return rc;

  // 00 00 01 B3, two bytes of sizes, then the byte whose low nibble is frame_rate_code. The state runs on
  // across blocks, so a header split between two reads is found all the same.
  uint32_t state = 0;
  // Each block read is owned by the unique_ptr inside the loop and freed before the next read,
  // also on the early returns.
  for (;;) {
    CPluralArea* area = nullptr;
    uint32_t read = 0, end = 0;
    int32_t rc = file->Read(&area, 2048, &read, &end);
    if (rc != 0) return rc;
    std::unique_ptr<CPluralArea> hold(area);
    uint32_t pieces = 0;
    if (area && (rc = area->Register(&pieces)) != 0) return rc;
    for (uint32_t i = 0; i < pieces; ++i) {
      uint8_t* data = nullptr;
      uint32_t size = 0;
      if ((rc = area->Index(i, &data, &size)) != 0) return rc;
      for (uint32_t k = 0; k < size; ++k) {
        const uint8_t b = data[k];
        switch (state) {
          case 0: state = b == 0x00 ? 1 : 0; break;
          case 1: state = b == 0x00 ? 2 : 0; break;
          // A further zero keeps state 2, since the last two bytes are still zeros: 00 00 00 01 B3
          // is recognised like 00 00 01 B3.
          case 2: state = b == 0x01 ? 3 : (b == 0x00 ? 2 : 0); break;
          case 3: state = b == 0xB3 ? 4 : (b == 0x00 ? 1 : 0); break;
          // States 4 to 6 pass over the three bytes after B3, and the fourth is decoded in state
          // 7. For 00 00 01 B3 2D 01 E0 34 that byte is 34, its low nibble is 4, and the rate is
          // 299700.
          case 4: case 5: case 6: ++state; break;
          default: {
            const uint32_t code = b & 0x0F;
            (void)file->Close();
            // Only 25 and 29.97 frames a second can be timed in a VOB; anything else is refused here, before
            // a zero rate could reach the multiplexer's arithmetic.
            if (code != 3 && code != 4)
              return LogError(kErrMuxUnsupportedFrameRate, "Unsupported frame_rate_code (%d)\n", code);
            if (frameRate) *frameRate = code == 3 ? kRatePAL : kRateNTSC;
            return 0;
          }
        }
      }
    }
    // Tested after the block has been scanned, because the read that reports the end may still
    // have delivered data. A read of nothing stops the loop as well, so it cannot spin without
    // progress.
    if (end || read == 0) break;
  }
  (void)file->Close();
  return LogError(kErrMuxNoSequenceHeader, "Can not find Sequence Header\n");
}

// ---- Input creators ------------------------------------------------------------------------------------------

namespace {

/// The job's input file name, refused when missing or longer than a file name may be.
int32_t InputName(CEncParam* param, bool video, char (&name)[kFileStreamMaxName + 2]) {
  // The buffer has room for one character more than the limit plus the terminator, so a name that
  // is too long can still be told from one that just fits.
  const int32_t rc = video ? param->GetInputVideoFile(name, sizeof name) : param->GetInputAudioFile(name, sizeof name);
  if (rc != 0) return rc;
  const char* what = video ? "video" : "audio";
  if (name[0] == '\0') return LogError(kErrMuxInputNameMissing, "No input %s file\n", what);
  if (std::strlen(name) > kFileStreamMaxName)
    return LogError(kErrMuxInputNameTooLong, "Input %s file name too long\n", what);
  return 0;
}

using AudioProbe = int32_t (*)(const char*, uint16_t*, uint32_t*, uint16_t*, uint32_t*);

/// What distinguishes the three audio creators.
struct AudioInputKind {
  const char* fileName;   // class names for the allocation messages
  const char* esName;
  int32_t fileAllocCode;
  int32_t esAllocCode;
  uint32_t attribute;     // file stream attribute: 1 swaps 16-bit words (WAV samples become big-endian)
  AudioProbe probe;
  bool probeBits;         // iSamplingBit from the probe (LPCM) or 16
  // The numerators are samples per frame times 90000. AC-3 has 1536 samples, so 138240000 / 48000
  // = 2880 ticks; MPEG-1 audio has 1152, so 103680000 / 48000 = 2160.
  uint32_t frameTicks;    // 90 kHz ticks x rate of one audio frame; 0: a fixed 150 ticks (LPCM)
  uint32_t audioBound;
};

// Builds the file stream, the elementary stream on top of it and the audio part of *ps.
// ps->udwStartPTM must already be final, as it is copied into the stream here. Until the last two
// steps both objects belong to local pointers, so a failure on the way publishes nothing; the
// elementary stream is declared second and therefore goes before the file it was opened on.
template <typename File, typename ES>
int32_t CreateFileAudioInput(const AudioInputKind& kind, CEncParam* param, CEncStatus* status, SPSParams* ps,
                             CStream** out, void (*extra)(const SqvVOBParam&, ES*)) {
  char name[kFileStreamMaxName + 2];
  int32_t rc = InputName(param, false, name);
  if (rc != 0) return rc;
  std::unique_ptr<File> file(new (std::nothrow) File);
  if (!file) return LogError(kind.fileAllocCode, "Alloc %s(%d)\n", kind.fileName, qv::sys::GetLastError());
  if ((rc = file->Open(name, kNoSplit, kInputMode, kind.attribute)) != 0) return rc;
  std::unique_ptr<ES> es(new (std::nothrow) ES);
  if (!es) return LogError(kind.esAllocCode, "Alloc %s(%d)\n", kind.esName, qv::sys::GetLastError());
  if ((rc = es->Open(file.get(), nullptr)) != 0) return rc;

  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0, bitRate = 0;
  // The probe opens the file a second time under its name, so the read position of the stream
  // opened above does not move.
  if ((rc = kind.probe(name, &channels, &rate, &bits, &bitRate)) != 0) return rc;
  es->udwSampleRate = rate;
  es->udwNumChannel = channels;
  es->udwBitPerSample = bits;
  ps->dbSamplingRate = rate;
  ps->iNumChannel = channels;
  ps->iSamplingBit = kind.probeBits ? bits : 16;
  ps->udwAudioBitRate = bitRate;
  // The zero test keeps a missing sampling rate from becoming a division by zero.
  ps->udwPlayTimeOf1AudioFrame = kind.frameTicks == 0 ? 150 : (rate ? kind.frameTicks / rate : 0);
  ps->udwAudioBound = kind.audioBound;

  SqvVOBParam vob{};
  if ((rc = param->GetVOBParam(&vob)) != 0) return rc;
  es->m_VOBParam.udwInitialPTS = ps->udwStartPTM;
  if (extra) extra(vob, es.get());

  // From here the elementary stream belongs to the status slot and the file stream to the caller.
  // Nothing after this can fail, so the two are handed over together.
  status->Streams().pInAudio.store(es.release());
  *out = file.release();
  return 0;
}

void CopyPCMUserParam(const SqvVOBParam& vob, CPCMAudioES* es) {
  // Without user parameters the stream keeps the values it was created with.
  if (!vob.isUserParam) return;
  es->m_VOBParam.fudwEmphasis = vob.isPCMEmphasis;
  es->m_VOBParam.fudwMute = vob.isPCMMute;
  es->m_VOBParam.fudwDynamicRangeCtrl = vob.isDRangeCtrl;
  es->m_VOBParam.udwDynamicRangeCtrlX = static_cast<uint32_t>(vob.wDRangeCtrlX);
  es->m_VOBParam.udwDynamicRangeCtrlY = static_cast<uint32_t>(vob.wDRangeCtrlY);
}

constexpr AudioInputKind kPCMInput = {"CNPCMAudioFileStream", "CPCMAudioES", kErrMuxAllocPCMFile, kErrMuxAllocPCMES,
                                      1, GetAudioInfoFromPCMWAV, true, 0, 0};
constexpr AudioInputKind kAC3Input = {"CNAC3AudioFileStream", "CAC3AudioES", kErrMuxAllocAC3File, kErrMuxAllocAC3ES,
                                      0, GetAudioInfoFromAC3, false, 138'240'000, 0};
constexpr AudioInputKind kM1AInput = {"CNMPEG1AudioFileStream", "CMPEG1AudioES", kErrMuxAllocM1AFile,
                                      kErrMuxAllocM1AES, 0, GetAudioInfoFromM1A, false, 103'680'000, 1};

}  // namespace

// Besides the stream, this sets the time line of the whole job in *ps: frame rate, VOB and cell
// numbers and the start time that the audio creator uses later. As with the audio, both objects
// stay local until no step can fail any more.
int32_t CreateFileInputMPEG2_VIDEO(CEncParam* param, CEncStatus* status, SPSParams* ps, CStream** out) {
  char name[kFileStreamMaxName + 2];
  int32_t rc = InputName(param, true, name);
  if (rc != 0) return rc;
  std::unique_ptr<CNVideoFileStream> file(new (std::nothrow) CNVideoFileStream);
  if (!file) return LogError(kErrMuxAllocVideoFile, "Alloc CNVideoFileStream(%d)\n", qv::sys::GetLastError());
  if ((rc = file->Open(name, kNoSplit, kInputMode, 0)) != 0) return rc;
  std::unique_ptr<CMPEG2VideoES> es(new (std::nothrow) CMPEG2VideoES);
  if (!es) return LogError(kErrMuxAllocVideoES, "Alloc CMPEG2VideoES(%d)\n", qv::sys::GetLastError());
  if ((rc = es->Open(file.get(), nullptr)) != 0) return rc;

  uint32_t frameRate = 0;
  if ((rc = GetVideoInfoFromMPEG2(name, kNoSplit, &frameRate)) != 0) return rc;
  (void)es->SetFrameRate(frameRate);
  SqvVOBParam vob{};
  if ((rc = param->GetVOBParam(&vob)) != 0) return rc;
  // The first picture decodes one frame before the packers' usual start; the first picture shown, and with it
  // the audio, starts when the display order of the first GOP puts it.
  uint32_t delay = 0;
  // The delay counts frames between the first decoding and the first display. An NTSC stream with
  // a delay of 1 starts at 17162 + 3003 = 20165, one with a delay of 2 at 23168.
  if ((rc = file->FirstPresentationDelay(&delay)) != 0) return rc;
  const uint32_t decodeBase = frameRate == kRateNTSC ? kStartPTMNTSC : kStartPTMPAL;
  ps->dbFrameRate = frameRate;
  ps->udwVideoBitRate = 0;
  ps->udwVOBID = vob.isUserParam ? vob.udwVOBID : kNotGiven;
  ps->udwCELLID = vob.isUserParam ? vob.udwCELLID : kNotGiven;
  ps->udwStartPTM = FirstVideoDTS(frameRate) + delay * FramePeriod(frameRate);

  // The current parameters are fetched first and written back as a whole, so fields not changed
  // here keep their values.
  SVideoVOBParam pes{};
  (void)es->GetVOBParam(&pes);
  pes.udwInitialPTS = decodeBase;
  // The sequence end code stays in the VOB.
  pes.isDeleteSequenceEnd = 0;
  const uint32_t deleteSequenceEnd = pes.isDeleteSequenceEnd;
  g_LogObject.PrintTrace("MPEG2 Delete Sequence End [%d] \n", deleteSequenceEnd);
  (void)es->SetVOBParam(&pes);

  status->Streams().pInVideo.store(es.release());
  *out = file.release();
  return 0;
}

int32_t CreateFileInputPCMWAV(CEncParam* param, CEncStatus* status, SPSParams* ps, CStream** out) {
  return CreateFileAudioInput<CNPCMAudioFileStream, CPCMAudioES>(kPCMInput, param, status, ps, out,
                                                                  CopyPCMUserParam);
}

int32_t CreateFileInputAC3(CEncParam* param, CEncStatus* status, SPSParams* ps, CStream** out) {
  return CreateFileAudioInput<CNAC3AudioFileStream, CAC3AudioES>(kAC3Input, param, status, ps, out, nullptr);
}

int32_t CreateFileInputMPEG1_AUDIO(CEncParam* param, CEncStatus* status, SPSParams* ps, CStream** out) {
  return CreateFileAudioInput<CNMPEG1AudioFileStream, CMPEG1AudioES>(kM1AInput, param, status, ps, out, nullptr);
}

// ---- The thread ----------------------------------------------------------------------------------------------

namespace {

// The slot is emptied before the object is deleted, so a later load finds null. A second call
// deletes null, which does nothing; the failure path relies on this when End has already taken the
// chain down.
template <typename T>
void DeletePublished(std::atomic<T*>& slot) {
  delete slot.exchange(nullptr);
}

constexpr uint16_t kOutTypeCallback = 1;
constexpr uint32_t kPacksPerRequest = 128;  // 256 KiB a request: the file writes it without staging

// One run of the job. The object itself owns the input streams, the output stream and the VOBU
// table, while the elementary streams, the multiplexer and the output-request FIFO are owned
// through the status slots and deleted in DeleteChain. The encoder object must not be null, since
// the constructor reads its parameters and status at once.
class FileMultiplex {
 public:
  explicit FileMultiplex(CEncObject* object)
      : m_object(object), m_param(object->Param()), m_status(object->Status()) {}
  ~FileMultiplex() {
    delete m_inAudio;
    delete m_inVideo;
  }
  FileMultiplex(const FileMultiplex&) = delete;
  FileMultiplex& operator=(const FileMultiplex&) = delete;

  // A negative result of a step leads to ErrorEnd, which does the whole clean-up, so the steps
  // themselves can simply return their code.
  int32_t Run() {
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_INIT);
    int32_t rc = Init();
    if (rc < 0) return ErrorEnd(rc);
    rc = Loop();
    if (rc < 0) return ErrorEnd(rc);
    // The end state has to be set before the wait: the file-output thread stops once it sees this
    // state and finds its FIFO empty. Waiting first would leave the two threads waiting for each
    // other.
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
    rc = FinishFileOutput(m_object);
    if (rc < 0) return ErrorEnd(rc);
    rc = End();
    if (rc < 0) return ErrorEnd(rc);
    return rc;
  }

 private:
  int32_t Init() {
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_STANDBY);
    uint16_t format = 0;
    int32_t rc = m_param->GetOutFormat(&format);
    if (rc != 0) return rc;
    if (!(format & (kQvOutVOB | kQvOutESBits))) return LogError(kErrMuxIllegalOutFormat, "Illegal OutFormat\n");

    SPSParams ps{};
    ps.udwVOBID = ps.udwCELLID = kNotGiven;
    // Without a video input the VOBUs still run in frames: an audio-only job keeps the NTSC time line and
    // starts its audio where an NTSC video would have started.
    ps.dbFrameRate = kRateNTSC;
    ps.udwStartPTM = kStartPTMNTSC;
    // The video comes first because its creator replaces the default frame rate and start time,
    // and the audio creator copies that start time.
    if (format & kQvOutVideoES) {
      if ((rc = CreateFileInputMPEG2_VIDEO(m_param, m_status, &ps, &m_inVideo)) != 0) return rc;
    }
    // There is always one audio input; a format without an audio bit takes MPEG-1 audio.
    uint16_t audio = kQvOutMPEG1Audio;
    // When several audio bits are set, LPCM goes before AC-3 and AC-3 before MPEG-1 audio.
    if (format & kQvOutLPCM) {
      audio = kQvOutLPCM;
      rc = CreateFileInputPCMWAV(m_param, m_status, &ps, &m_inAudio);
    } else if (format & kQvOutAC3) {
      audio = kQvOutAC3;
      rc = CreateFileInputAC3(m_param, m_status, &ps, &m_inAudio);
    } else {
      rc = CreateFileInputMPEG1_AUDIO(m_param, m_status, &ps, &m_inAudio);
    }
    if (rc != 0) return rc;
    // Drops the elementary-stream bits and puts back the video bit, if it was set, and the one
    // audio kind chosen above, so the multiplexer is told about the streams that really exist.
    ps.fuwOutFormat = static_cast<uint16_t>((format & ~kQvOutESBits) | (format & kQvOutVideoES) | audio);

    if ((rc = m_param->GetOutType(&m_outType)) != 0) return rc;
    auto* fifo = new (std::nothrow) CStreamManFIFO;
    if (!fifo || !fifo->IsValid()) {
      delete fifo;
      return LogError(kErrFileOutputNoFIFO, "Alloc StreamManFIFO(%d)\n", qv::sys::GetLastError());
    }
    // Stored before the file-output thread is started, because that thread takes the FIFO from the
    // status and fails without it. Once stored, DeleteChain deletes it on every later path.
    m_status->Fifo().pStreamManFIFO.store(fifo);
    CVOBUList* table = nullptr;
    CStream* output = nullptr;
    // This also sets m_request, the stream the multiplexer wants first, which is where Loop
    // begins.
    rc = CreateOutputVOB(m_object, m_param, m_status, fifo, m_outType, &table, &ps, &m_request, &output);
    if (rc != 0) return rc;
    m_table.reset(table);
    m_output.reset(output);
    CVOB_AVSystem* mux = m_status->Streams().pOutVOB.load();
    // A file takes the packs in batches; a callback is passed them one piece at a time, as they are made.
    if (m_outType != kOutTypeCallback) mux->SetPacksPerRequest(kPacksPerRequest);
    if (format & kQvOutVideoES) mux->SetFirstVideoDTS(FirstVideoDTS(ps.dbFrameRate));

    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_STANDBY);
    // Started once the FIFO, the output stream and the multiplexer exist, so the thread has what
    // it needs from its first request on.
    rc = StartThread(FILEOUTPUT_TH_SLOT, m_object, FileOutputThread);
    if (rc < 0) {
      (void)LogError(rc, "Start FileOutput thread status IDLE\n");
      m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
      return rc;
    }
    // dwErrorCode reads 1 while the multiplex runs.
    (void)SetErrorCode(m_status, 1, qv::manager::kErrorModuleHost, 0);
    const auto init = m_status->GetInitFinishEvent(STREAM_TH_SLOT);
    if (!init) return LogError(kErrMuxStandbyEventNull, "MUX thread Standby event is NULL\n");
    // Signalled last, when the multiplexer is ready and the file-output thread has been started. A
    // failure above returns without setting the event here.
    init->Set();
    return 0;
  }

  int32_t Loop() {
    CAudioES* audio = m_status->Streams().pInAudio.load();
    CVideoES* video = m_status->Streams().pInVideo.load();
    CVOB_AVSystem* mux = m_status->Streams().pOutVOB.load();
    CAudioVOB_PES audioPES;
    CVideoVOB_PES videoPES;
    // The multiplexer decides the order: its Write stores in m_request which stream it needs next,
    // until it asks for the end. The running code 1 does not stop the loop, since only negative
    // codes count as another thread's failure.
    while (m_request != kVOBRequestEnd) {
      // The file-output thread stops at its first failure; feeding it further would only fill its FIFO.
      if (const int32_t other = m_status->ErrorCode(); other < 0) {
        g_LogObject.PrintWarning("! Warning : ");
        g_LogObject.PrintWarning("MUX Stream Th. end by Other Th error\n");
        return other;
      }
      uint32_t isEnd = 0;
      int32_t rc = 0;
      if (m_request == kVOBRequestAudio && audio) {
        if ((rc = audio->Read(&audioPES, &isEnd)) < 0) return rc;
        // An empty piece before the end is not passed on; m_request is unchanged, so the same
        // stream is read again. An empty piece with the end flag does go to the multiplexer, which
        // has to learn that the stream is over.
        if (audioPES.IsEmpty() && !isEnd) continue;
        rc = mux->Write(&audioPES, static_cast<int32_t>(isEnd), &m_request);
      } else if (m_request == kVOBRequestVideo && video) {
        if ((rc = video->Read(&videoPES, &isEnd)) < 0) return rc;
        if (videoPES.IsEmpty() && !isEnd) continue;
        rc = mux->Write(&videoPES, static_cast<int32_t>(isEnd), &m_request);
      } else {
        // Also reached when the multiplexer asks for video in a job that has no video stream.
        return LogError(kErrMuxUnknownRequest, "Unknown VOB request\n");
      }
      if (rc < 0) return rc;
      if ((rc = ReportProgress(mux)) < 0) return rc;
    }
    return 0;
  }

  int32_t ReportProgress(const CVOB_AVSystem* mux) {
    uint32_t frames = 0, samples = 0, bytes[2] = {};
    uint16_t word = 0;
    const int32_t rc = mux->GetStatus(&frames, &samples, bytes, &word);
    if (rc < 0) return rc;
    // The counts are running totals and replace the previous ones, the byte count being split into
    // high and low word. Warning bits are added instead, so one raised earlier stays set.
    m_status->SetStatusWord(offsetof(SqvStatus, udwNumVideoFrame), frames);
    m_status->SetStatusWord(offsetof(SqvStatus, udwNumAudioSample), samples);
    m_status->SetStatusWord(offsetof(SqvStatus, udwByteOfDataHigh), bytes[0]);
    m_status->SetStatusWord(offsetof(SqvStatus, udwByteOfData), bytes[1]);
    if (word) m_status->OrStatusHalf(offsetof(SqvStatus, fuwMultiplexWarning), word);
    return 0;
  }

  /// Deletes the elementary streams and the multiplexer (whose Close completes the VOBU table), then the streams
  /// under them and the output-request FIFO.
  void DeleteChain() {
    SAVStreamPtr& streams = m_status->Streams();
    DeletePublished(streams.pInAudio);
    DeletePublished(streams.pInVideo);
    DeletePublished(streams.pOutVOB);
    delete m_inAudio;
    m_inAudio = nullptr;
    delete m_inVideo;
    m_inVideo = nullptr;
    m_output.reset();
    DeletePublished(m_status->Fifo().pStreamManFIFO);
  }

  // Navigation data is written for a VOB of output type 2 whose table was created. If Init failed
  // before CreateOutputVOB succeeded there is no table and the answer is false.
  bool WantsNavigation() {
    uint16_t format = 0, type = 0;
    if (m_param->GetOutFormat(&format) != 0 || m_param->GetOutType(&type) != 0) return false;
    return (format & kQvOutVOB) && type == 2 && m_table;
  }

  int32_t End() {
    // Takes the final counts while the multiplexer still exists; the next step deletes it.
    if (CVOB_AVSystem* mux = m_status->Streams().pOutVOB.load()) (void)ReportProgress(mux);
    DeleteChain();
    if (WantsNavigation()) {
      // Set before the attempt, so that when it fails ErrorEnd does not try the same write again.
      m_navigationTried = true;
      const int32_t rc = VOBNavigationWrite(m_param, m_table.get());
      if (rc < 0) return LogError(rc, "VOBNavigationWrite\n");
    }
    m_table.reset();
    (void)SetErrorCode(m_status, 0, qv::manager::kErrorModuleHost, 0);
    return 0;
  }

  // The order matters. The packs still held are flushed before the error state is set, because the
  // file-output thread stops when it sees that state with an empty FIFO. The wait then comes
  // before DeleteChain, since that thread uses the FIFO and the output stream. The method also
  // copes with a job that failed early in Init, where slots may be empty, and with a second pass
  // after End.
  int32_t ErrorEnd(int32_t code) {
    (void)SetErrorCode(m_status, code, qv::manager::kErrorModuleHost, code);
    // What the multiplexer has gathered is written as it would have been pack by pack.
    if (CVOB_AVSystem* mux = m_status->Streams().pOutVOB.load()) (void)mux->FlushPacks();
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
    WakeFileOutputThread(m_status);
    (void)WaitThreadEnd(FILEOUTPUT_TH_SLOT, m_object);
    DeleteChain();
    // Decided after the wait, when no further write can change the answer. The output is then
    // either removed or, if navigation applies and was not tried yet, completed as far as it got.
    if (qv::manager::NothingWasWritten(m_status)) {
      // Refused before any picture or audio reached the VOB: nothing of it is a result.
      (void)qv::manager::RemoveOutputFiles(m_param);
    } else if (!m_navigationTried && WantsNavigation()) {
      // What was written keeps valid navigation packs, and the status says that the file stays.
      (void)VOBNavigationWrite(m_param, m_table.get());
      m_status->OrStatusHalf(offsetof(SqvStatus, fuwMultiplexWarning), kQvMuxWarningOutputKept);
    }
    m_table.reset();
    return code;
  }

  CEncObject* m_object;
  CEncParam* m_param;
  CEncStatus* m_status;
  uint16_t m_outType = 0;
  // The stream the multiplexer wants next: set by CreateOutputVOB, updated by each Write in Loop.
  uint16_t m_request = kVOBRequestNone;
  CStream* m_inAudio = nullptr;
  CStream* m_inVideo = nullptr;
  // Kept apart from the multiplexer because it is needed after it: closing the multiplexer
  // completes the table, and VOBNavigationWrite reads it then.
  std::unique_ptr<CVOBUList> m_table;
  std::unique_ptr<CStream> m_output;
  bool m_navigationTried = false;
};

}  // namespace

// Runs the job on the calling thread and returns its first failing step's code, or 0. The job
// object lives on the stack, so nothing it owns outlasts the call.
int32_t MultiplexThread(CEncObject* object) {
  if (!object) return LogError(kErrMuxIllegalArgument, "Multiplex thread illegal argument\n");
  FileMultiplex job(object);
  return job.Run();
}

namespace qv::manager {

// Makes MultiplexThread the procedure for the multiplex kind of stream job; it has to run before
// such a job looks the procedure up.
void RegisterMultiplexThread() { SetStreamProcedure(StreamProcedure::kMultiplex, MultiplexThread); }

}  // namespace qv::manager
