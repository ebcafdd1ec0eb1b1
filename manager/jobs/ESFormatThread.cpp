/*
 * Runs the worker that turns a job's media FIFOs into separate audio and video elementary-stream
 * outputs, then finishes the files it wrote. Init lays input objects over the FIFOs and output
 * objects over a file, pipe or callback, starts the file output thread and signals readiness. Loop
 * then moves blocks from input to output until both media report their end. Once the file output
 * thread has ended, End collects the sizes, frees the streams and reopens plain files to fill in
 * the WAV lengths or trim the video tail. A failure at an earlier stage goes through ErrorEnd,
 * which frees the same objects and keeps the first error code.
 */
#include "manager/jobs/ESFormatThread.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "QvMpgRecords.h"
#include "manager/AudioInputs.h"
#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/EncThreads.h"
#include "manager/VideoInputs.h"
#include "manager/jobs/FileOutputThread.h"
#include "manager/jobs/ReadRounds.h"
#include "manager/jobs/VOBFormatThread.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/Wait.h"
#include "stream/areas/CAllocArea.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/es/CPCMAudioES.h"
#include "stream/es/CMPEG2VideoES.h"
#include "stream/fifo/CAudioFIFOStream.h"
#include "stream/fifo/CAudioRawFIFOStream.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/fifo/CStreamManFIFO.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "stream/files/CCallbackStream.h"
#include "stream/files/CNFileStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::JoinWords;
using qv::stream::LogError;
using qv::stream::SplitWords;

namespace {

// The data tag sits at offset 36 and its length at 40, so the samples begin at 44.
constexpr uint32_t kWAVHeaderSize = 44;
// Cap for the length put into a WAV header. It stays below 2 GiB, and being a multiple of 4 it
// ends on a whole 16-bit stereo sample pair.
constexpr uint64_t kWAVMaxSize = 0x7FFFFFFC;
// A 4-byte code can start at offsets 0 to 3 of this window, so it is still found with up to three
// bytes after it.
constexpr uint32_t kSECWindow = 7;
constexpr uint32_t kMinReadSize = 512;

// The text goes through "%s", so a percent sign in it is printed and not taken as a format.
void Warn(const char* text) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning("%s", text);
}

/// The thread's own objects; the ES objects live in the job's SAVStreamPtr.
struct ESThreadRecord {
  // Borrowed from the caller and not deleted here, unlike the four streams below, which
  // DeleteStreams frees.
  CEncObject* object = nullptr;
  CStream* inAudio = nullptr;
  CStream* inVideo = nullptr;
  // Stays null until its creator has fully succeeded, so End and ErrorEnd use it to tell whether
  // there is a file to patch.
  CStream* outAudio = nullptr;
  CStream* outVideo = nullptr;
  // A pipe cannot be reopened and patched afterwards, so these flags keep the finishing steps away
  // from it.
  bool audioIsPipe = false;
  bool videoIsPipe = false;
};

// Both conditions must hold: \\.\pipe\x is a pipe, while C:\pipe\x lacks the two leading
// backslashes and counts as a file. The match is case-sensitive.
bool IsPipeName(const char* name) {
  const std::string_view n(name);
  return n.size() >= 2 && n[0] == '\\' && n[1] == '\\' && n.find("\\pipe\\") != std::string_view::npos;
}

struct AudioShape {
  uint32_t rate, channels, bits;
};

// Channel configurations 0 and 1 give one channel and higher values two; quantization 0 gives 8
// bits and other values 16.
AudioShape LPCMShape(const SqvEncParam& enc) {
  const SqvQVAudioPCMParam p = enc.pcmParam;
  return {qv::manager::AudioRateOfCode(p.fuwSampleRate), p.fuwChannelConfig <= 1 ? 1u : 2u,
          p.fuwQuantization == 0 ? 8u : 16u};
}

// Codes count from 1, so code 1 gives 166 and code 18 gives 2666. Code 0, or one above `codes`,
// falls back to 133. `codes` must not exceed the 18 table entries, since it is the only bound on
// the index.
uint32_t CodedAudioReadSize(uint16_t code, uint32_t codes) {
  static constexpr std::array<uint32_t, 18> kSizes = {166, 200, 233,  266,  333,  400,  466,  533,  666,
                                                      800, 933, 1066, 1333, 1600, 1866, 2133, 2400, 2666};
  return code >= 1 && code <= codes ? kSizes[code - 1] : 133;
}

// Picks read requests worth about a thirtieth of a second. A video rate of 6,000,000 bits per
// second gives 6,000,000 / 8 / 30 = 25,000 bytes. The audio size is rounded down to even, so a
// request does not split a 16-bit sample, and then raised to the minimum: 1333 becomes 1332, while
// 133 becomes 132 and then 512.
void ReadSizes(uint16_t f, const SqvEncParam& enc, uint32_t* audio, uint32_t* video) {
  *video = 0;
  // This mode takes precedence over the size derived from the bit rate.
  if (f & kQvOutVideoToFirst) {
    *video = kVideoReadRestOfBlock;
  } else if (f & kQvOutVideoES) {
    const SqvQVVideoParam v = enc.videoParam;
    *video = std::max<uint32_t>(v.udwBitRate / 8 / 30, kMinReadSize);
  }
  uint32_t a = 133;
  if (f & kQvOutAC3) a = CodedAudioReadSize(enc.ac3Param.fuwBitRate, 18);
  if (f & kQvOutLPCM) {
    const AudioShape s = LPCMShape(enc);
    // Multiplying before dividing avoids early rounding: 2 channels * 16 bits * 48000 / 8 / 30 =
    // 6400 bytes.
    a = s.channels * s.bits * s.rate / 8 / 30;
  }
  // Only the first 14 table entries are valid here, so the largest size is 1600.
  if (f & kQvOutMPEG1Audio) a = CodedAudioReadSize(enc.mp2Param.fuwBitRate, 14);
  *audio = std::max<uint32_t>(a & ~1u, kMinReadSize);
}

