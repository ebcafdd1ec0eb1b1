/*
 * Cuts an MPEG-2 video stream into PES packets with PTS and DTS, for DVD packs or for a
 * program-stream multiplexer. ReadPES lets the assembler gather one packet's payload, with this
 * object answering how much to read and counting pictures as they pass; it then builds the header
 * from those counts and wraps both in a CPESArea. A null multiplexer selects the DVD form, which
 * stamps packets that start a GOP, while the other form stamps packets in which a picture starts.
 * CopyPSParams has to run before ReadForPS, since the pack sizes and the stream id come from its
 * copy.
 */
#include "stream/es/CMPEG2VideoES.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "stream/areas/CMultiPluralArea.h"
#include "stream/areas/CPESArea.h"
#include "stream/es/PESConstants.h"
#include "stream/es/TimeStamp.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;
using qv::stream::PSMuxPort;

namespace {

constexpr uint32_t kVOBRequest = 2025;  // 2034 less the 9 bytes every PES header has
constexpr uint32_t kPESHeaderMax = 29;  // 9 + PTS + DTS + P-STD extension + 7 stuffing bytes

constexpr SVideoVOBParam kDefaultVOBParam = {0, 0, 1, kPESDefaultInitialPTS};

// Both forms count a short last read as its whole request: the program-stream multiplexer's buffer accounting
// takes the packet's read size as it stands.
constexpr qv::stream::VideoPESAssembler::Setup kAssemblerSetup = {
    kErrVideoESMultiAreaAlloc, kErrVideoESResultUnknown, /*traceDetails=*/true, /*shortReadCountsRequest=*/true};

// Periods times counts stay exact in 64 bits; the time stamps themselves are 32-bit clock values that wrap.
uint32_t Ticks(uint32_t period, uint32_t count) { return static_cast<uint32_t>(uint64_t{period} * count); }

}  // namespace

CMPEG2VideoES::CMPEG2VideoES() : m_pes(kAssemblerSetup) { ResetState(); }

CMPEG2VideoES::~CMPEG2VideoES() { Close(); }

// Also puts the parameter block back to its defaults, so settings made before a Close are lost and
// must be made again.
void CMPEG2VideoES::ResetState() {
  m_VOBParam = kDefaultVOBParam;
  m_isReadMode = 1;
  m_udwPTS = 0;
  m_udwDTS = 0;
  m_udwPictureCount = 0;
  m_udwTotalFrame = 0;
  m_dwDistance = 0;
  m_udwPictureStartInPESPacket = 0;
  m_fisWritePTS_DTS = 0;
  m_udwTrueVideoPicSize = 0;
  m_udwLastVideoPicSize = 0;
  m_PSParams = SPSParams{};
}

int32_t CMPEG2VideoES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  const int32_t status = CAVStream::Open(stream, destination);
  if (status < 0) return status;
  m_pStream = stream;
  m_pes.SetFirstPES(true);
  // The destination alone decides the mode: without one the stream is read, with one it is
  // written.
  m_isReadMode = destination == nullptr ? 1 : 0;
  m_pDst = destination;
  return 0;
}

void CMPEG2VideoES::Close() {
  m_pes.Reset();  // a packet in progress holds pieces of the input's blocks: freed before the input goes
  CAVStream::Close();
  m_pStream = nullptr;
  m_pDst = nullptr;
  ResetState();
}

int32_t CMPEG2VideoES::Read(CVideoVOB_PES* pes, uint32_t* isEnd) {
  *isEnd = 0;
  if (!m_isReadMode) return LogError(kErrVideoESNotReadMode, "Not Read Mode! (CMPEG2VideoES::Read)\n");
  return ReadPES(pes, isEnd, nullptr);
}

int32_t CMPEG2VideoES::ReadForPS(CVideoVOB_PES* pes, uint32_t* isEnd, PSMuxPort* mux) {
  g_LogObject.PrintTrace("Hide : CMPEG2VideoES::Read (for PS)\n");
  *isEnd = 0;
  if (!m_isReadMode) return LogError(kErrVideoESNotReadMode, "Not Read Mode! (CMPEG2VideoES::Read)\n");
  // Decided afresh for each packet: OnChunkRead raises it during gathering and the header builder
  // reads it. Left set, it would put time stamps on packets where no picture starts. A picture
  // start noted but not yet stamped stays pending.
  m_fisWritePTS_DTS = 0;
  return ReadPES(pes, isEnd, mux);
}

