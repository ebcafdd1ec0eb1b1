/*
 * Runs the stream thread of a job that multiplexes encoded audio and video into a VOB or a program
 * stream; the control flow is shared, and a MuxDriver supplies what differs between the two kinds.
 * Init builds the input streams on the job's FIFOs, then the output, and starts the file-output
 * thread. The loop after it is pull-driven: the pending request names the medium wanted next,
 * Serve reads one packet of it and hands it to the driver, and that write sets the next request
 * until it asks for the end. Success leaves through End and failure through ErrorEnd, which both
 * delete the inputs before the multiplexer and the streams.
 */
#include "manager/jobs/MuxFormatThread.h"

#include <cstddef>
#include <new>
#include <vector>

#include "QvMpgRecords.h"
#include "manager/AudioInputs.h"
#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/VideoInputs.h"
#include "manager/jobs/ESFormatThread.h"
#include "manager/jobs/FileOutputThread.h"
#include "manager/jobs/ReadRounds.h"
#include "manager/jobs/RefusedOutput.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/Wait.h"
#include "stream/areas/CPESArea.h"
#include "stream/es/CAudioES.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/es/CVideoES.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/fifo/CAudioFIFOStream.h"
#include "stream/fifo/CAudioRawFIFOStream.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/fifo/CStreamManFIFO.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "stream/files/CNFileStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::stream {

namespace {

// The values the driver leaves in m_request; Serve refuses a request that is neither video nor
// audio, and the end value stops Loop before Serve sees it.
constexpr uint16_t kRequestVideo = 10;
constexpr uint16_t kRequestAudio = 20;
constexpr uint16_t kRequestEnd = 30;

// One object serves one job. It owns the two FIFO input streams and the output stream, while the
// elementary streams and the output-request FIFO hang on the job's status and are taken from there
// for deletion.
class MuxFormat {
 public:
  // Dereferences object at once, so the caller must have ruled out null.
  MuxFormat(CEncObject* object, MuxDriver* driver)
      : m_object(object), m_param(object->Param()), m_status(object->Status()), m_driver(driver) {}

  int32_t Run() {
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_INIT);
    int32_t rc = Init();
    if (rc < 0) return ErrorEnd(rc);
    if (!m_driver->IsVOB()) g_LogObject.PrintTrace("Hide : Start PSFormatLoop\n");
    rc = Loop();
    if (rc < 0) return ErrorEnd(rc);
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
    // The output thread has to be finished before End deletes the request FIFO and the output
    // stream that were set up for it.
    rc = FinishFileOutput(m_object);
    if (rc < 0) return ErrorEnd(rc);
    rc = End();
    // A failure here is only recorded: ErrorEnd would wait for the output thread and call the
    // driver's Finish a second time.
    if (rc < 0) (void)SetErrorCode(m_status, rc, qv::manager::kErrorModuleHost, rc);
    return rc;
  }

 private:
  const char* Kind() const { return m_driver->IsVOB() ? "VOB" : "PS"; }
  // Meaningful only once Init has read m_format. Input creation, the read mask and the wait events
  // all rely on it, so the three agree on where LPCM comes from.
  bool RawAudio() const { return m_status->Fifo().pRawFIFO.load() && (m_format & kQvOutLPCM); }

  // Whatever is created here is stored in a member or in the status straight away, so a return at
  // any step leaves ErrorEnd able to free it.
  int32_t Init() {
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_STANDBY);
    int32_t rc = m_param->GetOutFormat(&m_format);
    if (rc != 0) return rc;
    if (!FormatAccepted()) return LogError(kErrMuxIllegalOutFormat, "Illegal OutFormat\n");

    SqvEncParam enc{};
    rc = m_param->GetEncParam(&enc);
    if (rc != 0) return rc;
    // Cleared and filled before the input creators run, since they and CreateOutput all receive
    // this one record.
    m_ps = SPSParams{};
    m_ps.fuwOutFormat = m_format;
    if (!m_driver->IsVOB()) FillPSParams(enc);

