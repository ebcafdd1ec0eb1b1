#pragma once
// The file multiplex: a job without a board that reads an MPEG-2 video elementary-stream file and one audio file
// (WAV with linear PCM, AC-3 or MPEG-1 audio) and writes them as a DVD VOB file, navigation packs included. The
// probes read just enough of each input to fill the multiplexer's parameter record.

#include <cstdint>

class CEncObject;
class CEncParam;
class CEncStatus;
class CStream;
struct SPSParams;

enum MultiplexThreadStatus : int32_t {
  kErrMuxProbeOpenAC3 = -11200,          // "Cannot open \"%s\""
  kErrMuxProbeOpenWAV = -11201,
  kErrMuxProbeOpenM1A = -11402,
  kErrMuxProbeReadAC3 = -12200,          // "Cannot read \"%s\""
  kErrMuxProbeReadWAV = -12201,          // "Cannot read wav top data"
  kErrMuxProbeReadM1A = -12400,
  kErrMuxProbeAllocWAV = -21217,         // "Cannot alloc memory for read wave buffer"
  kErrMuxProbeAllocAC3 = -21218,
  kErrMuxProbeAllocM1A = -21417,
  kErrMuxAllocPCMFile = -21219,
  kErrMuxAllocAC3File = -21220,
  kErrMuxAllocVideoProbe = -21221,       // "Create File Stream"
  kErrMuxAllocVideoFile = -21222,
  kErrMuxAllocPCMES = -21254,
  kErrMuxAllocVideoES = -21255,
  kErrMuxAllocAC3ES = -21256,
  kErrMuxAllocM1AFile = -21420,
  kErrMuxAllocM1AES = -21421,
  kErrMuxInputNameMissing = -31250,      // the condition names no input file
  kErrMuxInputNameTooLong = -31251,      // the name does not fit a file name
  kErrMuxIllegalArgument = -31254,       // "Multiplex thread illegal argument"
  kErrMuxIllegalOutFormat = -31255,      // "Illegal OutFormat"
  kErrMuxStandbyEventNull = -31256,      // "MUX thread Standby event is NULL"
  kErrMuxStandbyEventSet = -31257,       // "Set MUX thread Standby event (%d)"; our events always set
  kErrMuxUnknownRequest = -31258,        // "Unknown VOB request"
  kErrMuxNoDataChunk = -31259,           // the WAV file ends before its "data" chunk
  kErrMuxInvalidAC3 = -31260,            // no sync word
  kErrMuxShortAC3 = -31261,              // "File size is less than header(%d)"
  kErrMuxNoFmtChunk = -31262,            // "Cannot read fmt-chunk"
  kErrMuxShortWAV = -31263,
  kErrMuxNotRIFF = -31264,
  kErrMuxNotWAVE = -31265,
  kErrMuxNotPCM = -31266,
  kErrMuxAC3RawFormat = -31267,          // "Invalid AC3 raw format(0x{%02X,%02X})"
  kErrMuxUnsupportedFrameRate = -31268,  // the VOB multiplexer carries 25 and 29.97 frames a second only
  kErrMuxAC3Fscod = -31269,              // "Illegal fscod (%d)"
  kErrMuxNoSequenceHeader = -31270,      // "Can not find Sequence Header"
  kErrMuxShortM1A = -31863,
  kErrMuxM1ARawFormat = -31864,          // "Invalid MPEG1-Audio raw format(0x{%02X,%02X})"
  kErrMuxM1AFscod = -31866,
};

/// Stream procedure of a file-multiplex job (STREAM_TH_SLOT). Builds the inputs and the VOB output, starts the
/// file-output thread, feeds the multiplexer until both inputs have ended and rewrites the navigation packs.
/// The job's dwErrorCode reads 1 while it runs, 0 when done, or the first failure. Returns the thread's status.
int32_t MultiplexThread(CEncObject* object);

/// The input creators: open the job's input file, probe it, fill their fields of `ps` and publish the read-mode
/// elementary stream in pInVideo or pInAudio; the file stream goes to *out and belongs to the caller. On failure
/// nothing is published and nothing is kept. The audio creators take udwStartPTM from `ps` as their start PTS.
[[nodiscard]] int32_t CreateFileInputMPEG2_VIDEO(CEncParam* param, CEncStatus* status, SPSParams* ps, CStream** out);
[[nodiscard]] int32_t CreateFileInputPCMWAV(CEncParam* param, CEncStatus* status, SPSParams* ps, CStream** out);
[[nodiscard]] int32_t CreateFileInputAC3(CEncParam* param, CEncStatus* status, SPSParams* ps, CStream** out);
[[nodiscard]] int32_t CreateFileInputMPEG1_AUDIO(CEncParam* param, CEncStatus* status, SPSParams* ps,
                                                 CStream** out);

/// The probes. Every output may be null; each given one is 0 until the probe succeeds. The file is closed on
/// every path; each failure is logged with its code.
///
/// WAV: the "fmt " chunk (other chunks before it are skipped) of a RIFF WAVE file with linear PCM, which must be
/// followed by a "data" chunk. Bit rate = rate x channels x bits.
[[nodiscard]] int32_t GetAudioInfoFromPCMWAV(const char* name, uint16_t* channels, uint32_t* rate, uint16_t* bits,
                                             uint32_t* bitRate);
/// AC-3: the first syncframe's header, in a plain or a byte-swapped file. Bits are 16; channels count the
/// full-bandwidth ones.
[[nodiscard]] int32_t GetAudioInfoFromAC3(const char* name, uint16_t* channels, uint32_t* rate, uint16_t* bits,
                                          uint32_t* bitRate);
/// MPEG-1 audio: the frame header at the very start of the file, bit rate as Layer II. Bits are 16.
[[nodiscard]] int32_t GetAudioInfoFromM1A(const char* name, uint16_t* channels, uint32_t* rate, uint16_t* bits,
                                          uint32_t* bitRate);
/// The first sequence header's frame rate, in frames per 10,000 s: 250000 or 299700. Any other frame rate is
/// refused with kErrMuxUnsupportedFrameRate (*frameRate stays 0), since the VOB multiplexer times only those two.
[[nodiscard]] int32_t GetVideoInfoFromMPEG2(const char* name, const uint32_t partSize[2], uint32_t* frameRate);

namespace qv::manager {

/// Registers MultiplexThread as the file-multiplex stream procedure (RegisterStreamProcedures does it
/// at start-up; call again after a test withdrew it).
void RegisterMultiplexThread();

}  // namespace qv::manager