int32_t CMPEG2VideoES::CopyPSParams(PSMuxPort* mux) {
  // Pack, map and system header sizes are taken from this copy for every later packet; ReadForPS
  // does not refresh it.
  const int32_t status = mux->GetPSParams(&m_PSParams);
  return status < 0 ? status : 0;
}

int32_t CMPEG2VideoES::WriteInfo(uint32_t* frames, uint32_t size[2]) {
  if (m_isReadMode) return LogError(kErrVideoESNotWriteMode, "Not Write Mode! (CMPEG2VideoES::WriteInfo)\n");
  *frames = m_udwTotalFrame;
  const int32_t status = GetStreamSize(size);
  return status < 0 ? status : 0;
}

int32_t CMPEG2VideoES::ReadPES(CVideoVOB_PES* pes, uint32_t* isEnd, PSMuxPort* mux) {
  // 23 is the 14-byte pack header plus the 9 fixed PES header bytes. A 2048-byte pack without map
  // or system header gives 2025, the same as the DVD form.
  uint32_t request =
      mux ? uint32_t{m_PSParams.uwPackSize} - m_PSParams.uwProgramStreamMapSize - m_PSParams.uwSystemHeaderSize - 23
          : kVOBRequest;
  // 5 + 5 + 3 bytes: 2025 becomes 2012, the room the header builder allows the first packet. Being
  // under 2025, it also keeps NextChunk from taking off the GOP's 10 bytes a second time.
  if (m_pes.IsFirstPES()) request -= 13;  // PTS, DTS and the P-STD extension of the first packet
  qv::stream::VideoPayload payload;
  m_pMux = mux;  // the form's answers during this gathering are those of this multiplexer
  int32_t status = m_pes.Gather(*this, *this, request, &payload, isEnd);
  // Cleared before the status is looked at, so a failed gathering leaves no pointer behind.
  m_pMux = nullptr;
  if (status < 0) return status;
  std::unique_ptr<CMultiPluralArea> area(payload.area);
  // No payload is a success that leaves `pes` unfilled; the caller has to go by `*isEnd`.
  if (payload.dataSize == 0 || !area) return 0;

  std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[kPESHeaderMax]);
  if (!header) return LogError(kErrVideoESHeaderAlloc, "Cannnot Allocate PES-Header! (CMPEG2VideoES::Read)\n");
  uint32_t headerSize = 0;
  uint32_t padding = 0;
  status = MakePESHeaderwithInfo(payload.dataSize, payload.attribute, header.get(), &headerSize, &padding, mux);
  if (status < 0) return status;
  std::unique_ptr<CPESArea> pesArea(new (std::nothrow) CPESArea);
  if (!pesArea)
    return LogError(kErrVideoESPESAreaAlloc, mux ? "Cannot Allocate PES-Area! (CMPEG2VideoES::Read)\n"
                                                 : "Cannot Allocate PEA-Area! (CMPEG2VideoES::Read)\n");
  status = pesArea->Open(header.get(), headerSize, area.get(), padding);
  if (status < 0) return status;
  area.release();  // the PES area owns the payload now
  pes->Set(pesArea.release(), payload.frameCount, payload.attribute);
  return 0;
}

// ---- the DVD and program-stream forms --------------------------------------------------------------------------

int32_t CMPEG2VideoES::OnPictureHeader(uint32_t* /*request*/) {
  const SPictureData& picture = m_pes.Header().Current();
  // This count restarts whenever time stamps are based on it and becomes the next DTS step; the
  // total below keeps running.
  m_udwPictureCount += 1;
  m_udwTotalFrame += 1;
  if (!m_pMux) {
    if (picture.PicType() == 1) m_dwDistance = picture.TSdistance();
    return 0;
  }
  // The stream's first picture is noted as starting in this packet at once; later ones are noted
  // in OnStuffingEnd.
  if (m_udwTotalFrame == 1 && m_udwPictureStartInPESPacket == 0) {
    m_udwPictureStartInPESPacket = m_udwPictureCount;
    m_udwPictureCount = 0;
    m_dwDistance = picture.TSdistance();
  }
  g_LogObject.PrintTrace("Stuff High %d\n", picture.Phd[3] >> 16);
  g_LogObject.PrintTrace("Stuff Low %d\n", picture.Phd[3] & 0xFFFF);
  g_LogObject.PrintTrace("All-Size High %d\n", picture.Phd[4] >> 16);
  g_LogObject.PrintTrace("All-Size Low %d\n", picture.Phd[4] & 0xFFFF);
  g_LogObject.PrintTrace("m_udwRestPicSize %d\n", m_pes.RestSize());
  // Adds this picture's stuffing to the video size saved at the previous header, so it must come
  // before the saved size is replaced. A saved 30000 and a stuffing of 500 report 30500; the first
  // picture reports its stuffing alone.
  m_udwTrueVideoPicSize = m_udwLastVideoPicSize + picture.Stuffing();
  m_udwLastVideoPicSize = m_pes.VideoSize();
  g_LogObject.PrintTrace("UHide : m_udwTrueVideoPicSize =%d\n", m_udwTrueVideoPicSize);
  g_LogObject.PrintTrace("UHide : m_udwLastVideoPicSize =%d\n", m_udwLastVideoPicSize);
  int32_t status = m_pMux->PushVideoPictureSize(m_udwTrueVideoPicSize);
  if (status < 0) return status;
  status = m_pMux->SetTotalVideoFrame(m_udwTotalFrame);
  if (status < 0) return status;
  g_LogObject.PrintTrace("UHide : m_udwPictureCount ++ (=%d)\n", m_udwPictureCount);
  g_LogObject.PrintTrace("UHide : m_udwTotalFrame ++ (=%d)\n", m_udwTotalFrame);
  return 0;
}

