#pragma once
// Encode blocks read as the host's encode-block accessors read them, and the parameter and control blocks of a
// small real-time job.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/board/EncodeEngine.h"

namespace qv::board::testing {

using Engine = EncodeEngine;

inline uint32_t Word(const uint8_t* data, size_t offset) {
  uint32_t word;
  std::memcpy(&word, data + offset, 4);
  return word;
}

struct Block {
  uint32_t flags = 0, videoStatus = 0, globalWarning = 0, audioSize = 0, audioStatus = 0, videoSize = 0,
           pictureCount = 0, leftPeak = 0, rightPeak = 0;
  TimeCode timeCode;
  std::vector<uint8_t> audio, video;
  std::vector<std::array<uint32_t, 8>> pictures;
  size_t bytes = 0;  // header and body
};

// Reads a block as the host's encode-block accessors do.
inline Block ParseBlock(const uint8_t* data) {
  Block b;
  b.flags = Word(data, Engine::kOffFlags);
  b.timeCode = {static_cast<uint8_t>(Word(data, 8)), static_cast<uint8_t>(Word(data, 12)),
                static_cast<uint8_t>(Word(data, 16)), static_cast<uint8_t>(Word(data, 20))};
  b.videoStatus = Word(data, Engine::kOffVideoStatus);
  b.globalWarning = Word(data, Engine::kOffGlobalWarning);
  b.leftPeak = Word(data, Engine::kOffLeftPeak);
  b.rightPeak = Word(data, Engine::kOffRightPeak);
  b.audioSize = Word(data, Engine::kOffAudioSize) & 0xFFFF;
  b.audioStatus = Word(data, Engine::kOffAudioStatus);
  b.videoSize = Word(data, Engine::kOffVideoSize);
  b.pictureCount = Word(data, Engine::kOffPictureCount);
  const uint8_t* body = data + Engine::kHeaderBytes;
  b.audio.assign(body, body + b.audioSize);
  b.video.assign(body + b.audioSize, body + b.audioSize + b.videoSize);
  const size_t pictures = Engine::kHeaderBytes + b.audioSize + ((b.videoSize + 3) & ~3u);
  for (uint32_t i = 0; i < b.pictureCount; ++i) {
    std::array<uint32_t, 8> header;
    for (size_t w = 0; w < 8; ++w) header[w] = Word(data, pictures + 32 * i + 4 * w);
    b.pictures.push_back(header);
  }
  b.bytes = pictures + 32 * b.pictureCount;
  return b;
}

inline uint32_t PictureType(const std::array<uint32_t, 8>& h) { return (h[1] >> 16) & 7; }
inline uint32_t Distance(const std::array<uint32_t, 8>& h) { return (h[1] >> 19) & 3; }

// The parameter and control blocks of a real-time NTSC job (PAL with `pal`): a picture of 176x128, video at
// `bitRate`, GOPs of `n` with `m`, and stereo AC-3 at 192 kbit/s unless `audio` is off.
inline std::vector<uint32_t> Parameters(uint32_t bitRate, uint32_t n, uint32_t m, bool pal = false) {
  std::vector<uint32_t> p(256, 0);
  p[88] = 10 << 2;  // AC-3, 192 kbit/s
  p[89] = 2 << 3;   // 2/0
  p[124] = bitRate & 0xFFFF;
  p[125] = bitRate >> 16;
  p[126] = pal ? 1 : 0;
  p[127] = 1 << 7;
  p[132] = 11 | 8 << 8;
  p[133] = n | m << 8;
  return p;
}
inline std::vector<uint32_t> Controls(bool audio = true, bool video = true) {
  std::vector<uint32_t> c(48, 0);
  c[1] = (audio ? 0 : 1 << 2) | (video ? 0 : 1 << 3);
  c[17] = 7;
  return c;
}

// The picture start codes of a coded picture: its type from picture_coding_type.
inline uint32_t CodedType(const std::vector<uint8_t>& video, size_t from) {
  for (size_t i = from; i + 5 < video.size(); ++i) {
    if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && video[i + 3] == 0) return (video[i + 5] >> 3) & 7;
  }
  return 0;
}

}  // namespace qv::board::testing
