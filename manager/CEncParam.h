#pragma once
// A job's parameters and the records they are made of: the condition record the application gave, in a private
// copy, and the FIFO sizes the manager chose for it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvMpgRecords.h"

#pragma pack(push, 2)
/// Encode-FIFO sizes of a real-time or off-line job.
struct SDMA_FIFO {
  uint16_t uwInitNumOfBlock;
  uint16_t uwMaxNumOfBlock;
  uint32_t udwSizeOfBlock;
};

/// Raw-input FIFO sizes of an off-line job.
struct SRAW_FIFO {
  uint16_t uwNumOfAudioBlock;
  uint16_t uwNumOfVideoBlock;
};
#pragma pack(pop)

static_assert(sizeof(SDMA_FIFO) == 8);
static_assert(offsetof(SDMA_FIFO, uwMaxNumOfBlock) == 2);
static_assert(offsetof(SDMA_FIFO, udwSizeOfBlock) == 4);
static_assert(sizeof(SRAW_FIFO) == 4);
static_assert(offsetof(SRAW_FIFO, uwNumOfVideoBlock) == 2);

struct SEncParamRealtime {
  SqvEncConditionRT cond;
  SDMA_FIFO dmaFifo;
  SqvREncMethod rencMethod;  // the start method in force; zero until SetREncMethod
};

struct SEncParamOffline {
  SqvEncConditionOFF cond;
  SDMA_FIFO dmaFifo;
  SRAW_FIFO rawFifo;
};

struct SEncParamMux {
  SqvEncConditionMUX cond;
  uint16_t fuwOutFormat;  // the condition's fuwOption
};

/// Stream flags of a transport-stream job (the multiplexer program's).
constexpr uint16_t kTSFlagAC3 = 0x0001;
constexpr uint16_t kTSFlagMPEG1 = 0x0002;
constexpr uint16_t kTSFlagTransport = 0x0010;
/// What the multiplexer program always sets.
constexpr uint16_t kTSJobStreamFlags = 0x0013;

/// Output-format bits derived from the stream flags.
constexpr uint16_t kTSOutFormatTransport = 0x4000;
constexpr uint16_t kTSOutFormatVideo = 0x0001;
constexpr uint16_t kTSOutFormatAC3 = 0x00A0;
constexpr uint16_t kTSOutFormatMPEG1 = 0x0040;

/// The job condition of the multiplexer program's transport-stream jobs, from which the job's encoder object is
/// made. The paths belong to the caller until the parameters have copied them. Only crosses calls inside the
/// process.
struct STSCondition {
  const char* szInputVideoFileName;
  const char* szInputAudio1FileName;
  const char* szInputAudio2FileName;
  const char* szOutputFileName;
  SqvVOBParam vobParam;  // not filled by the program
  uint32_t udwReserved1;
  uint32_t udwTimingOfInsertPSI;
  uint32_t udwSystemRate;
  uint32_t uwVideoPID;   // the record's 16-bit PIDs, zero-extended
  uint32_t uwAudio1PID;
  uint32_t uwAudio2PID;
  uint32_t udwReserved2;
  uint32_t uwMapPID;
  uint32_t udwReserved3[9];
  uint16_t fuwStreamFlags;
};

/// The seventeen parameter words, from the word after the VOB block to the last reserved word.
constexpr size_t kTSParamWords = 17;
static_assert(offsetof(STSCondition, fuwStreamFlags) - offsetof(STSCondition, udwReserved1) == kTSParamWords * 4);

/// The fourth content, a transport-stream job's: the condition with its paths pointing at the copies.
struct SEncParamTS {
  STSCondition cond;
  uint16_t fuwOutFormat;  // derived from the stream flags
  std::string paths[4];
};

namespace qv::manager {

enum EncObjectStatus : int32_t {
  kErrAllocOFFEncContent = -21112,   // "Cannot alloc mempry for content of CEncParam"
  kErrAllocRTEncContent = -21113,
  kErrAllocMUXEncContent = -21114,
  kErrAllocRTEncParam = -21122,      // "Cannot alloc memory for CEncParam"
  kErrAllocOFFEncParam = -21123,
  kErrAllocMUXEncParam = -21124,
  kErrAllocEncStatus = -21125,       // "Cannot alloc mempory for EncStatus"

  // accessors asked for what the job's method does not have: "Invalid access to CEncParam"
  kErrEncParamVideoInfo = -31187,
  kErrEncParamAudioInfo = -31188,
  kErrEncParamInputVideoFile = -31189,
  kErrEncParamMUXParam = -31190,
  kErrEncParamRawFIFO = -31191,
  kErrEncParamInputAudioFile = -31194,
  kErrEncParamOutputFile = -31195,
  kErrEncParamVOBParam = -31196,
  kErrEncParamOption = -31197,
  kErrEncParamOutFormat = -31198,
  kErrEncParamOutType = -31199,
  kErrEncParamOutPointer = -31500,
  kErrEncParamEncParam = -31501,
  kErrEncParamSetREncMethod = -31502,
  kErrEncParamGetREncMethod = -31505,
  kErrEncParamSetRealtimeParam = -31507,
};

}  // namespace qv::manager