    FIFO_Ptr& fifo = m_status->Fifo();
    CEncodeFIFO* encode = fifo.pEncodeFIFO.Get();
    if (m_format & kQvOutAudioBits) {
      if (RawAudio()) {
        auto* s = new (std::nothrow) CAudioRawFIFOStream;
        if (!s) return LogError(kErrMuxAllocAudioInput, "Alloc CAudio RawFIFO(%d)\n", qv::sys::GetLastError());
        // Stored before Open, so that a failed Open still leaves the stream to DeleteStreams.
        m_inAudio = s;
        rc = s->Open(fifo.pRawFIFO.load());
      } else {
        if (!encode) return LogError(kErrESNoEncodeFIFO, "No EncodeFIFO\n");
        auto* s = new (std::nothrow) CAudioFIFOStream;
        if (!s) return LogError(kErrMuxAllocAudioInput, "Alloc CAudio EncodeFIFO(%d)\n", qv::sys::GetLastError());
        m_inAudio = s;
        rc = s->Open(encode);
      }
      if (rc < 0) return rc;
      // One audio input at most: LPCM wins over AC-3, and MPEG-1 audio is what remains when
      // neither bit is set.
      auto* create = (m_format & kQvOutLPCM)  ? CreateInputPCMWAV
                     : (m_format & kQvOutAC3) ? CreateInputAC3wTC_AUDIO
                                                  : CreateInputMPEG1_AUDIO;
      rc = create(m_object, m_param, m_status, m_inAudio, &m_ps);
      if (rc < 0) return rc;
    }
    // A program stream gets a video input even when its format has no video bit; ReadMask then
    // leaves the video blocks out. A VOB gets one only with the bit.
    if (!m_driver->IsVOB() || (m_format & kQvOutVideoES)) {
      if (!encode) return LogError(kErrESNoEncodeFIFO, "No EncodeFIFO\n");
      auto* s = new (std::nothrow) CVideoFIFOStream;
      if (!s) return LogError(kErrMuxAllocVideoInput, "Alloc CVideoFIFO(%d)\n", qv::sys::GetLastError());
      m_inVideo = s;
      rc = s->Open(encode);
      if (rc < 0) return rc;
      rc = m_driver->IsVOB() ? CreateInputMPEG2_VIDEO(m_object, m_param, m_status, m_inVideo, &m_ps)
                             : CreateInputMPEG2_VIDEO_forPS(m_object, m_param, m_status, m_inVideo, &m_ps);
      if (rc < 0) return rc;
    }

    rc = m_param->GetOutType(&m_outType);
    if (rc != 0) return rc;
    auto* out = new (std::nothrow) CStreamManFIFO;
    // The object can exist and still have failed to set itself up, so both cases are refused;
    // deleting null is harmless.
    if (!out || !out->IsValid()) {
      delete out;
      return LogError(kErrFileOutputNoFIFO, "Alloc StreamManFIFO(%d)\n", qv::sys::GetLastError());
    }
    fifo.pStreamManFIFO.store(out);
    // m_request is still 0 here, which Serve would refuse, so the driver has to set the first
    // request in this call.
    rc = m_driver->CreateOutput(m_object, m_param, m_status, out, m_outType, &m_ps, &m_request, &m_output);
    if (rc < 0) return rc;