// Returns how many bytes of the current section to read next, or 0 when the packet is full.
// Lowering `*request` reserves header room for time stamps, and the lowered value holds for the
// rest of the packet.
uint32_t CMPEG2VideoES::NextChunk(uint32_t* request, bool gopStart) {
  uint32_t& R = *request;
  const uint32_t readSize = m_pes.ReadSize();
  const uint32_t rest = m_pes.RestSize();
  if (!m_pMux) {
    // Happens once per packet: after it R is 2015, below the limit tested here.
    if (gopStart && R >= kVOBRequest) R -= 10;  // the GOP's packet carries PTS and DTS
    return R > readSize ? std::min(rest, R - readSize) : 0;
  }

  const uint32_t P = uint32_t{m_PSParams.uwPackSize} - 23;
  const uint32_t M = uint32_t{m_PSParams.uwProgramStreamMapSize} + m_PSParams.uwSystemHeaderSize;
  // R starts at P - M at most, so this holds only for a pack without map or system header and
  // before any room was taken off.
  if (gopStart && R >= P) {
    R -= 10;
    g_LogObject.PrintTrace("HHide : ResuestSize -= 10 : %d\n", R);
  } else if (m_udwPictureStartInPESPacket != 0 && R >= P - M && m_udwTotalFrame != 1) {
    // A picture start is still waiting for its time stamps. R then falls below P - M, so neither
    // branch can take the 10 bytes again. The first frame is left out because its packet's request
    // was already cut by 13.
    R -= 10;
    g_LogObject.PrintTrace("HHide : RequesetSize -= 10\n");
  }
  g_LogObject.PrintTrace("HHide : m_udwRestPicSize : %d, RequestSize : %d, m_udwReadSize : %d\n", rest, R,
                         readSize);
  const uint32_t room = R > readSize ? R - readSize : 0;
  if (rest > room) return room;
  // With P = 2025, M = 0, 1000 bytes read and 1018 left, the section would end at 2018, past 2015.
  // R drops to 2015 and 1015 bytes are read; the last 3 go to the next packet.
  if (uint64_t{readSize} + rest > uint64_t{P} - M - 10) {
    // The section ends in this packet: the next picture may start in it and bring time stamps, keep their room.
    R -= 10;
    g_LogObject.PrintTrace("HHide : RequestSize is modified !! : %d\n", R);
    return R > readSize ? std::min(rest, R - readSize) : 0;
  }
  return rest;
}

// Requires real video bytes: if only headers fitted, the flag stays 0 and the pending picture is
// stamped in the next packet that brings its video.
void CMPEG2VideoES::OnChunkRead(bool videoSection, uint32_t got) {
  // Video of a picture that starts in this packet: the packet's header carries its time stamps.
  if (m_pMux && videoSection && got > 0 && m_fisWritePTS_DTS == 0 && m_udwPictureStartInPESPacket != 0)
    m_fisWritePTS_DTS = 1;
}

void CMPEG2VideoES::OnStuffingEnd() {
  if (!m_pMux) return;
  // Only the first picture starting in a packet is noted; others just add to the count. If three
  // start in one packet, the first is stamped and two stay counted, so the next noted start holds
  // 3 and moves the DTS by three periods.
  if (m_udwPictureStartInPESPacket == 0) {
    m_udwPictureStartInPESPacket = m_udwPictureCount;
    m_dwDistance = m_pes.Header().Current().TSdistance();
    m_udwPictureCount = 0;
    g_LogObject.PrintTrace("UHide : m_udwPictureStartInPESPacket = %d\n", m_udwPictureStartInPESPacket);
    g_LogObject.PrintTrace("UHide : m_udwPictureCount RESET\n");
  }
  g_LogObject.PrintTrace("UHide : m_udwPictureCount = %d\n", m_udwPictureCount);
}

