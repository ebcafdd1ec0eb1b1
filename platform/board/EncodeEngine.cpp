#include "platform/board/EncodeEngine.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>


namespace qv::board {

namespace {

void Put32(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t FloorTo4(uint64_t value) { return static_cast<uint32_t>(value & ~uint64_t{3}); }

// A 16-bit peak on the 24-bit scale the host reads.
uint32_t Peak24(uint32_t peak16) { return std::min<uint32_t>(peak16 << 8 | peak16 >> 7, 0x7FFFFF); }

}  // namespace

void EncodeEngine::Bytes::Take(uint8_t* to, size_t count) {
  if (count == 0) return;
  std::memcpy(to, data.data() + read, count);
  read += count;
  // Keep the buffer from growing: move what is left to the front once most of it has been read.
  if (read == data.size()) {
    clear();
  } else if (read > (1u << 20) && read > data.size() / 2) {
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(read));
    read = 0;
  }
}

EncodeEngine::EncodeEngine() = default;
EncodeEngine::~EncodeEngine() = default;

void EncodeEngine::Clear() {
  m_worker.reset();
  m_source = nullptr;
  m_sections.clear();
  m_video.clear();
  m_audio.clear();
  m_pendingPicture = false;
  m_pending = {};
  m_firstField.clear();
  m_overflowed = false;
  m_blockOwed = false;
  m_finishQueued = false;
  m_leftPeak = m_rightPeak = 0;
}

void EncodeEngine::Standby(uint32_t globalWarning) {
  Clear();
  m_state = State::kStandby;
  m_audioStatus = 0;
  m_offline = false;
  m_globalWarning = globalWarning;
}

BoardStatus EncodeEngine::Start(const EncoderSettings& settings, std::unique_ptr<LiveSource> source,
                                const std::vector<uint32_t>& entries, std::string* why) {
  Clear();
  m_state = State::kIdle;
  CodingPlan plan;
  if (const BoardStatus status = PlanCoding(settings, &plan, why); status != kBoardOk) return status;
  m_settings = settings;
  m_plan = plan;
  m_offline = settings.control.offline;
  m_entries = entries;
  if (m_offline) source.reset();
  assert(m_offline || source);
  auto worker = std::make_unique<EncodeWorker>(plan, std::move(source));
  if (const BoardStatus status = worker->Open(why); status != kBoardOk) return status;
  m_worker = std::move(worker);
  m_source = m_worker->Source();
  const bool waits = !m_offline && settings.control.startMethod == kStartByTimeCode;
  m_state = waits ? State::kWaiting : State::kEncoding;
  m_error = kBoardOk;
  m_audioStatus = waits ? 0 : 1;
  m_period = 0;
  m_jobDropFrame = TimeCodeNumbering::For(plan.picture.rateNum, plan.picture.rateDen, !settings.control.nonDropFrame)
                       .dropFrame;
  m_sourceTimeCode = m_source ? m_source->TimeCodeAt(0) : std::nullopt;
  m_globalWarning = 0;
  BeginTimeCodes(m_sourceTimeCode);
  m_videoFrames = 0;
  m_audioFrames = 0;
  m_frameCount = 0;
  m_framesSent = 0;
  m_counter = 0;
  m_decoded = 0;
  m_headerBitRate = plan.picture.bitRate;
  m_stopTimeCode = {};
  return kBoardOk;
}

void EncodeEngine::BeginTimeCodes(const std::optional<TimeCode>& source) {
  const ControlSettings& control = m_settings.control;
  const VideoPlan& picture = m_plan.picture;
  // The generated time code's mode 4 is NTSC drop-frame.
  const bool follow = !m_offline && !control.outTcGenerate && source;
  const bool drop = follow ? m_source->DropFrame() : control.outTcMode == 4;
  m_numbering = TimeCodeNumbering::For(picture.rateNum, picture.rateDen, drop);
  // Off-line without generation the time code counts from 00:00:00:00.
  const TimeCode first = follow ? *source : (control.outTcGenerate || !m_offline) ? control.outTimeCode : TimeCode{};
  m_startFrame = m_numbering.FrameOf(first);
  m_startTimeCode = TimeCodeOf(m_startFrame);
}

TimeCode EncodeEngine::CurrentTimeCode() const {
  if (m_state == State::kWaiting) return m_sourceTimeCode.value_or(TimeCode{});
  return TimeCodeOf(m_startFrame + m_frameCount);
}

void EncodeEngine::Stop() {
  switch (m_state) {
    case State::kEncoding:
      m_state = State::kStopping;
      break;
    case State::kIdle:
    case State::kStandby:
    case State::kWaiting:
      Clear();
      m_state = State::kDraining;
      break;
    case State::kStopping:
    case State::kDraining:
      break;
  }
}

void EncodeEngine::Abort() {
  Clear();
  m_state = State::kIdle;
}

BoardStatus EncodeEngine::AddVideo(std::vector<uint8_t> field, bool waitForRoom) {
  if (m_state != State::kEncoding || !m_offline || !m_plan.video) return kBoardOk;  // counted, not coded
  if (field.size() != size_t{m_plan.picture.width} * m_plan.picture.height) return kBoardErrLength;
  if (m_firstField.empty()) {
    m_firstField = std::move(field);
    return kBoardOk;
  }
  // The two fields, one after the other, are the frame in the board's layout.
  m_firstField.insert(m_firstField.end(), field.begin(), field.end());
  const bool intra = IsEntryPoint(m_startFrame + m_framesSent);
  ++m_framesSent;
  m_frameCount = m_framesSent;
  if (waitForRoom) m_worker->WaitForRoom();
  m_worker->AddFrame(m_firstField, intra);
  m_firstField.clear();
  return kBoardOk;
}

BoardStatus EncodeEngine::AddAudio(std::vector<uint8_t> samples) {
  if (m_state != State::kEncoding || !m_offline || !m_plan.audio) return kBoardOk;
  if (samples.size() % 4 != 0) return kBoardErrLength;
  ++m_audioFrames;
  m_worker->AddAudio(std::move(samples));
  return kBoardOk;
}

bool EncodeEngine::IsEntryPoint(uint64_t frame) const {
  const TimeCode tc = TimeCodeOf(frame);
  const uint32_t a = tc.hours | uint32_t{tc.minutes} << 16, b = tc.seconds | uint32_t{tc.frames} << 16;
  for (size_t i = 0; i + 1 < m_entries.size(); i += 2) {
    if (m_entries[i] == a && m_entries[i + 1] == b) return true;
  }
  return false;
}

void EncodeEngine::Tick(bool wait) {
  if (!m_worker || (m_state != State::kEncoding && m_state != State::kStopping && m_state != State::kWaiting)) {
    return;
  }
  m_blockOwed = true;
  if ((m_state == State::kEncoding || m_state == State::kWaiting) && !m_offline) {
    // The source moves on whatever the host does.
    EncodeWorker::Period period;
    period.source = m_period++;
    period.gain = m_gain;
    m_sourceTimeCode = m_source->TimeCodeAt(period.source);
    m_globalWarning = (m_sourceTimeCode ? 0 : kWarnNoTimeCode) |
                      (m_plan.picture.rateDen != 1 && m_source->DropFrame() != m_jobDropFrame ? kWarnDropFrameMismatch : 0);
    const ControlSettings& control = m_settings.control;
    if (m_state == State::kWaiting && m_sourceTimeCode == control.start) {
      BeginTimeCodes(m_sourceTimeCode);
      m_state = State::kEncoding;
      m_audioStatus = 1;
    } else if (m_state == State::kEncoding && control.startMethod == kStartByTimeCode && m_frameCount > 0 &&
               m_sourceTimeCode == control.end) {
      m_state = State::kStopping;  // this period's picture is not coded
    }
    if (m_state == State::kWaiting) {
      period.code = false;
      m_worker->AddPeriod(period);
    } else if (m_state == State::kEncoding) {
      // With no room for more video the source's pictures are dropped.
      period.skipVideo = m_video.size() > kBacklogLimit;
      if (period.skipVideo) m_overflowed = true;
      const uint64_t frame = m_startFrame + m_frameCount;
      period.frame = m_frameCount;
      period.timeCode = m_sourceTimeCode.value_or(TimeCodeOf(frame));
      period.intra = IsEntryPoint(frame);
      m_worker->AddPeriod(period);
      ++m_frameCount;
      if (m_plan.audio) ++m_audioFrames;
    }
  }
  if (wait) {
    if (m_state == State::kStopping) QueueFinish();
    m_worker->WaitIdle();
  }
  Gather();
}

void EncodeEngine::QueueFinish() {
  if (m_finishQueued) return;
  m_worker->Finish();
  m_finishQueued = true;
  m_stopTimeCode = CurrentTimeCode();
}

bool EncodeEngine::CoderBusy() const { return m_worker && m_worker->Busy(); }

void EncodeEngine::Gather() {
  if (!m_worker) return;
  if (m_state == State::kStopping) QueueFinish();
  EncodeWorker::Output out = m_worker->Take();
  if (out.error != kBoardOk) {
    m_error = out.error;
    Clear();
    m_state = State::kIdle;
    return;
  }
  for (CodedPicture& picture : out.pictures) {
    if (m_pendingPicture) AddPicture(std::move(m_pending), picture.gop, false);
    m_pending = std::move(picture);
    m_pendingPicture = true;
  }
  m_audio.Append(out.audio.data(), out.audio.size());
  m_leftPeak = std::max(m_leftPeak, out.leftPeak);
  m_rightPeak = std::max(m_rightPeak, out.rightPeak);
  if (out.finished) {
    if (m_pendingPicture) {
      AddPicture(std::move(m_pending), true, true);
      m_pendingPicture = false;
      MakeEndHeader();
    }
    m_worker.reset();
    m_state = State::kDraining;
  }
}

void EncodeEngine::AddPicture(CodedPicture picture, bool lastOfGop, bool last) {
  if (m_decoded == 0) {
    // What the host skips at the start of the video, delivered with the first picture's header.
    Section leadIn;
    leadIn.hasHeader = false;
    leadIn.left = kLeadInBytes;
    m_sections.push_back(leadIn);
    const std::vector<uint8_t> zeros(kLeadInBytes, 0);
    m_video.Append(zeros.data(), zeros.size());
  }
  // Display delay in frame periods after decoding, decoding starting one period before the first display.
  const int64_t distance = static_cast<int64_t>(picture.display) - static_cast<int64_t>(m_decoded) + 1;
  ++m_decoded;
  if (picture.gop) WriteGopTimeCode(picture.data, TimeCodeOf(m_startFrame + m_decoded - 1));
  const TimeCode tc = TimeCodeOf(m_startFrame + picture.display);
  const bool entry = IsEntryPoint(m_startFrame + picture.display);
  Section s;
  auto& h = s.header;
  h[0] = m_counter++ & 0xFF;
  h[1] = (picture.sequenceHeader ? kPhdSequenceHeader : 0) | (picture.gop ? kPhdGop : 0) |
         (entry ? kPhdEntryPoint : 0) | (last ? kPhdLastPicture : 0) | (lastOfGop ? kPhdLastOfGop : 0) |
         (m_plan.picture.interlaced && m_plan.picture.topFieldFirst ? kPhdTopField : 0) | picture.type << 16 |
         static_cast<uint32_t>(std::clamp<int64_t>(distance, 0, 3)) << 19;
  h[2] = (picture.quantiser & 0xFFFF) | m_plan.picture.frameRateCode << 16;
  h[3] = 0;  // the pictures are not stuffed: nothing finishes the one before
  h[4] = static_cast<uint32_t>(picture.data.size());
  h[5] = static_cast<uint32_t>(tc.hours) | tc.minutes << 8 | tc.seconds << 16 | static_cast<uint32_t>(tc.frames) << 24;
  h[6] = m_headerBitRate;
  s.left = h[4];
  m_sections.push_back(s);
  m_video.Append(picture.data.data(), picture.data.size());
  ++m_videoFrames;
}

void EncodeEngine::WriteGopTimeCode(std::vector<uint8_t>& data, const TimeCode& tc) const {
  // The GOP header's first 25 bits: drop_frame_flag, hours (5), minutes (6), a marker bit, seconds (6), pictures
  // (6); closed_gop, broken_link and the padding after them are kept.
  for (size_t i = 0; i + 7 < data.size(); ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xB8) continue;
    uint8_t* bits = data.data() + i + 4;
    const uint32_t old = uint32_t{bits[0]} << 24 | bits[1] << 16 | bits[2] << 8 | bits[3];
    const uint32_t code = (m_numbering.dropFrame ? 1u : 0u) << 24 | uint32_t{tc.hours} << 19 | tc.minutes << 13 |
                          1u << 12 | tc.seconds << 6 | tc.frames;
    const uint32_t word = code << 7 | (old & 0x7F);
    for (int b = 0; b < 4; ++b) bits[b] = static_cast<uint8_t>(word >> (24 - 8 * b));
    return;
  }
}