void SetWord(CEncStatus* status, size_t offset, uint32_t value) { status->SetStatusWord(offset, value); }

// Index 0 is audio and 1 is video; each count is split over two arrays of 32-bit words, high and
// low. A count of 0x100000005 stores 1 in the high array and 5 in the low one.
void StoreByteCount(CEncStatus* status, uint32_t index, uint64_t bytes) {
  uint32_t w[2];
  SplitWords(bytes, w);
  SetWord(status, offsetof(SqvStatus, udwByteOfDataHigh) + 4 * index, w[0]);
  SetWord(status, offsetof(SqvStatus, udwByteOfData) + 4 * index, w[1]);
}

/// Reads exactly `size` bytes from the current position into `out`; fewer at the end of the file.
int32_t ReadExact(CStream* stream, uint32_t size, std::vector<uint8_t>* out) {
  out->clear();
  CPluralArea* area = nullptr;
  uint32_t read = 0, end = 0;
  int32_t rc = stream->Read(&area, size, &read, &end);
  // Nothing is wrapped for deletion on this path: a failed read is taken to leave no area behind.
  if (rc < 0) return rc;
  // No area means no data, which is a success with an empty result; callers must check the size of
  // `out`.
  if (!area) return 0;
  // The area returned by the read belongs to this function, and the wrapper frees it on each
  // return below.
  std::unique_ptr<CPluralArea> owned(area);
  uint32_t count = 0;
  rc = area->Register(&count);
  // An area can consist of several pieces, so they are appended in index order to form one
  // continuous buffer.
  for (uint32_t i = 0; rc >= 0 && i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t n = 0;
    rc = area->Index(i, &data, &n);
    if (rc >= 0) out->insert(out->end(), data, data + n);
  }
  return rc < 0 ? rc : 0;
}

/// A never-split file stream on the job's output name (type 2) or target record (type 3), opened for update.
int32_t OpenForPatch(CEncParam* param, uint32_t index, std::unique_ptr<CNFileStream>* out, uint64_t* start) {
  // Works for output types 2 and 3 only, because for other types the target pointer is a callback
  // and not a name. Index 0 selects the audio target and 1 the video target.
  uint16_t outType = 0;
  void* target = nullptr;
  int32_t rc = param->GetOutType(&outType);
  if (rc == 0) rc = param->GetOutPointer(&target, index);
  if (rc != 0) return rc;
  const char* name = static_cast<const char*>(target);
  *start = 0;
  // A type 3 target is a record whose job data begins at a stored position; for type 2 the pointer
  // itself is the name and the data begins at 0.
  if (outType == 3) {
    const auto* t = static_cast<const SqvOutTarget*>(target);
    name = t->szFileName;
    *start = (uint64_t{t->udwStartPosHigh} << 32) | t->udwStartPosLow;
  }
  std::unique_ptr<CNFileStream> file(new (std::nothrow) CNFileStream);
  if (!file) return LogError(kErrESAllocFileStream, "Alloc CNFileStream\n");
  uint32_t part[2];
  SplitWords(kFileStreamNoSplit, part);
  rc = file->Open(name, part, kFileStreamUpdate, 0);
  // The caller's pointer is set only after a successful open, so on failure the new object is
  // freed here.
  if (rc < 0) return rc;
  *out = std::move(file);
  return 0;
}

// ---- Output creators -------------------------------------------------------------------------------------------

struct CreatorSpec {
  // Appears in log messages, so that one shared creator can report under the name of each stream
  // kind.
  const char* name;
  // Serves both as the type handed to the callback stream and as the key for choosing the audio
  // shape.
  uint16_t streamType;
  int32_t openFailure;
  int32_t allocFailure;
  // Selects the target index: 0 for audio, 1 for video.
  bool audio;
};

