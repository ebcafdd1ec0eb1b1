#pragma once
// The frame shared by the program-stream and VOB format threads: the inputs over the job's FIFOs, the output and
// its file-output thread, the loop that serves the multiplexer's requests, and the two ends. What differs between
// the two (the multiplexer, its output creator, how packets are read, the navigation write-back) comes from a
// MuxDriver.

#include <cstdint>

#include "stream/es/SPSParams.h"

class CAudioES;
class CAudioVOB_PES;
class CEncObject;
class CEncParam;
class CEncStatus;
class CStream;
class CStreamManFIFO;
class CVideoES;
class CVideoVOB_PES;

enum MuxFormatThreadStatus : int32_t {
  kErrMuxAllocAudioInput = -21210,   // "Alloc CAudio RawFIFO(%d)" / "Alloc CAudio EncodeFIFO(%d)"
  kErrMuxAllocVideoInput = -21236,   // "Alloc CVideoFIFO(%d)"
  kErrMuxIllegalArgument = -31606,   // "PSFormat thread illegal argument" / "VOBFormat thread illegal argument"
  kErrMuxIllegalOutFormat = -31610,  // "Illegal OutFormat"
  kErrMuxStandbyEventNull = -31612,  // "PS thread Standby event is NULL" / "VOB thread Standby event is NULL"
  kErrMuxUnknownRequest = -31614,    // "Unknown PS request" / "Unknown VOB request"
  kErrMuxReceiveThreadEnd = -31616,  // "ES Stream Th. end by Receive Th error"
};

namespace qv::stream {

/// One multiplexer kind as the format loop drives it. Owned by the thread procedure; one thread uses it.
class MuxDriver {
 public:
  virtual ~MuxDriver() = default;

  virtual bool IsVOB() const = 0;
  /// Makes the output stream and the multiplexer on it (published in the job's status), which stores the first
  /// request in *request. On failure nothing is kept.
  [[nodiscard]] virtual int32_t CreateOutput(CEncObject* object, CEncParam* param, CEncStatus* status,
                                             CStreamManFIFO* fifo, uint16_t outType, SPSParams* ps,
                                             uint16_t* request, CStream** out) = 0;
  /// Before the first read: hands the video object what it needs of the multiplexer.
  [[nodiscard]] virtual int32_t PrepareVideo(CEncStatus* status, CVideoES* video) = 0;
  [[nodiscard]] virtual int32_t ReadAudio(CEncStatus* status, CAudioES* audio, CAudioVOB_PES* pes,
                                          uint32_t* isEnd) = 0;
  [[nodiscard]] virtual int32_t ReadVideo(CEncStatus* status, CVideoES* video, CVideoVOB_PES* pes,
                                          uint32_t* isEnd) = 0;
  [[nodiscard]] virtual int32_t WriteAudio(CEncStatus* status, CAudioVOB_PES* pes, int32_t isEnd,
                                           uint16_t* request) = 0;
  [[nodiscard]] virtual int32_t WriteVideo(CEncStatus* status, CVideoVOB_PES* pes, int32_t isEnd,
                                           uint16_t* request) = 0;
  /// The multiplexer's counts; false when there is none.
  virtual bool GetStatus(CEncStatus* status, uint32_t* frames, uint32_t* samples, uint32_t bytes[2],
                         uint16_t* word) = 0;
  /// Deletes the multiplexer and clears its slot in the job's status.
  virtual void DeleteMux(CEncStatus* status) = 0;
  /// After the streams are gone: the navigation write-back and the VOBU table (VOB). `errorEnd` logs a failure
  /// only; otherwise it is returned.
  [[nodiscard]] virtual int32_t Finish(CEncParam* param, uint16_t format, uint16_t outType, bool errorEnd) = 0;
};

/// Runs one format thread on the job's encoder object with `driver`; returns the thread's status.
int32_t RunMuxFormatThread(CEncObject* object, MuxDriver* driver);

}  // namespace qv::stream
