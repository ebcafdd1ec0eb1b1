#pragma once
// Sizes and defaults the elementary streams' PES packers share.

#include <cstdint>

/// Defaults of the packers' PES parameter blocks (AC-3 and LPCM carry all four, MPEG-1 audio all but the
/// sub-stream id, the video the PTS).
constexpr uint32_t kPESDefaultScramblingControl = 0;
constexpr uint32_t kPESDefaultOriginalOrCopy = 1;
constexpr uint8_t kPESDefaultSubStreamID = 0;
constexpr uint32_t kPESDefaultInitialPTS = 17162;

/// A DVD pack's PES packet: header, payload and any padding packet.
constexpr uint32_t kVOBPESSize = 2034;