/// Makes the target stream the output type asks for; *isPipe tells a named pipe.
int32_t CreateTarget(const CreatorSpec& creator, CEncObject* object, CEncParam* param, uint16_t outType,
                     std::unique_ptr<CStream>* out, bool* isPipe) {
  *isPipe = false;
  // The meaning of this pointer depends on the output type: a name for 2, a record for 3, a
  // callback otherwise.
  void* target = nullptr;
  int32_t rc = param->GetOutPointer(&target, creator.audio ? 0 : 1);
  if (rc != 0) return rc;
  // The application left this medium's target out: refuse the job rather than dereference nothing.
  if (!target) return LogError(creator.openFailure, "%s() : No output target\n", creator.name);
  uint32_t part[2];
  SplitWords(kFileStreamNoSplit, part);
  // A plain name is opened as a new file or as a pipe, decided by the form of the name alone.
  if (outType == 2) {
    std::unique_ptr<CNFileStream> file(new (std::nothrow) CNFileStream);
    if (!file) return LogError(kErrESAllocFileStream, "Alloc CNFileStream\n");
    const char* name = static_cast<const char*>(target);
    *isPipe = IsPipeName(name);
    g_LogObject.PrintTrace("%s() : %s\n", creator.name, *isPipe ? "Named PiPe Open." : "Normal File Open.");
    if (file->Open(name, part, *isPipe ? kFileStreamPipeOutput : kFileStreamNewOutput, 0) < 0)
      return LogError(creator.openFailure, "%s() : Cannot open %s\n", creator.name, name);
    *out = std::move(file);
    return 0;
  }
  if (outType == 3) {
    const auto* t = static_cast<const SqvOutTarget*>(target);
    const uint32_t high = t->udwStartPosHigh, low = t->udwStartPosLow;
    if (creator.streamType == kQvOutLPCM) g_LogObject.PrintTrace("Test NFS %d %d %s\n", high, low, t->szFileName);
    std::unique_ptr<CNFileStream> file(new (std::nothrow) CNFileStream);
    if (!file) return LogError(kErrESAllocFileStream, "Alloc CNFileStream\n");
    // Update mode plus the seek below places this job's data at the given position in the file.
    rc = file->Open(t->szFileName, part, kFileStreamUpdate, 0);
    if (rc < 0) return rc;
    // Stream positions are passed as two words with the high one first.
    uint32_t pos[2] = {high, low};
    rc = file->Seek(kStreamSeekBegin, pos);
    if (rc < 0) return rc;
    *out = std::move(file);
    return 0;
  }
  // Any other output type hands the data to the application's callback instead of a file.
  std::unique_ptr<CCallbackStream> callback(new (std::nothrow) CCallbackStream);
  if (!callback) return LogError(creator.allocFailure, "%s() : Alloc CCallbackStream\n", creator.name);
  (void)callback->Open(reinterpret_cast<HEOBJ>(object), reinterpret_cast<qvOutputCallback>(target),
                       creator.streamType);
  *out = std::move(callback);
  return 0;
}

// Builds the target stream first and the ES object on top of it. Until the end both are held by
// local owners, so an error frees them, the ES before the stream it was opened on. On success the
// ES belongs to the job's Streams() and the raw stream pointer in `out` belongs to the caller.
template <typename ES>
int32_t CreateAudioOutput(const CreatorSpec& creator, CEncObject* object, CEncParam* param, CEncStatus* status,
                          CStreamManFIFO* fifo, uint16_t outType, CStream** out, bool* isPipe) {
  std::unique_ptr<CStream> stream;
  int32_t rc = CreateTarget(creator, object, param, outType, &stream, isPipe);
  if (rc != 0) return rc;
  std::unique_ptr<ES> es(new (std::nothrow) ES);
  if (!es) return LogError(creator.allocFailure, "%s() : Alloc ES(%d)\n", creator.name, qv::sys::GetLastError());
  SqvEncParam enc{};
  rc = param->GetEncParam(&enc);
  if (rc != 0) return rc;
  AudioShape shape{};
  if (creator.streamType == kQvOutLPCM) {
    shape = LPCMShape(enc);
  } else if (creator.streamType == kQvOutAC3) {
    // Mono is coding mode 1 here but 0 in the MPEG branch below, so the two tests are not
    // interchangeable. Both branches use 16 bits.
    shape = {qv::manager::AudioRateOfCode(enc.ac3Param.fuwSampleRate),
             enc.ac3Param.fuwAudioCodingMode == 1 ? 1u : 2u, 16};
  } else {
    shape = {qv::manager::AudioRateOfCode(enc.mp2Param.fuwSampleRate), enc.mp2Param.fuwCodingMode == 0 ? 1u : 2u,
             16};
  }
  // The shape is set before Open, which is given only the stream and the FIFO.
  es->udwSampleRate = shape.rate;
  es->udwNumChannel = shape.channels;
  es->udwBitPerSample = shape.bits;
  rc = es->Open(stream.get(), fifo);
  if (rc < 0) return rc;
  // Published only after Open succeeded, so a half-built object is not visible through the job's
  // streams.
  status->Streams().pOutAudio.store(es.release());
  *out = stream.release();
  return 0;
}

constexpr CreatorSpec kPCMSpec{"CreateOutputPCMWAV", kQvOutLPCM, kErrESOpenPCMWAV, kErrESAllocPCMWAV, true};
constexpr CreatorSpec kAC3Spec{"CreateOutputAC3wTC_AUDIO", kQvOutAC3, kErrESOpenAC3, kErrESAllocAC3, true};
constexpr CreatorSpec kMPASpec{"CreateOutputMPEG1_AUDIO", kQvOutMPEG1Audio, kErrESOpenMPEG1Audio,
                               kErrESAllocMPEG1Audio, true};
// The false flag makes CreateTarget use target index 1.
constexpr CreatorSpec kVideoSpec{"CreateOutputMPEG2_VIDEO", kQvOutVideoES, kErrESOpenMPEG2Video,
                                 kErrESAllocMPEG2Video, false};

// Follows the same steps and ownership rules as the audio creator, but needs no sample shape.
int32_t CreateVideoOutput(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                          uint16_t outType, CStream** out, bool* isPipe) {
  std::unique_ptr<CStream> stream;
  int32_t rc = CreateTarget(kVideoSpec, object, param, outType, &stream, isPipe);
  if (rc != 0) return rc;
  std::unique_ptr<CMPEG2VideoES> es(new (std::nothrow) CMPEG2VideoES);
  if (!es) return LogError(kErrESAllocMPEG2Video, "CreateOutputMPEG2_VIDEO() : Alloc ES(%d)\n",
                           qv::sys::GetLastError());
  rc = es->Open(stream.get(), fifo);
  if (rc < 0) return rc;
  status->Streams().pOutVideo.store(es.release());
  *out = stream.release();
  return 0;
}

