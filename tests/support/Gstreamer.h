#pragma once
// GStreamer as a second, independent reader of what we write: its demuxers (mpegpsdemux, tsdemux) and decoders are
// written apart from FFmpeg's, so a stream both accept is not shaped to one reader's habits.

#include <string>

namespace qv::test {

/// Decodes `file` with `gst-launch-1.0 -q filesrc ! decodebin`, each of its `streams` elementary streams into a
/// fake sink of its own. "" when GStreamer decodes it all silently and exits 0; else what it printed and its exit
/// status. Needs the oracle "gst-launch-1.0" (QV_REQUIRE_ORACLES).
[[nodiscard]] std::string GstDecodeProblems(const std::string& file, int streams = 2);

}  // namespace qv::test
