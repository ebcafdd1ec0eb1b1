#pragma once
// The stream thread of program-stream jobs (output format bit kQvOutProgram, file or named-pipe output): the board's
// video and its MPEG-1 audio or AC-3 from the encode FIFO, multiplexed into one program stream.

#include <cstdint>

class CEncObject;
class CEncParam;
class CEncStatus;
class CStream;
class CStreamManFIFO;
struct SPSParams;

enum PSFormatThreadStatus : int32_t {
  kErrOutputOpen = -11413,        // the output file or pipe cannot be opened
  kErrOutputAllocStream = -21230,
  kErrOutputAllocCallback = -21231,
  kErrOutputAllocVOBUList = -21232,
  kErrOutputAllocMux = -21233,
};

/// Stream procedure of program-stream jobs (STREAM_TH_SLOT). Refuses at init, with -31610, a format without the
/// program-stream bit that holds video or coded audio, off-line LPCM (fed from the raw FIFO, which a program
/// stream never reads), and AC-3 together with MPEG audio. Ends when the multiplexer has ended both streams, on
/// its own failure (recorded as the job's first error), or when another thread of the job records one.
int32_t PSFormatThread(CEncObject* object);

/// Opens the output (type 2: a file, or a named pipe for "\\...\pipe\..." names; type 3: the target record's
/// file at its start position) and the program-stream multiplexer on it with `ps`; the multiplexer, published
/// in pOutPS, stores its first request in *request and writes through `fifo`. The stream goes to *out. On
/// failure nothing is kept: -21230, -11413, -21258, -21233, -31512 for another output type, or the failure of
/// the open or seek.
[[nodiscard]] int32_t CreateOutputPS(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                                     uint16_t outType, SPSParams* ps, uint16_t* request, CStream** out);

namespace qv::manager {

/// Registers PSFormatThread as the stream procedure of program-stream jobs (RegisterStreamProcedures does it at
/// start-up).
void RegisterPSFormatThread();

}  // namespace qv::manager
