#pragma once
// The transport-stream job of the multiplexer program: its condition record and the parameters the encoder object
// keeps of it (the transport-stream content of the job parameters).

#include <cstddef>
#include <cstdint>
#include <string>

#include "QvMpgRecords.h"

/// Stream flags of a transport-stream job.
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
/// The job's output type: a file.
constexpr uint16_t kTSOutTypeFile = 2;

/// The job condition from which the job's encoder object is made. The paths belong to the caller until the
/// parameters have copied them. Only crosses calls inside the process.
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

namespace qv::tsmux {

enum MuxEncParamStatus : int32_t {
  kErrTSEncContentAlloc = -21114,   // "Cannot alloc mempry for content of CEncParam"
  kErrTSEncParamAlloc = -21124,     // "Cannot alloc memory for CEncParam"
  kErrTSEncParamInputVideo = -31189,
  kErrTSEncParamAudio1 = -31194,
  kErrTSEncParamAudio2 = -31195,
  kErrTSEncParamVOB = -31196,       // also the seventeen words
  kErrTSEncParamOutFormat = -31198,
  kErrTSEncParamOutType = -31199,
  kErrTSEncParamOutPointer = -31500,
};

/// The job's parameters: a private copy of the condition and its paths, and the output format derived from the
/// stream flags. Every accessor fails with its own code, logged with "Invalid access to CEncParam", when the
/// object holds no job. Never changes after construction, so any thread may read it.
class MuxEncParam {
 public:
  /// No job: every accessor fails.
  MuxEncParam() = default;
  /// Copies the condition and its paths (a null path reads as empty) and derives the output format; a condition
  /// with the transport-stream flag prints "TS mode set" on the console. *status 0 or -21114.
  MuxEncParam(const STSCondition* cond, int32_t* status);
  MuxEncParam(const MuxEncParam&) = delete;
  MuxEncParam& operator=(const MuxEncParam&) = delete;

  /// 0x4001 (transport stream) or 0x8001, plus 0xA0 for AC-3 and 0x40 for MPEG-1 audio: 0x40E1 for a job.
  static uint16_t DeriveOutFormat(uint16_t streamFlags);

  [[nodiscard]] int32_t GetOutFormat(uint16_t* out) const;
  [[nodiscard]] int32_t GetOutType(uint16_t* out) const;
  /// The output path whatever the index; it lives as long as this object.
  [[nodiscard]] int32_t GetOutPointer(void** out, uint32_t index) const;
  /// The paths copied into `out` (at most `size` bytes, always terminated).
  [[nodiscard]] int32_t GetInputVideoFile(char* out, uint32_t size) const;
  [[nodiscard]] int32_t GetInputAudio1File(char* out, uint32_t size) const;
  [[nodiscard]] int32_t GetInputAudio2File(char* out, uint32_t size) const;
  [[nodiscard]] int32_t GetVOBParam(SqvVOBParam* out) const;
  [[nodiscard]] int32_t GetTSParam(uint32_t out[kTSParamWords]) const;

  /// The condition as kept, its paths pointing at this object's copies; null without a job.
  const STSCondition* Condition() const { return m_hasContent ? &m_cond : nullptr; }
  void Dump() const;

 private:
  bool m_hasContent = false;
  STSCondition m_cond{};
  uint16_t m_fuwOutFormat = 0;
  std::string m_paths[4];
};

}  // namespace qv::tsmux
