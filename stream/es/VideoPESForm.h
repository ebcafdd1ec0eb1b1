#pragma once
// What a form of the video input (DVD packs, program-stream packs, transport-stream PES) decides while
// VideoPESAssembler gathers the payload of one of its packets.

#include <cstdint>

namespace qv::stream {

/// The assembler calls these on the thread of its Gather call, a few times per section read, never per byte.
class VideoPESForm {
 public:
  virtual ~VideoPESForm() = default;

  /// Frames per 10,000 s (299700, 250000); 0 fails every picture header.
  virtual uint32_t FrameRate() const = 0;
  /// End at the last picture's stuffing and leave the sequence end code out.
  virtual bool DeletesSequenceEnd() const = 0;
  /// The program-stream form traces every step of the gathering.
  virtual bool TracesSteps() const = 0;

  /// A picture header was read and its section sizes taken, before it is checked: the form's own counting. It
  /// may change `*request`, the payload bytes the packet in progress is to reach. A negative status ends the
  /// call with it.
  [[nodiscard]] virtual int32_t OnPictureHeader(uint32_t* request) = 0;
  /// Bytes of the current section (video or stuffing) to read next; `gopStart` says the packet begins a GOP. It
  /// may lower `*request` for the packet's header.
  virtual uint32_t NextChunk(uint32_t* request, bool gopStart) = 0;
  /// `got` bytes of a section came in (`videoSection`: of a picture's video, not of its stuffing).
  virtual void OnChunkRead(bool videoSection, uint32_t got) = 0;
  /// The stuffing that finishes a picture has been read, before the picture's attribute bits are set.
  virtual void OnStuffingEnd() = 0;
  /// The picture just finished was the last of its GOP.
  virtual void OnGOPEnd() = 0;
  /// A payload of `readSize` bytes read is about to be handed out. A negative status ends the call with it.
  [[nodiscard]] virtual int32_t OnDeliver(uint32_t readSize) = 0;
};

}  // namespace qv::stream
