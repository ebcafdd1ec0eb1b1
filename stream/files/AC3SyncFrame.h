#pragma once
// What makes a run of bytes an AC-3 (ATSC A/52) syncframe, shared by every reader that finds frames by their sync
// word. A sync word 0B 77 turns up by chance in any data about once in 32 KiB; a decoder takes it for a frame only
// when the frame it announces is followed by the next sync word, or its CRCs check, and so do the readers.

#include <cstddef>
#include <cstdint>

namespace qv::stream {

/// Syncframe bytes for fscod 0-2 (48, 44.1, 32 kHz) and frmsizecod 0-37 (A/52 Table 5.18); 0 for anything else.
uint32_t AC3SyncFrameBytes(uint32_t fscod, uint32_t frmsizecod);

/// Whether both CRCs of the `size`-byte syncframe at `frame` check: crc1 over the first five eighths of the frame
/// after the sync word, crc2 over the rest.
bool AC3FrameCrcOk(const uint8_t* frame, uint32_t size);

enum class AC3FrameCheck {
  kFrame,     // a syncframe begins here
  kNoFrame,   // the sync word here is not the start of a frame
  kNeedMore,  // the bytes given end before the answer: ask again with more
};

/// Whether the `avail` bytes at `p` (in plain order, beginning with the sync word 0B 77) start a syncframe: its
/// header is valid and the frame is followed by the next sync word, ends exactly where the input ends (`atEnd`:
/// nothing follows the bytes given), or has CRCs that check. `*frameBytes` receives the frame's size (0 when its
/// header is invalid).
AC3FrameCheck CheckAC3Frame(const uint8_t* p, size_t avail, bool atEnd, uint32_t* frameBytes);

}  // namespace qv::stream