void EncodeEngine::MakeEndHeader() {
  static constexpr uint8_t kSequenceEnd[] = {0x00, 0x00, 0x01, 0xB7};
  Section end;
  end.header[0] = m_counter++ & 0xFF;
  end.header[1] = kPhdEndOfData;
  end.header[2] = m_plan.picture.frameRateCode << 16;
  end.header[4] = sizeof kSequenceEnd;
  end.left = sizeof kSequenceEnd;
  m_sections.push_back(end);
  m_video.Append(kSequenceEnd, sizeof kSequenceEnd);
}

bool EncodeEngine::BlockDue() const {
  switch (m_state) {
    case State::kIdle:
      return false;
    case State::kStandby:
    case State::kDraining:
      return true;
    case State::kWaiting:
      return m_blockOwed;
    case State::kEncoding:
    case State::kStopping:
      return m_blockOwed || !m_sections.empty() || !m_audio.empty();
  }
  return false;
}

BoardStatus EncodeEngine::TakeError() { return std::exchange(m_error, kBoardOk); }

std::vector<uint8_t> EncodeEngine::TakeBlock(uint32_t capacity) {
  if (capacity < kHeaderBytes) return {};
  std::vector<uint8_t> block(kHeaderBytes, 0);
  uint64_t room = capacity - kHeaderBytes;

  // The audio made so far first, then as much video as fits with the headers of the pictures it begins.
  const auto audio = static_cast<uint32_t>(std::min<uint64_t>({m_audio.size(), 0xFFFF, room}));
  room -= audio;
  uint32_t video = 0;
  std::vector<const Section*> begun;
  const auto roomFor = [&](size_t headers) -> uint32_t {
    const uint64_t bytes = headers * uint64_t{kPictureHeaderBytes};
    return bytes > room ? 0 : FloorTo4(room - bytes);
  };
  for (size_t i = 0; i < m_sections.size(); ++i) {
    Section& section = m_sections[i];
    if (!section.headerSent) {
      if (section.hasHeader) {
        // A header goes out with at least a byte of its data.
        if (roomFor(begun.size() + 1) < video + 1) break;
        begun.push_back(&section);
      } else if (roomFor(begun.size() + 1) < video + section.left + 1 || i + 1 == m_sections.size()) {
        // The lead-in goes whole, in the block that also begins the first picture.
        break;
      }
      section.headerSent = true;
    }
    const uint32_t limit = roomFor(begun.size());
    const uint32_t n = std::min(section.left, limit > video ? limit - video : 0);
    if (n == 0) break;
    video += n;
    section.left -= n;
    if (section.left > 0) break;
  }

  m_blockOwed = false;
  const uint32_t videoPadded = (video + 3) & ~3u;
  block.resize(kHeaderBytes + audio + videoPadded + begun.size() * kPictureHeaderBytes, 0);
  m_audio.Take(block.data() + kHeaderBytes, audio);
  m_video.Take(block.data() + kHeaderBytes + audio, video);
  size_t at = kHeaderBytes + audio + videoPadded;
  for (const Section* section : begun) {
    for (uint32_t word : section->header) {
      Put32(block, at, word);
      at += 4;
    }
  }
  while (!m_sections.empty() && m_sections.front().headerSent && m_sections.front().left == 0) {
    m_sections.pop_front();
  }

  uint32_t flags = 0;
  if (m_state == State::kDraining && m_sections.empty() && m_audio.empty()) {
    flags = kFlagEndOfAudio | kFlagEndOfVideo;
    m_state = State::kIdle;
    m_audioStatus = 2;
  }
  const TimeCode tc = CurrentTimeCode();
  Put32(block, kOffFlags, flags);
  Put32(block, kOffTimeCode, tc.hours);
  Put32(block, kOffTimeCode + 4, tc.minutes);
  Put32(block, kOffTimeCode + 8, tc.seconds);
  Put32(block, kOffTimeCode + 12, tc.frames);
  Put32(block, kOffVideoStatus, m_overflowed ? kVideoStatusOverflow : 0);
  Put32(block, kOffGlobalWarning, m_globalWarning);
  m_overflowed = false;
  Put32(block, kOffAudioSize, audio);
  Put32(block, kOffAudioStatus, m_audioStatus);
  Put32(block, kOffLeftPeak, Peak24(m_leftPeak));
  Put32(block, kOffRightPeak, Peak24(m_rightPeak));
  m_leftPeak = m_rightPeak = 0;
  Put32(block, kOffVideoSize, video);
  Put32(block, kOffPictureCount, static_cast<uint32_t>(begun.size()));
  return block;
}

}  // namespace qv::board
