#pragma once
// FFmpeg's messages (libavcodec's "impossible bitrate constraints", a decoder's complaint about a live source's
// file) go into the board model's log, the kernel layer's log file, and never to the standard error of the
// program that drives the board.

namespace qv::board {

/// Routes FFmpeg's log of the whole process into the board model's log, each line once whole, at FFmpeg's own
/// level (its information and above by default). Idempotent; any thread may call it.
void RouteCodecLogToBoardLog();

}  // namespace qv::board