void CMPEG2VideoES::OnGOPEnd() {
  // The header of the next GOP's first picture has been counted already.
  if (!m_pMux) m_udwPictureCount -= 1;
}

int32_t CMPEG2VideoES::OnDeliver(uint32_t readSize) {
  if (!m_pMux) return 0;
  g_LogObject.PrintTrace("WHide : m_udwReadSize %d\n", readSize);
  // The multiplexer hears of each delivered packet's read size; results above 0 are passed on as
  // 0.
  const int32_t used = m_pMux->AddUsedVideoBufferSize(readSize);
  return used < 0 ? used : 0;
}

// `header` must hold kPESHeaderMax bytes. On success header, payload and padding together fill the
// packet's share of the pack exactly. The call also advances the clocks and clears the
// first-packet flag, so it must run once per packet and in stream order.
int32_t CMPEG2VideoES::MakePESHeaderwithInfo(uint32_t dataSize, uint32_t attribute, uint8_t* header,
                                             uint32_t* headerSize, uint32_t* padding, bool forPS) {
  *padding = 0;
  *headerSize = 0;
  bool timeStamps = false;
  bool extension = false;
  uint32_t room = kVOBRequest;
  uint32_t total = kVOBPESSize;  // header, payload and padding
  uint32_t M = 0;

  if (forPS) g_LogObject.PrintTrace("Hide : CMPEG2VideoES::MakePESHeaderwithInfo (for PS)\n");
  g_LogObject.PrintTrace("PES Attribute %d ====== \n", attribute);

  const uint32_t period = m_pes.Header().FramePeriod();
  // Replaces the time stamps just computed, since the first packet has no earlier DTS to step
  // from. An initial PTS of 90000, a period of 3600 and a distance of 1 give DTS 86400 and PTS
  // 90000.
  auto firstPacket = [&] {
    m_udwDTS = m_VOBParam.udwInitialPTS - period;
    m_udwPTS = m_udwDTS + Ticks(m_dwDistance, period);
    extension = true;
    m_pes.SetFirstPES(false);
  };

  if (!forPS) {
    if (attribute & kVideoAttrGOPStart) {
      timeStamps = true;
      room = 2015;
      // The count covers the GOP that just ended: after 15 pictures the DTS moves by 15 periods.
      // It then restarts at 1, because the new GOP's first picture has already been counted.
      m_udwDTS += Ticks(period, m_udwPictureCount);
      m_udwPictureCount = 1;
      m_udwPTS = m_udwDTS + Ticks(m_dwDistance, period);
      if (m_pes.IsFirstPES()) {
        room = 2012;
        firstPacket();
      }
      g_LogObject.PrintTrace("Video PTS : %d,  Video DTS : %d \n", m_udwPTS, m_udwDTS);
    }
  } else {
    M = uint32_t{m_PSParams.uwProgramStreamMapSize} + m_PSParams.uwSystemHeaderSize;
    total = uint32_t{m_PSParams.uwPackSize} - 14 - M;
    g_LogObject.PrintTrace("m_fisWritePTS_DTS = %d\n", m_fisWritePTS_DTS);
    if (m_fisWritePTS_DTS == 1) {
      timeStamps = true;
      g_LogObject.PrintTrace("UHide : m_udwPictureStartInPESPacket = %d\n", m_udwPictureStartInPESPacket);
      m_udwDTS += Ticks(m_udwPictureStartInPESPacket, period);
      m_udwPTS = m_udwDTS + Ticks(m_dwDistance, period);
      if (m_pes.IsFirstPES()) firstPacket();
      g_LogObject.PrintTrace("UHide : m_dwDistance = %d\n", m_dwDistance);
      g_LogObject.PrintTrace("UHide : PTS = %d\n", m_udwPTS);
      g_LogObject.PrintTrace("UHide : DTS = %d\n", m_udwDTS);
      g_LogObject.PrintTrace("Video PTS : %d,  Video DTS : %d \n", m_udwPTS, m_udwDTS);
      // Cleared only after the DTS step has used it; OnStuffingEnd can then note the next picture
      // start.
      m_udwPictureStartInPESPacket = 0;
      g_LogObject.PrintTrace("UHide : m_udwPictureStartInPESPacket = 0\n");
    }
    // Signed, so a pack smaller than its headers gives room 0 and the size check refuses the
    // payload, instead of wrapping to a huge room.
    const int64_t psRoom = int64_t{m_PSParams.uwPackSize} - 23 - (timeStamps ? 10 : 0) - (extension ? 3 : 0) - M;
    room = psRoom > 0 ? static_cast<uint32_t>(psRoom) : 0;
  }

  if (room < dataSize) {
    g_LogObject.PrintError("# Error: %d : ", kErrVideoESSize);
    g_LogObject.PrintError("Size Error! (CMPEG2VideoES::MakePESHeaderwithInfo)\n");
    if (forPS) g_LogObject.PrintError("udwSizeOfPESData : %d,  DataSize : %d \n", room, dataSize);
    return kErrVideoESSize;
  }
  const uint32_t slack = room - dataSize;
  // In a DVD packet without time stamps, 2020 payload bytes leave a slack of 5: no padding and a
  // 14-byte header, five of them stuffing. With 1000 bytes the slack of 1025 becomes padding and
  // the header stays at 9.
  if (slack > 7) *padding = slack;  // else the slack stays in the header as stuffing
  const uint32_t length = total - dataSize - *padding;
  *headerSize = length;

  header[0] = 0x00;
  header[1] = 0x00;
  header[2] = 0x01;
  header[3] = forPS ? static_cast<uint8_t>(m_PSParams.udwVideoID) : 0xE0;
  // Counts what follows the length field itself; the padding is a packet of its own and stays out.
  const uint32_t packetLength = dataSize + length - 6;
  header[4] = static_cast<uint8_t>(packetLength >> 8);
  header[5] = static_cast<uint8_t>(packetLength);
  header[6] = 0x80;
  if (m_VOBParam.fudwOriginalOrCopy) header[6] |= 0x01;
  if (forPS && m_PSParams.isCopyright) header[6] |= 0x02;
  // The extension is only ever set together with time stamps, so these three values cover each
  // case.
  header[7] = timeStamps ? (extension ? 0xC1 : 0xC0) : 0x00;
  // Bytes after this one, stuffing included: 10 for time stamps alone, 13 with the extension.
  header[8] = static_cast<uint8_t>(length - 9);
  uint32_t pos = 9;
  if (timeStamps) {
    qv::stream::PutTimeStamp(header + 9, qv::stream::kPTSBeforeDTSPrefix, m_udwPTS);
    qv::stream::PutTimeStamp(header + 14, qv::stream::kDTSPrefix, m_udwDTS);
    pos = 19;
  }
  if (extension) {
    // 232 units of 1024 bytes announce a buffer of 237568 bytes.
    header[19] = 0x1E;  // P-STD buffer present
    header[20] = 0x60;  // scale 1: units of 1024 bytes
    header[21] = 0xE8;  // 232 units
    pos = 22;
  }
  // Fills what the slack left in the header, 0 to 7 bytes.
  std::memset(header + pos, 0xFF, length - pos);
  return 0;
}