// ---- The thread ------------------------------------------------------------------------------------------------

class ESFormat {
 public:
  // Parameters and status are borrowed from the object, which must outlive this one.
  explicit ESFormat(CEncObject* object)
      : m_param(object->Param()), m_status(object->Status()) {
    m_rec.object = object;
  }

  // Takes the thread through INIT, STANDBY (set in Init) and END, or to ERROR through ErrorEnd.
  int32_t Run() {
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_INIT);
    int32_t rc = Init();
    if (rc < 0) return ErrorEnd(rc);
    rc = Loop();
    if (rc < 0) return ErrorEnd(rc);
    // END tells that reading is over, not that the files are complete: the size report, header
    // patch and tail cut still follow.
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
    g_LogObject.PrintTrace("Wait FileOutput Thread End(es)\n");
    // The file output thread must be finished before End, which deletes the FIFO and the streams.
    rc = FinishFileOutput(m_rec.object);
    if (rc < 0) return ErrorEnd(rc);
    rc = End();
    // End has already freed the objects by the time it can fail, so the error is only recorded and
    // ErrorEnd is not run.
    if (rc < 0) (void)SetErrorCode(m_status, rc, qv::manager::kErrorModuleHost, rc);
    return rc;
  }

 private:
  // The video-to-first flag switches audio off even when audio bits are set.
  bool AudioInUse() const { return !(m_format & kQvOutVideoToFirst) && (m_format & kQvOutAudioBits); }
  // Raw audio needs both a raw FIFO and LPCM output; otherwise audio comes from the encode FIFO.
  bool RawAudio() const { return m_status->Fifo().pRawFIFO.load() && (m_format & kQvOutLPCM); }
  bool FileOutput() const { return m_outType == 2 || m_outType == 3; }

  // May stop at any step. Each stream is stored in m_rec or the job status as soon as it is ready,
  // so ErrorEnd can free whatever exists by then.
  int32_t Init() {
    int32_t rc = m_param->GetOutFormat(&m_format);
    if (rc != 0) return rc;
    FIFO_Ptr& fifo = m_status->Fifo();
    CEncodeFIFO* encode = fifo.pEncodeFIFO.Get();
    if (AudioInUse()) {
      if (RawAudio()) {
        auto* s = new (std::nothrow) CAudioRawFIFOStream;
        if (!s) return LogError(kErrESAllocAudioInput, "Alloc CAudio RawFIFO(%d)\n", qv::sys::GetLastError());
        rc = s->Open(fifo.pRawFIFO.load());
        // Not yet recorded in m_rec, so DeleteStreams would miss it and it must be deleted here.
        if (rc < 0) { delete s; return rc; }
        m_rec.inAudio = s;
      } else {
        if (!encode) return LogError(kErrESNoEncodeFIFO, "No EncodeFIFO\n");
        auto* s = new (std::nothrow) CAudioFIFOStream;
        if (!s) return LogError(kErrESAllocAudioInput, "Alloc CAudio EncodeFIFO(%d)\n", qv::sys::GetLastError());
        rc = s->Open(encode);
        if (rc < 0) { delete s; return rc; }
        m_rec.inAudio = s;
      }
      // LPCM is tested first, then AC3, then MPEG1 as the rest. The output creation below uses the
      // same order, so input and output agree when several bits are set.
      auto* create = (m_format & kQvOutLPCM)  ? CreateInputPCMWAV
                     : (m_format & kQvOutAC3) ? CreateInputAC3wTC_AUDIO
                                                 : CreateInputMPEG1_AUDIO;
      rc = create(m_rec.object, m_param, m_status, m_rec.inAudio, nullptr);
      if (rc < 0) return rc;
    }
    if (m_format & kQvOutVideoES) {
      if (!encode) return LogError(kErrESNoEncodeFIFO, "No EncodeFIFO\n");
      auto* s = new (std::nothrow) CVideoFIFOStream;
      if (!s) return LogError(kErrESAllocVideoInput, "Alloc CVideoFIFO(%d)\n", qv::sys::GetLastError());
      rc = s->Open(encode);
      if (rc < 0) { delete s; return rc; }
      m_rec.inVideo = s;
      rc = CreateInputMPEG2_VIDEO(m_rec.object, m_param, m_status, m_rec.inVideo, nullptr);
      if (rc < 0) return rc;
    }
    // Until this call m_outType is 0, so FileOutput() is false and an earlier failure does not
    // lead to a header patch.
    rc = m_param->GetOutType(&m_outType);
    if (rc != 0) return rc;
    auto* out = new (std::nothrow) CStreamManFIFO;
    // The constructor can leave an unusable object, so a successful allocation alone is not
    // enough.
    if (!out || !out->IsValid()) {
      delete out;
      return LogError(kErrFileOutputNoFIFO, "Alloc StreamManFIFO(%d)\n", qv::sys::GetLastError());
    }
    // Stored before the file output thread starts, and from here on freed by DeleteStreams.
    fifo.pStreamManFIFO.store(out);
    if (AudioInUse()) {
      if (m_format & kQvOutLPCM) {
        rc = CreateAudioOutput<CPCMAudioES>(kPCMSpec, m_rec.object, m_param, m_status, out, m_outType,
                                            &m_rec.outAudio, &m_rec.audioIsPipe);
      } else if (m_format & kQvOutAC3) {
        rc = CreateAudioOutput<CAC3AudioES>(kAC3Spec, m_rec.object, m_param, m_status, out, m_outType,
                                            &m_rec.outAudio, &m_rec.audioIsPipe);
      } else {
        rc = CreateAudioOutput<CMPEG1AudioES>(kMPASpec, m_rec.object, m_param, m_status, out, m_outType,
                                              &m_rec.outAudio, &m_rec.audioIsPipe);
      }
      if (rc < 0) return rc;
    }
    if (m_format & kQvOutVideoES) {
      rc = CreateVideoOutput(m_rec.object, m_param, m_status, out, m_outType, &m_rec.outVideo, &m_rec.videoIsPipe);
      if (rc < 0) return rc;
    }
    // LPCM samples are byte-swapped in place, in the FIFO's own memory: that is safe only while the audio has
    // exactly one output and no other output shares it.
    assert(!(AudioInUse() && (m_format & kQvOutLPCM)) || (m_rec.outAudio && m_rec.outAudio != m_rec.outVideo));
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_STANDBY);
    // Started only now, when the FIFO and all outputs exist.
    rc = StartThread(FILEOUTPUT_TH_SLOT, m_rec.object, FileOutputThread);
    if (rc < 0) {
      (void)LogError(rc, "Start FileOutput thread status IDLE\n");
      m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
      return rc;
    }
    // The media this thread reads are set before the receive thread may add a block: a block added under the
    // default mask would wait for readers that never come and never be freed.
    if (encode) encode->SetReadStatus(ReadMask());
    // Comes last: the read mask and the file output thread are in place before the event reports
    // that start-up is finished.
    const auto init = m_status->GetInitFinishEvent(STREAM_TH_SLOT);
    if (!init) return LogError(kErrESStandbyEventNull, "ES thread Standby event is NULL\n");
    init->Set();
    return 0;
  }

  /// The encode FIFO's media this thread reads: raw LPCM comes from the raw FIFO instead.
  uint16_t ReadMask() const {
    // Video with AC3 gives both bits; video with LPCM from the raw FIFO gives the video bit only.
    uint32_t mask = (m_format & kQvOutVideoES) ? uint32_t{EFIFO_VIDEO} : 0u;
    if (AudioInUse() && !RawAudio()) mask |= EFIFO_AUDIO;
    return static_cast<uint16_t>(mask);
  }

  int32_t Loop() {
    const bool audio = AudioInUse();
    const bool video = (m_format & kQvOutVideoES) != 0;
    // A medium that is not in use counts as finished from the start, so the loop waits only for
    // the ones being read.
    uint32_t audioDone = audio ? 0 : 1;
    uint32_t videoDone = video ? 0 : 1;
    CEncodeFIFO* encode = m_status->Fifo().pEncodeFIFO.Get();
    // Required even when the audio comes from the raw FIFO, because its add event is the first one
    // waited on.
    if (!encode) return LogError(kErrESNoEncodeFIFO, "No EncodeFIFO\n");
    std::vector<qv::sys::Event*> events;
    qv::sys::Event* event = nullptr;
    int32_t rc = encode->GetAddEvent(&event);
    if (rc < 0 || !event) return LogError(kErrESNoEncodeFIFO, "No EncodeFIFO event\n");
    events.push_back(event);
    if (RawAudio()) {
      rc = m_status->Fifo().pRawFIFO.load()->GetAudioAddEvent(&event);
      if (rc < 0) return rc;
      events.push_back(event);
    }
    SqvEncParam enc{};
    rc = m_param->GetEncParam(&enc);
    if (rc != 0) return rc;
    uint32_t audioSize = 0, videoSize = 0;
    ReadSizes(m_format, enc, &audioSize, &videoSize);
    g_LogObject.PrintTrace("ES read size Audio %d: Video %d\n", audioSize, videoSize);
    uint64_t audioBytes = 0, videoBytes = 0;
    // Clears the counts, so that the status does not show old values before the first block is
    // written.
    StoreByteCount(m_status, 0, 0);
    StoreByteCount(m_status, 1, 0);

    std::vector<qv::sys::Waitable*> handles(events.begin(), events.end());
    handles.push_back(&m_status->FailedEvent());  // a failed job ends the wait as its time-out would
    // The failure event is last in the list, so its index equals the number of FIFO events: 1
    // normally, 2 with raw audio.
    const uint32_t failed = qv::sys::kWaitObject0 + static_cast<uint32_t>(events.size());
    qv::manager::ReadRounds rounds(events, "Audio Add : Video Read Event Reset\n");
    while (!audioDone || !videoDone) {
      if (rounds.MustWait()) {
        const uint32_t w = qv::sys::WaitForAny(handles, qv::sys::CurrentTimeouts().workerEventMs);
        // Time-out, wait failure and a failed job share one path: look for an error, then for a
        // live receive thread, and otherwise go on.
        if (w == qv::sys::kWaitTimeout || w == qv::sys::kWaitFailed || w == failed) {
          const SqvStatus st = m_status->ReadStatus();
          const int32_t other = st.dwErrorCode;
          // Another thread's error is passed on unchanged, so this thread ends with the original
          // cause.
          if (other < 0) {
            Warn("ES Stream Th. end by Other Th error\n");
            return other;
          }
          // A receive thread that is neither standing by nor running is treated as unable to
          // supply more data, which keeps this loop from waiting without end.
          const uint32_t receive = m_status->GetThreadStat(RECEIVE_TH_SLOT);
          if (receive != TH_STAT_STANDBY && receive != TH_STAT_RUN)
            return LogError(kErrESReceiveThreadError, "ES Stream Th. end by Receive Th error\n");
          continue;
        }
      }
      g_LogObject.PrintTrace("audio ------------------------------------\n");
      // Each round makes at most one read per medium, so a busy stream does not hold up the other.
      bool wrote = false;
      if (!audioDone) {
        rc = Move(m_status->Streams().pInAudio.load(), audioSize, &audioDone, &wrote, 0, &audioBytes);
        if (rc < 0) return rc;
      }
      if (!videoDone) {
        rc = Move(m_status->Streams().pInVideo.load(), videoSize, &videoDone, &wrote, 1, &videoBytes);
        if (rc < 0) return rc;
      }
      // Reports whether either medium moved data; the next MustWait call comes from the same
      // object.
      rounds.Done(wrote);
    }
    return 0;
  }

  /// One read from an input ES and its write to the matching output ES.
  int32_t Move(CAVStream* input, uint32_t size, uint32_t* done, bool* wrote, uint32_t index, uint64_t* bytes) {
    // One read can carry data and the end mark together, so `done` is set before the area is
    // looked at, and the last block is still written.
    CPluralArea* area = nullptr;
    uint32_t read = 0, end = 0;
    int32_t rc = input->Read(&area, size, &read, &end);
    if (rc < 0) return rc;
    *done = end;
    if (!area) return 0;
    g_LogObject.PrintTrace(index == 0 ? "Stream Audio Write %08lx\n" : "Stream Video Write %08lx\n",
                           reinterpret_cast<uintptr_t>(area));
    if (index == 0) {
      // Only LPCM has its bytes swapped on writing; coded audio passes unchanged.
      const uint16_t attribute = (m_format & kQvOutLPCM) ? kStreamWriteSwapBytes : 0;
      rc = m_status->Streams().pOutAudio.load()->Write(area, attribute);
    } else {
      // The qualified name calls the CAVStream version directly, even where the video class
      // overrides Write.
      rc = m_status->Streams().pOutVideo.load()->CAVStream::Write(area, 0);
    }
    if (rc < 0) {
      // A failed write leaves the area with this function. After a successful one it must not be
      // touched, so only `read` is used below.
      delete area;
      return rc;
    }
    *wrote = true;
    *bytes += read;
    // Publishes the running total after each block; End later replaces it with the size from
    // WriteInfo.
    StoreByteCount(m_status, index, *bytes);
    return 0;
  }

  // The exchange leaves null behind, so a second call does nothing.
  void DeleteInputs() {
    SAVStreamPtr& s = m_status->Streams();
    delete s.pInAudio.exchange(nullptr);
    delete s.pInVideo.exchange(nullptr);
  }

  // Call only after the ES objects are gone and the file output thread has ended, since both use
  // these streams and the FIFO. The pointers are cleared, so a repeated call is harmless.
  void DeleteStreams() {
    delete m_rec.inAudio;
    delete m_rec.inVideo;
    delete m_rec.outAudio;
    delete m_rec.outVideo;
    m_rec.inAudio = m_rec.inVideo = m_rec.outAudio = m_rec.outVideo = nullptr;
    delete m_status->Fifo().pStreamManFIFO.exchange(nullptr);
  }

  // Keeps the first error but still frees both output objects and all streams before returning it.
  int32_t End() {
    DeleteInputs();
    SAVStreamPtr& s = m_status->Streams();
    int32_t result = 0;
    // The write-mode objects count nothing of their own: the job's frame counters hold the real counts.
    uint32_t low = 0, high = 0;
    if (CAudioES* a = s.pOutAudio.exchange(nullptr)) {
      uint32_t frames = 0, size[2] = {};
      // Must come before the delete, as the object is the only source of the final size.
      result = a->WriteInfo(&frames, size);
      delete a;
      if (result == 0) {
        (void)m_status->GetAudioFrames(&low, &high);
        SetWord(m_status, offsetof(SqvStatus, udwNumAudioSample), low);
        StoreByteCount(m_status, 0, JoinWords(size));
      }
    }
    if (CVideoES* v = s.pOutVideo.exchange(nullptr)) {
      uint32_t frames = 0, size[2] = {};
      const int32_t rc = v->WriteInfo(&frames, size);
      delete v;
      if (rc == 0) {
        (void)m_status->GetVideoFrames(&low, &high);
        // Only the low word of the frame counter goes into the status.
        SetWord(m_status, offsetof(SqvStatus, udwNumVideoFrame), low);
        StoreByteCount(m_status, 1, JoinWords(size));
      } else if (result == 0) {
        result = rc;
      }
    }
    // Both decisions are taken before DeleteStreams, which clears the pointers they test.
    const bool videoFile = (m_format & kQvOutVideoES) && FileOutput() && m_rec.outVideo && !m_rec.videoIsPipe;
    const bool wavFile = AudioInUse() && (m_format & kQvOutLPCM) && FileOutput() && m_rec.outAudio &&
                         !m_rec.audioIsPipe;
    // The streams are destroyed first, because the steps below open the same files again by name.
    DeleteStreams();
    if (result != 0) return result;
    if (videoFile) {
      const int32_t rc = CutSequenceEnd(m_param, m_status);
      if (rc < 0) return LogError(rc, "Failed Cut Sequence-End! \n");
    }
    if (wavFile) {
      const int32_t rc = PCMWAVHeaderWrite(m_param);
      if (rc < 0) return LogError(rc, "PCMWAVHeaderWrite\n");
    }
    return 0;
  }

  // The error and the state are set before the file output thread is woken, so it can see them.
  // Nothing is freed until that thread has ended.
  int32_t ErrorEnd(int32_t code) {
    (void)SetErrorCode(m_status, code, qv::manager::kErrorModuleHost, code);
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
    WakeFileOutputThread(m_status);
    g_LogObject.PrintTrace("Wait FileOutput Thread End(es)\n");
    (void)WaitThreadEnd(FILEOUTPUT_TH_SLOT, m_rec.object);
    DeleteInputs();
    SAVStreamPtr& s = m_status->Streams();
    delete s.pOutAudio.exchange(nullptr);
    delete s.pOutVideo.exchange(nullptr);
    // The WAV header is filled in even for a failed job, so the samples already written get
    // matching lengths. The video tail is left alone here.
    const bool wavFile = AudioInUse() && (m_format & kQvOutLPCM) && FileOutput() && m_rec.outAudio &&
                         !m_rec.audioIsPipe;
    DeleteStreams();
    if (wavFile) {
      const int32_t rc = PCMWAVHeaderWrite(m_param);
      if (rc < 0) {
        (void)LogError(rc, "PCMWAVHeaderWrite\n");
        // A failed patch is only logged; the caller still gets the error that ended the job.
        return code;
      }
    }
    g_LogObject.PrintTrace("ES Thread Error End\n");
    return code;
  }

  CEncParam* m_param;
  CEncStatus* m_status;
  ESThreadRecord m_rec;
  // Zero until Init reads it, which makes AudioInUse() false and keeps ErrorEnd valid after an
  // early failure.
  uint16_t m_format = 0;
  uint16_t m_outType = 0;
};

}  // namespace

