#pragma once
// One encode job: a real-time encode of the board's inputs (method 1), an off-line encode of frames and audio fed by
// the application (method 2) or a file multiplex into a VOB file (method 3). Its address is the application's HEOBJ
// handle and the one parameter of every worker thread of the job.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "QvMpgRecords.h"
#include "manager/CEncStatus.h"

class CManParam;
class CBoardParam;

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
  kErrEncParamMUXParam = -31190,     // ours: the original left GetMUXParam's code open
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
/// through the accessors. Each accessor returns 0 or its failure code (logged with "Invalid access to CEncParam")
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
  ~CEncParam();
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
  [[nodiscard]] int32_t SetREncMethod(const SqvREncMethod* method);
  [[nodiscard]] int32_t GetREncMethod(SqvREncMethod* out) const;
  /// Takes the video encoder's and the AC-3 encoder's bit rates from `param` into the stored record.
  [[nodiscard]] int32_t SetRealtimeParam(const SqvEncParam* param);
  int32_t Dump() const;

  uint16_t JobType() const { return m_fuwJobType; }

 private:
  /// Copies the names (type 2) or target records (type 3) the output format uses and points pOut at the copies.
  void OwnOutputs(uint16_t outFormat, uint16_t outType, void* (&pOut)[2]);

  uint16_t m_fuwJobType = 0;
  std::unique_ptr<SEncParamRealtime> m_pRealtime;
  std::unique_ptr<SEncParamOffline> m_pOffline;
  std::unique_ptr<SEncParamMux> m_pMux;
  SqvOutTarget m_OutTarget[2] = {};
  std::string m_outName[2];   // type-2 output names
  std::string m_muxFile[3];   // the multiplex job's input video, input audio and output file names
  uint32_t m_fudwCommand = 0;
  mutable std::mutex m_liveLock;  // the encoder parameters and the start method, which the application rewrites
};

/// The encoder object. Owns its parameters, its status, its own copy of the manager's parameter view and of the
/// board's parameters (none for a multiplex job). Made and deleted by the manager object only.
class CEncObject {
 public:
  /// Each constructor makes the status, the parameter copies and then the parameters of its method. *status gets
  /// 0 or the first failure; the parts made before it are deleted again and Param() is then null.
  CEncObject(const CManParam* manParam, const CBoardParam* boardParam, const SqvEncConditionRT* cond,
             const SDMA_FIFO* dmaFifo, int32_t* status);
  CEncObject(const CManParam* manParam, const CBoardParam* boardParam, const SqvEncConditionOFF* cond,
             const SDMA_FIFO* dmaFifo, const SRAW_FIFO* rawFifo, int32_t* status);
  CEncObject(const CManParam* manParam, const SqvEncConditionMUX* cond, int32_t* status);
  /// Deletes the parameters, the status and both copies. Threads of the job have ended before (ReleaseEncObject);
  /// a late one is waited for first.
  ~CEncObject();
  CEncObject(const CEncObject&) = delete;
  CEncObject& operator=(const CEncObject&) = delete;

  void Dump() const;

  CEncParam* Param() const { return m_pParam.get(); }
  CEncStatus* Status() const { return m_pStatus.get(); }
  CManParam* ManParam() const { return m_pManParam.get(); }
  CBoardParam* BoardParam() const { return m_pBoardParam.get(); }

 private:
  int32_t MakeParts(const CManParam* manParam, const CBoardParam* boardParam);
  void Fail(int32_t status, int32_t* out);

  std::unique_ptr<CEncParam> m_pParam;
  std::unique_ptr<CEncStatus> m_pStatus;
  std::unique_ptr<CManParam> m_pManParam;
  std::unique_ptr<CBoardParam> m_pBoardParam;
};

namespace qv::manager {

/// Deletes an encoder object whose job has ended. When a thread of the job still runs (one that outlived its
/// time-out), the object is kept, with a warning, and deleted by a helper thread once its last thread has ended,
/// so no thread ever touches freed memory.
void ReleaseEncObject(CEncObject* object);

/// Encoder objects released but kept for threads that still run.
size_t KeptEncObjects();

}  // namespace qv::manager