// The frame period, first-packet flag and resume point are asked of the assembler, which keeps
// them; the rest is this object's own state.
void CMPEG2VideoES::Dump() const {
  g_LogObject.PrintTrace("isDeleteSequenceEnd %d\n", m_VOBParam.isDeleteSequenceEnd);
  g_LogObject.PrintTrace("fudwOriginalOrCopy %d\n", m_VOBParam.fudwOriginalOrCopy);
  g_LogObject.PrintTrace("udwInitialPTS %d\n", m_VOBParam.udwInitialPTS);
  g_LogObject.PrintTrace("m_isReadMode %d\n", m_isReadMode);
  g_LogObject.PrintTrace("m_udwPTS %d\n", m_udwPTS);
  g_LogObject.PrintTrace("m_udwDTS %d\n", m_udwDTS);
  g_LogObject.PrintTrace("m_udwPictureCount %d\n", m_udwPictureCount);
  g_LogObject.PrintTrace("m_udwTotalFrame %d\n", m_udwTotalFrame);
  g_LogObject.PrintTrace("m_dwDistance %d\n", m_dwDistance);
  g_LogObject.PrintTrace("m_udwFramePeriod %d\n", m_pes.Header().FramePeriod());
  g_LogObject.PrintTrace("m_isFirstPES %d\n", m_pes.IsFirstPES() ? 1 : 0);
  g_LogObject.PrintTrace("m_uwResumeState %d\n", static_cast<int>(m_pes.ResumePoint()));
}
