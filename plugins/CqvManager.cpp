/*
 * Scans for boards at construction, then runs one encode at a time through the encoder library.
 * Open starts the manager, opens the board and creates the encoder object, in that order; packets
 * follow, and End releases all three in reverse. The log's switches decide whether those library
 * calls happen, whether a parameter file is written, and whether packets reach the encoder. m_hQV
 * and m_hEObj are null while nothing is open, and Close relies on that to know what is left to
 * release.
 */
#include "plugins/CqvManager.h"

#include "plugins/PluginStatus.h"
#include "plugins/PluginTexts.h"

namespace qv::plugins {

CqvManager::CqvManager(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes)
    : m_log(log), m_calls(calls), m_boxes(boxes) {
  // No library call is made for the board here. Type 1 has bit 0 set, the bit CqvUI tests before
  // it keeps the AC-3 page, and a count of 1 stands for one board found.
  if (m_log.noEncode()) {
    m_log.Trace(texts::kNoManagerMode);
    m_board.fudwFuncID = 1;
    m_board.udwBoardID = 1234;
    m_board.udwQVID = 0;
    m_boardCount = 1;
    m_board.qvinfo.udwType = 1;
    m_board.qvinfo.udwAudioDevConnect = 1;
    m_board.qvinfo.udwVideoDevConnect = 1;
    m_board.qvinfo.udwVideoComponentMode = 1;
  } else {
    SqvInit init{};
    init.szRegistoryPath = nullptr;
    SqvInfo info{};
    // The manager is held just long enough to scan, and Open initialises it again. When this call
    // fails, the board record stays zeroed, the count stays 0, and there is no manager to exit.
    if (m_calls.initManager(&init, &info) != 0) {
      m_log.ErrorStatus(kErrManagerInit, texts::kCannotInitManager);
    } else {
      // A failed scan forces the count to 0 whatever the call stored, so the count is what tells
      // whether m_board can be relied on.
      if (m_calls.scanQV(1, &m_board, &m_boardCount) != 0) m_boardCount = 0;
      TraceSpec();
      (void)m_calls.exitManager();
    }
  }
  if (m_log.makeIniFile()) {
    m_log.Trace(texts::kIniOutMode);
    (void)m_calls.initIniFile(texts::kParamIni);
  }
  if (m_log.udMode()) m_log.Trace(texts::kDirectOutMode);
  m_log.Trace(texts::kBoardTypeLine, m_board.qvinfo.udwType);
}

// Every line passes the log's trace filter, so with tracing off this has no output and changes
// nothing.
void CqvManager::TraceSpec() {
  const SqvQVInfo& q = m_board.qvinfo;
  m_log.Trace("- SqvSpecQV ----------\n");
  m_log.Trace("udwQVID = 0x%08X\n", m_board.udwQVID);
  m_log.Trace("udwBoardID = 0x%08X\n", m_board.udwBoardID);
  m_log.Trace("fudwFuncID = 0x%08X\n", m_board.fudwFuncID);
  m_log.Trace("qvinfo.\n");
  m_log.Trace("- DumpSqvQVInfo --------\n");
  // The name and the time are two trace calls that form one output line; the first carries no line
  // end.
  auto tc = [&](const char* name, const SqvTimeCode& t) {
    m_log.Trace("%s = ", name);
    m_log.Trace("%02d:%02d:%02d:%02d\n", t.bHour, t.bMinute, t.bSecond, t.bFrame);
  };
  auto word = [&](const char* name, uint32_t v) { m_log.Trace("%s = %u\n", name, v); };
  tc("tcStart", q.tcStart);
  word("udwStartTcSample", q.udwStartTcSample);
  tc("tcStop", q.tcStop);
  word("udwStopTcSample", q.udwStopTcSample);
  word("udwC50MinorVersion", q.udwC50MinorVersion);
  word("udwC50MajorVersion", q.udwC50MajorVersion);
  word("udwCtrlMinorVersion", q.udwCtrlMinorVersion);
  word("udwCtrlMajorVersion", q.udwCtrlMajorVersion);
  word("udwAencMinorVersion", q.udwAencMinorVersion);
  word("udwAencMajorVersion", q.udwAencMajorVersion);
  word("udwPciMinorVersion", q.udwPciMinorVersion);
  word("udwPciMajorVersion", q.udwPciMajorVersion);
  tc("tcCurrent", q.tcCurrent);
  word("udwTcInputInfo", q.udwTcInputInfo);
  word("udwBoardType", q.udwBoardType);
  word("udwKByteOfMaxReceiveBuffer", q.udwKByteOfMaxReceiveBuffer);
  word("udwAudioStatus", q.udwAudioStatus);
  word("udwAudioFramesLow", q.udwAudioFramesLow);
  word("udwAudioFramesHigh", q.udwAudioFramesHigh);
  word("udwAudioDevConnect", q.udwAudioDevConnect);
  word("udwAudioDigitalIn", q.udwAudioDigitalIn);
  word("udwAudioAnalogIn", q.udwAudioAnalogIn);
  word("udwAudioFrequency", q.udwAudioFrequency);
  word("udwAudioEmphasis", q.udwAudioEmphasis);
  word("udwVideoStatus1", q.udwVideoStatus1);
  word("udwVideoStatus2", q.udwVideoStatus2);
  word("udwVideoFramesLow", q.udwVideoFramesLow);
  word("udwVideoFramesHigh", q.udwVideoFramesHigh);
  word("udwVideoDevConnect", q.udwVideoDevConnect);
  word("udwVideoD1", q.udwVideoD1);
  word("udwVideoSVideo", q.udwVideoSVideo);
  word("udwVideoComposite", q.udwVideoComposite);
  word("udwVideoComponentMode", q.udwVideoComponentMode);
  word("udwAIFBoardRevision", q.udwAIFBoardRevision);
  word("udwVideoComponent", q.udwVideoComponent);
  word("udwType", q.udwType);
  m_log.Trace("wMaxIFrameIns = %d\n", q.wMaxIFrameIns);
  m_log.Trace(texts::kBoardFunctionLine, m_board.fudwFuncID);
}

// The encoder object goes first because it was created on the board handle. Clearing each handle
// makes a second call do nothing, as does a call after End.
void CqvManager::Close() {
  if (m_hEObj) {
    (void)m_calls.endEnc(m_hEObj, nullptr);
    m_hEObj = nullptr;
  }
  if (m_hQV) {
    (void)m_calls.closeQV(m_hQV);
    m_hQV = nullptr;
  }
}

int32_t CqvManager::Open(SqvInitQV* init, SqvEncCondition* condition) {
  int32_t status = 0;
  if (m_log.udMode()) {
    m_directStop = 0;
    m_directVideo = condition->off.videoInfo;
    m_directAudio = condition->off.audioInfo;
    // The debug writers come with the direct-out work: nothing is written yet, and opening them succeeds.
    status = 0;
  }
  if (m_log.makeIniFile()) {
    (void)m_calls.initIniFile(texts::kParamIni);
    // The file names may be null, and the ini call is given an empty string in their place.
    const auto name = [](void* p) { return p ? static_cast<const char*>(p) : ""; };
    status = m_calls.setOutputFileToIni(texts::kParamIni, condition->off.fuwOutFormat, name(condition->off.pOut[1]),
                                        name(condition->off.pOut[0]), name(condition->off.pOut[0]));
    // Parameters are written only after the file names succeeded, so status keeps the first
    // failure and the box reports the pair as one result.
    if (status == 0) status = m_calls.setParamToIni(texts::kParamIni, &init->param);
    if (status == 0) {
      (void)m_boxes.Show({nullptr, texts::kIniMade, texts::kIniMadeCaption, host::MB_OK | host::MB_ICONINFORMATION, 0, 0});
    } else {
      (void)m_boxes.Show({nullptr, texts::kIniFailed, texts::kIniFailedCaption, host::MB_OK | host::MB_ICONERROR, 0, 0});
    }
  }
  // UDMode and MakeIniFileOnly both set this switch, so in either mode no handle is opened and the
  // caller gets the ini result, or 0 when no ini was asked for. Without the switch, the ini result
  // is replaced by the manager's status below, and the encode goes ahead even after a failed ini
  // write.
  if (m_log.noEncode()) return status;

  SqvInit managerInit{};
  SqvInfo info{};
  status = m_calls.initManager(&managerInit, &info);
  if (status != 0) return status;
  SqvInfoQV boardInfo{};
  status = m_calls.openQV(init, &boardInfo, &m_hQV);
  if (status != 0) {
    // From here each failure undoes just the steps that succeeded. The handle is cleared whatever
    // the call stored, because Close and HasBoardHandle judge by it.
    m_hQV = nullptr;
    (void)m_calls.exitManager();
    return status;
  }
  m_log.Trace(texts::kOutFormat, condition->off.fuwOutFormat);
  status = m_calls.createEncObject(m_hQV, condition, &m_hEObj);
  if (status != 0) {
    // No encoder object exists to end, so the board is closed and then the manager released, the
    // reverse of the order they were obtained.
    m_hEObj = nullptr;
    (void)m_calls.closeQV(m_hQV);
    m_hQV = nullptr;
    (void)m_calls.exitManager();
    return status;
  }
  return 0;
}

int32_t CqvManager::AddVideoPacket(const void* data, uint32_t bytes, uint16_t* request, SqvStatus* status,
                                   uint32_t frame) {
  (void)frame;  // names the debug writer's frame file
  // Direct out: the wrapper asks for audio next; the frame writer comes with the direct-out work.
  return AddPacket(kQvPacketVideoRGB, "video packet --------\n", data, bytes, request, status, 2);
}

int32_t CqvManager::AddAudioPacket(const void* data, uint32_t bytes, uint16_t* request, SqvStatus* status,
                                   uint32_t frame) {
  (void)frame;
  // Direct out answers 1 here and 2 for video, so a caller that follows the request word
  // alternates between the two media.
  return AddPacket(kQvPacketAudio, "audio packet --------\n", data, bytes, request, status, 1);
}

// Both media share this path and the one m_packet record, which is overwritten by each call.
// Outside direct out it needs the encoder object that a successful Open leaves behind.
int32_t CqvManager::AddPacket(uint32_t type, const char* heading, const void* data, uint32_t bytes,
                              uint16_t* request, SqvStatus* status, uint16_t directRequest) {
  m_packet.fudwType = type;
  m_packet.udwByteOfData = bytes;
  // Zero bytes mark the end of a medium, so the pointer is dropped even if the caller passed one.
  m_packet.pData = bytes != 0 ? data : nullptr;
  m_log.Trace("%s", heading);
  m_log.Trace("fudwType = %d\n", m_packet.fudwType);
  m_log.Trace("udwByteOfData = %d\n", m_packet.udwByteOfData);
  m_log.Trace("pData = %d\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_packet.pData)));
  m_log.Trace("--------\n");
  if (!m_log.udMode()) return m_calls.addPacketOFFEnc(m_hEObj, &m_packet, request, status, nullptr);
  *request = directRequest;
  return 0;
}

int32_t CqvManager::End(SqvStatus* status) {
  // Open took nothing in this mode, so there is nothing to release, and *status is left untouched.
  if (m_log.noEncode()) return 0;
  const int32_t ended = m_calls.endEnc(m_hEObj, status);
  // The first error the encode recorded; when it recorded none, a failed end (its wait, the object's deletion)
  // must not pass as a clean encode.
  int32_t result = status->dwErrorCode;
  // With a recorded error of 7 and an end result of 5 the caller gets 7; with 0 and 5 it gets 5.
  if (result == 0) result = ended;
  m_hEObj = nullptr;
  (void)m_calls.closeQV(m_hQV);
  m_hQV = nullptr;
  (void)m_calls.exitManager();
  return result;
}

}  // namespace qv::plugins
