#pragma once
// The stream thread of VOB jobs (output format bit kQvOutVOB): the board's video and one audio stream (AC-3, MPEG-1
// audio, or LPCM, off-line from the raw FIFO) multiplexed into DVD packs, to a file split at the job's part size
// whose navigation packs are completed at the end, or through the application's callback.

#include <cstdint>

class CEncObject;
class CEncParam;
class CEncStatus;
class CStream;
class CStreamManFIFO;
class CVOBUList;
struct SPSParams;

/// Stream procedure of VOB jobs (STREAM_TH_SLOT; also run by MultiplexStreamThread for callback output). Refuses
/// at init, with -31610, a format without the VOB bit that holds both audio and video. For file output (types 2
/// and 3 with the VOB bit) the navigation packs are rewritten after the file-output thread has ended, on the
/// error end too; the VOBU table is freed either way.
int32_t VOBFormatThread(CEncObject* object);

/// Opens the output (type 2: the file, split at the job's part size; type 3: the target record's file at its
/// start position; any other type: the application's callback with stream type kQvOutVOB), a new VOBU table (to
/// *list) and the VOB multiplexer on them with `ps`, published in pOutVOB; the multiplexer stores its first
/// request in *request. On failure nothing is kept: -21230, -11413, -21258, -21231, -21232, -21233, or the
/// failure of the open, seek or multiplexer open.
[[nodiscard]] int32_t CreateOutputVOB(CEncObject* object, CEncParam* param, CEncStatus* status,
                                      CStreamManFIFO* fifo, uint16_t outType, CVOBUList** list, SPSParams* ps,
                                      uint16_t* request, CStream** out);

namespace qv::manager {

/// Registers VOBFormatThread as the stream procedure of VOB file jobs (RegisterStreamProcedures does it at
/// start-up).
void RegisterVOBFormatThread();

}  // namespace qv::manager