// Chooses the worker from the output format. The VOB bit is tested first, so it wins when
// elementary-stream bits are set as well.
int32_t MultiplexStreamThread(CEncObject* object) {
  if (!object) return LogError(kErrMultiplexIllegalArgument, "Multiplex thread illegal argument\n");
  uint16_t format = 0;
  if (const int32_t rc = object->Param()->GetOutFormat(&format); rc != 0) return rc;
  if (format & kQvOutVOB) return VOBFormatThread(object);
  if (format & kQvOutESBits) return ESFormatThread(object);
  // No worker runs in this case, so the error and the thread state are recorded here.
  const int32_t code = LogError(kErrMultiplexInvalidFormat, "Invalid data found\n");
  (void)SetErrorCode(object->Status(), code, qv::manager::kErrorModuleHost, code);
  object->Status()->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
  return code;
}

// The null test must come first, because the constructor already uses the object. The worker state
// lives on this thread's stack for the length of the run.
int32_t ESFormatThread(CEncObject* object) {
  if (!object) return LogError(kErrESIllegalArgument, "ESFormat thread illegal argument\n");
  ESFormat thread(object);
  return thread.Run();
}

// Like the three functions after it, this drops the pipe flag and leaves the stream in `out` for
// the caller to delete.
int32_t CreateOutputPCMWAV(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                           uint16_t outType, CStream** out) {
  bool pipe = false;
  return CreateAudioOutput<CPCMAudioES>(kPCMSpec, object, param, status, fifo, outType, out, &pipe);
}

