#include "platform/board/EncodeEngine.h"

#include <algorithm>
#include <cstring>

namespace qv::board {

namespace {

void Put32(std::vector<uint8_t>& block, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Bytes of a counting pattern with the top bit set, so no two of them in a row are zero and no start-code
// prefix (00 00 01) can appear inside a payload.
uint8_t Pattern(uint64_t seed, uint64_t index) { return static_cast<uint8_t>(0x80 | ((seed * 37 + index) & 0x7F)); }

uint32_t FloorTo4(uint64_t value) { return static_cast<uint32_t>(value & ~uint64_t{3}); }

}  // namespace

void EncodeEngine::Clear() {
  m_pictures.clear();
  m_video.clear();
  m_audio.clear();
  m_overflowed = false;
}

void EncodeEngine::Standby() {
  Clear();
  m_state = State::kStandby;
  m_audioStatus = 0;
}

void EncodeEngine::Start(const EncoderSettings& settings) {
  Clear();
  m_settings = settings;
  if (m_settings.video.bitRate == 0) m_settings.video.bitRate = kDefaultBitRate;
  m_state = State::kEncoding;
  m_audioStatus = 1;
  m_videoFrames = 0;
  m_audioFrames = 0;
  m_frameCount = 0;
  m_counter = 0;
  m_videoCredit = 0;
  m_audioCredit = 0;
  m_audioBytesMade = 0;
  const ControlSettings& control = settings.control;
  const TimeCode start = control.outTcGenerate ? control.outTimeCode : TimeCode{};
  const uint64_t perSecond = settings.video.palType ? 25 : 30;
  m_startFrame = ((start.hours * 60ull + start.minutes) * 60 + start.seconds) * perSecond + start.frames;
  m_startTimeCode = TimeCodeOf(m_startFrame);
  m_stopTimeCode = {};
}

void EncodeEngine::Stop() {
  switch (m_state) {
    case State::kEncoding:
      m_state = State::kStopping;
      break;
    case State::kIdle:
    case State::kStandby:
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

void EncodeEngine::UpdateRates(uint32_t videoBitRate, const AudioSettings& audio) {
  if (videoBitRate != 0) m_settings.video.bitRate = videoBitRate;
  m_settings.audio.bitRate = audio.bitRate;
}

TimeCode EncodeEngine::TimeCodeOf(uint64_t frames) const {
  const uint64_t perSecond = m_settings.video.palType ? 25 : 30;
  const uint64_t seconds = frames / perSecond;
  return {static_cast<uint8_t>(seconds / 3600 % 24), static_cast<uint8_t>(seconds / 60 % 60),
          static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(frames % perSecond)};
}

void EncodeEngine::MakePicture(bool last) {
  const VideoSettings& video = m_settings.video;
  const uint32_t n = video.gopN > 0 ? video.gopN : 15;
  const uint32_t m = video.gopM > 0 ? video.gopM : 1;
  const uint64_t position = m_videoFrames % n;
  uint32_t type = kPictureI;
  if (position != 0) type = (position - 1) % m == 0 ? kPictureP : kPictureB;
  const uint32_t distance = type == kPictureB ? 0 : std::min<uint32_t>(m, 3);

  // The period's share of the bit rate, remainders carried on.
  m_videoCredit += static_cast<uint64_t>(video.bitRate) * m_settings.FrameRateDenominator();
  const uint64_t perByte = 8ull * m_settings.FrameRateNumerator();
  uint32_t bytes = static_cast<uint32_t>(m_videoCredit / perByte);
  m_videoCredit -= bytes * perByte;
  bytes = std::max<uint32_t>(bytes, 8);

  const TimeCode tc = CurrentTimeCode();
  Picture picture;
  picture.header[0] = m_counter++ & 0xFF;
  picture.header[1] = (position == 0 ? kPhdGop : 0) | (position + 1 == n || last ? kPhdLastOfGop : 0) |
                      (last ? kPhdLastPicture : 0) | type << 16 | distance << 19;
  picture.header[2] = 8 | m_settings.FrameRateCode() << 16;  // an average quantiser step, the frame rate
  picture.header[3] = 0;                                      // no stuffing before the picture's data
  picture.header[4] = bytes;
  picture.header[5] = static_cast<uint32_t>(tc.hours) | tc.minutes << 8 | tc.seconds << 16 |
                      static_cast<uint32_t>(tc.frames) << 24;
  picture.header[6] = video.bitRate;
  picture.left = bytes;
  m_pictures.push_back(picture);

  static constexpr uint8_t kPictureStart[] = {0x00, 0x00, 0x01, 0x00};
  for (uint32_t i = 0; i < bytes; ++i) {
    m_video.push_back(i < sizeof kPictureStart ? kPictureStart[i] : Pattern(m_videoFrames, i));
  }
  ++m_videoFrames;
}

void EncodeEngine::MakeEndHeader() {
  static constexpr uint8_t kSequenceEnd[] = {0x00, 0x00, 0x01, 0xB7};
  Picture end;
  end.header[0] = m_counter++ & 0xFF;
  end.header[1] = kPhdEndOfData;
  end.header[2] = m_settings.FrameRateCode() << 16;
  end.header[4] = sizeof kSequenceEnd;
  end.left = sizeof kSequenceEnd;
  m_pictures.push_back(end);
  m_video.insert(m_video.end(), std::begin(kSequenceEnd), std::end(kSequenceEnd));
}

void EncodeEngine::MakeAudio() {
  const uint32_t perSecond = m_settings.audio.BytesPerSecond();
  if (perSecond == 0) return;
  m_audioCredit += static_cast<uint64_t>(perSecond) * m_settings.FrameRateDenominator();
  const uint64_t bytes = m_audioCredit / m_settings.FrameRateNumerator();
  m_audioCredit -= bytes * m_settings.FrameRateNumerator();
  for (uint64_t i = 0; i < bytes; ++i) m_audio.push_back(Pattern(13, m_audioBytesMade++));
  ++m_audioFrames;
}

void EncodeEngine::Tick() {
  if (m_state != State::kEncoding && m_state != State::kStopping) return;
  const bool last = m_state == State::kStopping;
  if (m_settings.control.video) {
    if (m_video.size() > kBacklogLimit && !last) {
      m_overflowed = true;
    } else {
      MakePicture(last);
    }
  }
  if (m_settings.control.audio) MakeAudio();
  ++m_frameCount;
  if (last) {
    if (m_settings.control.video) MakeEndHeader();
    m_stopTimeCode = CurrentTimeCode();
    m_state = State::kDraining;
  }
}

bool EncodeEngine::BlockDue() const {
  switch (m_state) {
    case State::kIdle:
      return false;
    case State::kStandby:
    case State::kDraining:
      return true;
    case State::kEncoding:
    case State::kStopping:
      return !m_pictures.empty() || !m_audio.empty();
  }
  return false;
}

std::vector<uint8_t> EncodeEngine::TakeBlock(uint32_t capacity) {
  std::vector<uint8_t> block(kHeaderBytes, 0);
  if (capacity < kHeaderBytes) return {};
  uint64_t room = capacity - kHeaderBytes;

  // The audio of the periods first, then as much video as fits with the headers of the pictures it begins.
  const uint32_t audio = static_cast<uint32_t>(std::min<uint64_t>({m_audio.size(), 0xFFFF, room}));
  room -= audio;
  uint32_t video = 0;
  std::vector<const Picture*> begun;
  for (Picture& picture : m_pictures) {
    if (!picture.headerSent) {
      const uint64_t headers = (begun.size() + 1) * uint64_t{kPictureHeaderBytes};
      if (headers > room || FloorTo4(room - headers) < video + 1) break;
      picture.headerSent = true;
      begun.push_back(&picture);
    }
    // The video padded to 4 bytes and the headers begun so far must fit.
    const uint64_t headers = begun.size() * uint64_t{kPictureHeaderBytes};
    const uint32_t limit = headers > room ? 0 : FloorTo4(room - headers);
    const uint32_t n = std::min(picture.left, limit > video ? limit - video : 0);
    if (n == 0) break;
    video += n;
    picture.left -= n;
    if (picture.left > 0) break;
  }

  const uint32_t videoPadded = (video + 3) & ~3u;
  block.resize(kHeaderBytes + audio + videoPadded + begun.size() * kPictureHeaderBytes, 0);
  std::copy_n(m_audio.begin(), audio, block.begin() + kHeaderBytes);
  m_audio.erase(m_audio.begin(), m_audio.begin() + audio);
  std::copy_n(m_video.begin(), video, block.begin() + kHeaderBytes + audio);
  m_video.erase(m_video.begin(), m_video.begin() + video);
  size_t at = kHeaderBytes + audio + videoPadded;
  for (const Picture* picture : begun) {
    for (uint32_t word : picture->header) {
      Put32(block, at, word);
      at += 4;
    }
  }
  while (!m_pictures.empty() && m_pictures.front().headerSent && m_pictures.front().left == 0) {
    m_pictures.pop_front();
  }

  uint32_t flags = 0;
  if (m_state == State::kDraining && m_pictures.empty() && m_audio.empty()) {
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
  m_overflowed = false;
  Put32(block, kOffAudioSize, audio);
  Put32(block, kOffAudioStatus, m_audioStatus);
  // Peaks that move from block to block, so that a meter has something to show.
  const uint32_t peak = static_cast<uint32_t>((m_blocks * 0x9E3779u) & 0x7FFFFF);
  Put32(block, kOffLeftPeak, peak);
  Put32(block, kOffRightPeak, peak >> 1);
  Put32(block, kOffVideoSize, video);
  Put32(block, kOffPictureCount, static_cast<uint32_t>(begun.size()));
  ++m_blocks;
  return block;
}

}  // namespace qv::board