    // The media this thread reads are set before its init event lets the receive thread add blocks: a block
    // added under the default mask would keep a medium nobody reads (LPCM in a program stream) and never free.
    if (encode) encode->SetReadStatus(ReadMask());

    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_STANDBY);
    // Started only now because the request FIFO and the output must both exist before the thread
    // runs.
    rc = StartThread(FILEOUTPUT_TH_SLOT, m_object, FileOutputThread);
    if (rc < 0) {
      (void)LogError(rc, "Start FileOutput thread status IDLE\n");
      m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
      return rc;
    }
    // Signalled as the last step: once the event is set, nothing in Init can fail any more.
    const auto init = m_status->GetInitFinishEvent(STREAM_TH_SLOT);
    if (!init) return LogError(kErrMuxStandbyEventNull, "%s thread Standby event is NULL\n", Kind());
    init->Set();
    return 0;
  }

  /// The refusals at init. Beyond the basic check of each kind, a program stream refuses two things it cannot
  /// serve: LPCM from the raw FIFO (the program stream never reads it, so the application's producer would block
  /// on a full raw FIFO), and AC-3 together with MPEG audio (the multiplexer carries one audio stream and its
  /// headers would be sized for two).
  bool FormatAccepted() const {
    // Without the VOB bit, audio alone or video alone passes, but both together are refused.
    if (m_driver->IsVOB())
      return (m_format & kQvOutVOB) || !((m_format & kQvOutAudioBits) && (m_format & kQvOutVideoES));
    if (!(m_format & kQvOutProgram) && (m_format & (kQvOutVideoES | kQvOutAC3 | kQvOutMPEG1Audio)))
      return false;
    if (RawAudio()) return false;
    // Unequal unless both bits are set, so no audio or a single kind passes.
    return (m_format & (kQvOutAC3 | kQvOutMPEG1Audio)) != (kQvOutAC3 | kQvOutMPEG1Audio);
  }

  // The sizes grow with each stream carried. Video with AC-3 gives a system header of 12 + 3 + 3 =
  // 18 bytes and a stream map of 16 + 9 + 18 = 43, or 44 for dual mono.
  void FillPSParams(const SqvEncParam& enc) {
    const bool video = m_format & kQvOutVideoES;
    const bool mpa = m_format & kQvOutMPEG1Audio;
    const bool ac3 = m_format & kQvOutAC3;
    m_ps.fuwOutFormat = m_format;
    m_ps.uwSystemHeaderSize = static_cast<uint16_t>(12 + (video ? 3 : 0) + (mpa ? 3 : 0) + (ac3 ? 3 : 0));
    m_ps.uwProgramStreamMapSize = static_cast<uint16_t>(16 + (video ? 9 : 0) + (mpa ? 7 : 0) + (ac3 ? 18 : 0));
    // the AC-3 descriptor carries a second language byte for 1+1 (dual mono)
    if (ac3 && enc.ac3Param.fuwAudioCodingMode == 0) ++m_ps.uwProgramStreamMapSize;
    const SqvMUXParam mux = enc.muxParam;
    m_ps.udwSystemBitRate = mux.udwSystemBitRate;
    m_ps.udwAudioStartPTS = mux.udwAudioStartPTS;
    m_ps.udwVideoStartPTS = mux.udwVideoStartPTS;
    m_ps.udwAudioID = mux.udwAudioID;
    m_ps.udwVideoID = mux.udwVideoID;
    m_ps.isSystemRateControl = mux.isSystemRateControl;
    m_ps.isCopyright = mux.isCopyright;
    m_ps.uwPackSize = static_cast<uint16_t>(mux.wPackSize);
    // Without AC-3 these fields keep the zeros Init gave them.
    if (ac3) {
      const SqvQVAudioAC3Param a = enc.ac3Param;
      m_ps.fuwSampleRate = a.fuwSampleRate;
      m_ps.fuwBitRate = a.fuwBitRate;
      m_ps.fuwBitStreamMode = a.fuwBitStreamMode;
      m_ps.fuwAudioCodingMode = a.fuwAudioCodingMode;
      m_ps.fuwSurroundMode = a.fuwSurroundMode;
      m_ps.isCopyrightProtected = a.isCopyrightProtected;
      m_ps.isOriginal = a.isOriginal;
    }
  }

  // For a program stream the mask follows the format bits: AC-3 with video gives all three media,
  // MPEG audio alone gives audio only, and LPCM adds nothing.
  uint16_t ReadMask() const {
    uint32_t mask = EFIFO_AUDIO | EFIFO_VIDEO | EFIFO_PICTURE;
    if (!m_driver->IsVOB()) {
      mask = (m_format & (kQvOutAC3 | kQvOutMPEG1Audio)) ? uint32_t{EFIFO_AUDIO} : 0u;
      if (m_format & kQvOutVideoES) mask |= EFIFO_VIDEO | EFIFO_PICTURE;
    }
    // Raw LPCM arrives through the raw FIFO, so the encode FIFO's audio has no reader here. A VOB
    // with such audio is left with video and picture.
    if (RawAudio()) mask &= ~uint32_t{EFIFO_AUDIO};
    return static_cast<uint16_t>(mask);
  }

  // Returns 0 only when the driver has asked for the end; every other way out is a negative code
  // that Run passes to ErrorEnd.
  int32_t Loop() {
    CEncodeFIFO* encode = m_status->Fifo().pEncodeFIFO.Get();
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
    if (CVideoES* video = m_status->Streams().pInVideo.load()) {
      rc = m_driver->PrepareVideo(m_status, video);
      if (rc < 0) return rc;
    }

    std::vector<qv::sys::Waitable*> handles(events.begin(), events.end());
    handles.push_back(&m_status->FailedEvent());  // a failed job ends the wait as its time-out would
    // The failure event is appended last, so its wait index equals the number of add events: 1
    // with the encode FIFO alone, 2 with the raw FIFO as well. It is kept out of the list given to
    // ReadRounds.
    const uint32_t failed = qv::sys::kWaitObject0 + static_cast<uint32_t>(events.size());
    qv::manager::ReadRounds rounds(events, "Reset ReadEvent\n");
    while (m_request != kRequestEnd) {
      if (rounds.MustWait()) {
        const uint32_t w = qv::sys::WaitForAny(handles, qv::sys::CurrentTimeouts().workerEventMs);
        // None of these three results ends the job by itself; they only prompt a look at why no
        // data came.
        if (w == qv::sys::kWaitTimeout || w == qv::sys::kWaitFailed || w == failed) {
          const SqvStatus st = m_status->ReadStatus();
          const int32_t other = st.dwErrorCode;
          // Another thread has already failed, so its code is returned and becomes this thread's
          // result too.
          if (other < 0) {
            g_LogObject.PrintWarning("! Warning : ");
            g_LogObject.PrintWarning("ES Stream Th. end by Other Th error\n");
            return other;
          }
          const uint32_t receive = m_status->GetThreadStat(RECEIVE_TH_SLOT);
          if (receive != TH_STAT_STANDBY && receive != TH_STAT_RUN) {
            // The receive thread is gone: whatever it left is served before the job is given up.
            bool wrote = false;
            // Each round that still writes something keeps the loop going, so leftovers drain one
            // packet at a time and may even reach the end request. The error comes only when a
            // round finds nothing.
            rc = Serve(&wrote);
            if (rc < 0) return rc;
            if (wrote) {
              rounds.Done(true);
              continue;
            }
            return LogError(kErrMuxReceiveThreadEnd, "ES Stream Th. end by Receive Th error\n");
          }
          // The receive thread is still alive, so the source is merely slow and the wait starts
          // again.
          continue;
        }
      }
      bool wrote = false;
      rc = Serve(&wrote);
      if (rc < 0) return rc;
      rounds.Done(wrote);
    }
    return 0;
  }

  /// Serves the pending request once; *wrote tells whether the multiplexer took a packet or an end.
  int32_t Serve(bool* wrote) {
    *wrote = false;
    uint32_t isEnd = 0;
    int32_t rc = 0;
    if (m_request == kRequestAudio) {
      CAudioVOB_PES pes;
      rc = m_driver->ReadAudio(m_status, m_status->Streams().pInAudio.load(), &pes, &isEnd);
      if (rc < 0) return rc;
      // Nothing to read yet: *wrote stays false and the request stays pending, so the same medium
      // is tried again. An empty packet with the end flag does go on, because the multiplexer must
      // learn that the medium has ended.
      if (pes.IsEmpty() && !isEnd) return 0;
      rc = m_driver->WriteAudio(m_status, &pes, static_cast<int32_t>(isEnd), &m_request);
      if (rc < 0) {
        DeleteArea(pes);
        return rc;
      }
    } else if (m_request == kRequestVideo) {
      CVideoVOB_PES pes;
      rc = m_driver->ReadVideo(m_status, m_status->Streams().pInVideo.load(), &pes, &isEnd);
      if (rc < 0) return rc;
      if (pes.IsEmpty() && !isEnd) return 0;
      // On success this also replaces m_request, which decides the medium of the next call.
      rc = m_driver->WriteVideo(m_status, &pes, static_cast<int32_t>(isEnd), &m_request);
      if (rc < 0) {
        DeleteArea(pes);
        return rc;
      }
    } else {
      // Also catches the initial 0, should no request have been set.
      return LogError(kErrMuxUnknownRequest, "Unknown %s request\n", Kind());
    }
    *wrote = true;
    StoreProgress();
    return 0;
  }

  /// A packet the multiplexer refused before taking it is still the record's.
  template <typename PES>
  static void DeleteArea(const PES& pes) {
    // Starts as null, so a record without an area leads to a harmless delete.
    CPESArea* area = nullptr;
    (void)pes.GetPESArea(&area);
    delete area;
  }

  void StoreProgress() {
    uint32_t frames = 0, samples = 0, bytes[2] = {};
    uint16_t word = 0;
    // When the driver has no figures to give, the last stored ones stay.
    if (!m_driver->GetStatus(m_status, &frames, &samples, bytes, &word)) return;
    m_status->SetStatusWord(offsetof(SqvStatus, udwNumVideoFrame), frames);
    m_status->SetStatusWord(offsetof(SqvStatus, udwNumAudioSample), samples);
    m_status->SetStatusWord(offsetof(SqvStatus, udwByteOfDataHigh), bytes[0]);
    m_status->SetStatusWord(offsetof(SqvStatus, udwByteOfData), bytes[1]);
    // Warnings are ORed in, so one reported earlier is not lost when a later word lacks it.
    m_status->OrStatusHalf(offsetof(SqvStatus, fuwMultiplexWarning), word);
  }

  void DeleteInputs() {
    SAVStreamPtr& s = m_status->Streams();
    // The exchange leaves null behind, so a second call deletes nothing and later readers of the
    // status find no dangling pointer.
    delete s.pInAudio.exchange(nullptr);
    delete s.pInVideo.exchange(nullptr);
  }

  /// The multiplexer goes before the streams it writes to; the output-request FIFO last, as its discarded
  /// requests name those streams only by pointer.
  void DeleteStreams() {
    m_driver->DeleteMux(m_status);
    delete m_inAudio;
    delete m_inVideo;
    delete m_output;
    m_inAudio = m_inVideo = m_output = nullptr;
    delete m_status->Fifo().pStreamManFIFO.exchange(nullptr);
  }

  int32_t End() {
    uint16_t format = 0, outType = 0;
    int32_t rc = m_param->GetOutFormat(&format);
    if (rc == 0) rc = m_param->GetOutType(&outType);
    if (rc != 0) return rc;
    DeleteInputs();
    // Has to come before DeleteStreams, which deletes the multiplexer the figures come from.
    if (m_driver->IsVOB()) StoreProgress();  // the last VOBU's packs count as well
    DeleteStreams();
    if (!m_driver->IsVOB()) g_LogObject.PrintTrace("StreamDelete finished\n");
    // The last argument tells the driver whether the job failed; ErrorEnd passes true.
    return m_driver->Finish(m_param, format, outType, false);
  }

  // Records the failure first, then wakes the output thread and waits for it, and only then
  // deletes what that thread may be using. The code passed in is returned unchanged, whatever the
  // clean-up calls report.
  int32_t ErrorEnd(int32_t code) {
    (void)SetErrorCode(m_status, code, qv::manager::kErrorModuleHost, code);
    m_status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
    WakeFileOutputThread(m_status);
    g_LogObject.PrintTrace("Wait FileOutput Thread End(vob)\n");
    (void)WaitThreadEnd(FILEOUTPUT_TH_SLOT, m_object);
    // The multiplexer counted the packs it handed on; those still queued or staged when the job failed (a full
    // disk) never reach the file, so the count is what the file got.
    if (const auto* file = dynamic_cast<const CNFileStream*>(m_output)) {
      uint32_t bytes[2];
      // Must run while m_output still exists. The 64-bit count is stored as high and low words:
      // 5,000,000,000 bytes give 1 and 705,032,704.
      SplitWords(file->BytesWritten(), bytes);
      m_status->SetStatusWord(offsetof(SqvStatus, udwByteOfDataHigh), bytes[0]);
      m_status->SetStatusWord(offsetof(SqvStatus, udwByteOfData), bytes[1]);
    }
    DeleteInputs();
    DeleteStreams();
    uint16_t format = 0, outType = 0;
    if (m_param->GetOutFormat(&format) == 0 && m_param->GetOutType(&outType) == 0) {
      // Reached after DeleteStreams, so the output stream is already gone when its files are
      // removed. Only file output qualifies; other types go to the branch below.
      if (outType == kQvOutTypeFile && qv::manager::NothingWasWritten(m_status)) {
        // Refused before any picture or audio reached the output: nothing of it is a result.
        (void)qv::manager::RemoveOutputFiles(m_param);
        (void)m_driver->Finish(m_param, 0, outType, true);  // frees what the driver holds, writes nothing
      } else {
        (void)m_driver->Finish(m_param, format, outType, true);
        // A VOB file keeps what was written, with its navigation packs; the status says so.
        if (m_driver->IsVOB() && (outType == kQvOutTypeFile || outType == kQvOutTypeTarget))
          m_status->OrStatusHalf(offsetof(SqvStatus, fuwMultiplexWarning), kQvMuxWarningOutputKept);
      }
      g_LogObject.PrintTrace("%s Thread Error End\n", Kind());
    }
    return code;
  }

  // The object, its parameters, its status and the driver are borrowed and never deleted here.
  CEncObject* m_object;
  CEncParam* m_param;
  CEncStatus* m_status;
  MuxDriver* m_driver;
  // the thread's stream record
  CStream* m_inAudio = nullptr;
  CStream* m_inVideo = nullptr;
  CStream* m_output = nullptr;
  SPSParams m_ps{};
  uint16_t m_request = 0;
  uint16_t m_format = 0;
  uint16_t m_outType = 0;
};

}  // namespace

// Runs the whole job on the calling thread and returns when it is over. With a null argument there
// may be no status to record the failure in, so it is only logged and returned; a null driver is
// reported as PS.
int32_t RunMuxFormatThread(CEncObject* object, MuxDriver* driver) {
  if (!object || !driver) {
    return LogError(kErrMuxIllegalArgument, "%sFormat thread illegal argument\n",
                    driver && driver->IsVOB() ? "VOB" : "PS");
  }
  MuxFormat thread(object, driver);
  return thread.Run();
}

}  // namespace qv::stream