int32_t CreateOutputAC3wTC_AUDIO(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                                 uint16_t outType, CStream** out) {
  bool pipe = false;
  return CreateAudioOutput<CAC3AudioES>(kAC3Spec, object, param, status, fifo, outType, out, &pipe);
}

int32_t CreateOutputMPEG1_AUDIO(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                                uint16_t outType, CStream** out) {
  bool pipe = false;
  return CreateAudioOutput<CMPEG1AudioES>(kMPASpec, object, param, status, fifo, outType, out, &pipe);
}

int32_t CreateOutputMPEG2_VIDEO(CEncObject* object, CEncParam* param, CEncStatus* status, CStreamManFIFO* fifo,
                                uint16_t outType, CStream** out) {
  bool pipe = false;
  return CreateVideoOutput(object, param, status, fifo, outType, out, &pipe);
}

// Reopens the finished audio file and fills in the two length fields of its WAV header. One second
// of 48 kHz 16-bit stereo is 192,000 bytes, 192,044 with the header: offset 4 gets 192,036 and
// offset 40 gets 192,000.
int32_t PCMWAVHeaderWrite(CEncParam* param) {
  std::unique_ptr<CNFileStream> file;
  uint64_t start = 0;
  int32_t rc = OpenForPatch(param, 0, &file, &start);
  if (rc != 0) return rc;
  uint32_t size[2] = {};
  rc = file->GetStreamSize(size);
  if (rc < 0) return rc;
  const uint64_t total = JoinWords(size);
  if (total <= start) return 0;  // this job wrote nothing
  uint32_t pos[2];
  SplitWords(start, pos);
  rc = file->Seek(kStreamSeekBegin, pos);
  if (rc < 0) return rc;
  std::vector<uint8_t> header;
  rc = ReadExact(file.get(), kWAVHeaderSize, &header);
  if (rc < 0) return rc;
  if (header.size() < kWAVHeaderSize) return LogError(kErrWAVHeaderShort, "Cannot read WAV header\n");
  // Patch only a header this job wrote: anything else at its start stays untouched.
  if (std::memcmp(header.data(), "RIFF", 4) != 0 || std::memcmp(header.data() + 8, "WAVE", 4) != 0 ||
      std::memcmp(header.data() + 36, "data", 4) != 0) {
    Warn("No WAV header to patch\n");
    return 0;
  }
  // The stream writes areas and not plain buffers, so the header is copied into one.
  auto area = std::make_unique<CAllocArea>();
  if (area->Open(kWAVHeaderSize) < 0) return LogError(kErrESAllocHeaderArea, "Alloc WAV header area\n");
  uint8_t* data = nullptr;
  uint32_t n = 0;
  rc = area->Index(0, &data, &n);
  if (rc < 0 || n != kWAVHeaderSize) return LogError(kErrWAVHeaderCopy, "Copy WAV header\n");
  std::memcpy(data, header.data(), kWAVHeaderSize);
  // At least 44, since a whole header was read from `start`; the subtractions below therefore
  // cannot go negative.
  uint64_t bytes = total - start;
  const bool over = bytes > kWAVMaxSize;
  // Oversized files still get a header with the capped length, and the error is returned only
  // after it is written.
  if (over) {
    Warn("Over wave file size\n");
    bytes = kWAVMaxSize;
  }
  // WAV lengths are little-endian: 192,000 is 0x0002EE00 and is stored as 00 EE 02 00.
  const auto put32 = [data](uint32_t at, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(4, static_cast<uint32_t>(bytes - 8));
  put32(40, static_cast<uint32_t>(bytes - kWAVHeaderSize));
  // Reading the header moved the file position, so it is set back to overwrite the same bytes.
  SplitWords(start, pos);
  rc = file->Seek(kStreamSeekBegin, pos);
  if (rc < 0) return rc;
  rc = file->Write(area.get(), 0);
  // On failure the local owner still frees the area.
  if (rc < 0) return rc;
  (void)area.release();  // the stream deleted it after writing
  file->Close();
  if (over) return LogError(kErrWAVOverSize, "Over wave file size\n");
  return 0;
}

// Looks for the MPEG sequence end code in the last 7 bytes of the video file and truncates the
// file there: before the code if it is to be deleted, otherwise right after it.
int32_t CutSequenceEnd(CEncParam* param, CEncStatus* status) {
  std::unique_ptr<CNFileStream> file;
  uint64_t start = 0;
  int32_t rc = OpenForPatch(param, 1, &file, &start);
  if (rc != 0) return rc;
  SqvEncParam enc{};
  rc = param->GetEncParam(&enc);
  if (rc != 0) return rc;
  g_LogObject.PrintTrace("Try to Cut SEC ===== \n");
  uint32_t size[2] = {};
  rc = file->GetStreamSize(size);
  if (rc < 0) return rc;
  const uint64_t total = JoinWords(size);
  std::vector<uint8_t> tail;
  // Only the bytes this job wrote are looked at: never before its start position.
  if (total >= start + kSECWindow) {
    // With a total of 1000 bytes the window covers offsets 993 to 999.
    uint32_t pos[2];
    SplitWords(total - kSECWindow, pos);
    rc = file->Seek(kStreamSeekBegin, pos);
    if (rc < 0) return rc;
    rc = ReadExact(file.get(), kSECWindow, &tail);
    if (rc < 0) return rc;
  }
  // Also reached when the job wrote fewer than 7 bytes. This is not an error, and the byte count
  // stored by End stays as it is.
  if (tail.empty()) {
    Warn("Cannot Read File! for Search SEC (CutSequenceEnd) \n");
    file->Close();
    return 0;
  }
  if (tail.size() != kSECWindow) return LogError(kErrSECReadSize, "Cannot Read File! for Search SEC\n");
  static constexpr uint8_t kSEC[4] = {0x00, 0x00, 0x01, 0xB7};
  uint64_t newSize = total;
  bool found = false;
  // Tries offsets 0 to 3, the last one at which four bytes still fit, and stops at the first
  // match.
  for (uint32_t at = 0; at <= kSECWindow - 4 && !found; ++at) {
    if (std::memcmp(tail.data() + at, kSEC, 4) != 0) continue;
    found = true;
    // With a total of 1000 and a match at offset 1, the code starts at 994. Deleting it gives a
    // size of 994; keeping it gives 998 and drops the two bytes after it.
    const uint64_t codeAt = total - kSECWindow + at;
    newSize = enc.isDeleteSequenceEnd ? codeAt : codeAt + 4;
  }
  if (!found) {
    // Without a match newSize still equals the total, so the file keeps its length.
    Warn("Not Found SEC (CutSequenceEnd) \n");
  } else if (newSize != total) {
    uint32_t pos[2];
    SplitWords(newSize, pos);
    // The file is cut at the current position, so the seek has to come first.
    rc = file->Seek(kStreamSeekBegin, pos);
    if (rc < 0) return rc;
    rc = file->SetEndOfFile();
    if (rc < 0) return rc;
    if (enc.isDeleteSequenceEnd) g_LogObject.PrintTrace("SEC Cut!(CutSequenceEnd) \n");
  }
  // Replaces the count stored by End with the size after the cut, leaving out whatever lies before
  // the job's start position.
  StoreByteCount(status, 1, newSize - start);
  file->Close();
  return 0;
}

namespace qv::manager {

// Installs both entry points: kESFormat runs this worker directly, while kMultiplexStream first
// chooses by output format.
void RegisterESFormatThread() {
  SetStreamProcedure(StreamProcedure::kESFormat, ESFormatThread);
  SetStreamProcedure(StreamProcedure::kMultiplexStream, MultiplexStreamThread);
}

}  // namespace qv::manager