/// A job's parameters: a private copy of its condition record and FIFO sizes, read by the worker and stream threads
/// through the accessors. Its content is that of a real-time, an off-line or a multiplex job of the manager, or
/// that of a transport-stream job of the multiplexer program. Each accessor returns 0 or its failure code (logged with "Invalid access to CEncParam")
/// when the job's method has no such record.
///
/// Output targets are the job's own: file names (type 2) and target records (type 3) are copied at construction,
/// so the caller's record and strings may go away once the object is made; callbacks (type 1) are kept as given.
/// Threads: only the application thread writes (SetREncMethod, SetRealtimeParam); the parts it writes are read
/// under a small lock, everything else never changes after construction.
class CEncParam {
 public:
  CEncParam(const SqvEncConditionRT* cond, const SDMA_FIFO* dmaFifo, int32_t* status);
  CEncParam(const SqvEncConditionOFF* cond, const SDMA_FIFO* dmaFifo, const SRAW_FIFO* rawFifo, int32_t* status);
  CEncParam(const SqvEncConditionMUX* cond, int32_t* status);
  /// A transport-stream job of the multiplexer program (job kind 3 with the fourth content): copies the
  /// condition and its paths (a null path reads as empty) and derives the output format; a condition with the
  /// transport-stream flag prints "TS mode set" on the console.
  CEncParam(const STSCondition* cond, int32_t* status);
  ~CEncParam();

  /// 0x4001 (transport stream) or 0x8001, plus 0xA0 for AC-3 and 0x40 for MPEG-1 audio: 0x40E1 for a
  /// transport-stream job.
  static uint16_t DeriveTSOutFormat(uint16_t streamFlags);
  CEncParam(const CEncParam&) = delete;
  CEncParam& operator=(const CEncParam&) = delete;

  [[nodiscard]] int32_t GetOutFormat(uint16_t* out) const;
  /// A multiplex job always writes a file: 2.
  [[nodiscard]] int32_t GetOutType(uint16_t* out) const;
  /// pOut[n] (n is 0 or 1); a multiplex job gives its output file name whatever n.
  [[nodiscard]] int32_t GetOutPointer(void** out, uint32_t n) const;
  [[nodiscard]] int32_t GetEncParam(SqvEncParam* out) const;
  [[nodiscard]] int32_t GetVOBParam(SqvVOBParam* out) const;
  [[nodiscard]] int32_t GetMUXParam(SqvMUXParam* out) const;
  [[nodiscard]] int32_t GetOption(uint16_t* out) const;
  [[nodiscard]] int32_t GetVideoInfo(SqvVideoInfo* out) const;
  [[nodiscard]] int32_t GetAudioInfo(SqvAudioInfo* out) const;
  [[nodiscard]] int32_t GetRawFIFO(SRAW_FIFO* out) const;
  /// The multiplex job's file names, copied into `out` (at most `size` bytes, always terminated).
  [[nodiscard]] int32_t GetInputVideoFile(char* out, uint32_t size) const;
  [[nodiscard]] int32_t GetInputAudioFile(char* out, uint32_t size) const;
  [[nodiscard]] int32_t GetOutputFile(char* out, uint32_t size) const;
  /// A transport-stream job's audio file names, copied as above.
  [[nodiscard]] int32_t GetInputAudio1File(char* out, uint32_t size) const;
  [[nodiscard]] int32_t GetInputAudio2File(char* out, uint32_t size) const;
  /// A transport-stream job's seventeen parameter words.
  [[nodiscard]] int32_t GetTSParam(uint32_t out[kTSParamWords]) const;
  /// A transport-stream job's condition as kept; null for any other job.
  const STSCondition* TSCondition() const { return m_pTS ? &m_pTS->cond : nullptr; }
  [[nodiscard]] int32_t SetREncMethod(const SqvREncMethod* method);
  [[nodiscard]] int32_t GetREncMethod(SqvREncMethod* out) const;
  /// Takes the video encoder's and the AC-3 encoder's bit rates from `param` into the stored record.
  [[nodiscard]] int32_t SetRealtimeParam(const SqvEncParam* param);
  int32_t Dump() const;

  uint16_t JobType() const { return m_fuwJobType; }
  /// The names of the files the job writes as output type 2 (named pipes included), from the copies kept at
  /// construction.
  std::vector<std::string> OutputFileNames() const;

 private:
  /// Copies the names (type 2) or target records (type 3) the output format uses and points pOut at the copies.
  void OwnOutputs(uint16_t outFormat, uint16_t outType, void* (&pOut)[2]);

  uint16_t m_fuwJobType = 0;
  std::unique_ptr<SEncParamRealtime> m_pRealtime;
  std::unique_ptr<SEncParamOffline> m_pOffline;
  std::unique_ptr<SEncParamMux> m_pMux;
  std::unique_ptr<SEncParamTS> m_pTS;
  SqvOutTarget m_OutTarget[2] = {};
  std::string m_outName[2];   // type-2 output names
  std::string m_muxFile[3];   // the multiplex job's input video, input audio and output file names
  uint32_t m_fudwCommand = 0;
  mutable std::mutex m_liveLock;  // the encoder parameters and the start method, which the application rewrites
};
