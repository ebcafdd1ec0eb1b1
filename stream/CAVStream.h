#pragma once
// The wrapper through which the elementary-stream classes and the multiplexers reach a stream, directly or through
// the output-request queue of the file-output thread.

#include <cstdint>

#include "stream/CStream.h"
#include "stream/areas/CPluralArea.h"
#include "stream/fifo/OutputRequestQueue.h"

enum AVStreamStatus : int32_t {
  kErrAVStreamAlreadyOpen = -31410,
  kErrAVStreamReadNotInit = -31411,
  kErrAVStreamUnreadNotInit = -31412,
  kErrAVStreamWriteNotInit = -31413,
  kErrAVStreamSeekNotInit = -31414,
  kErrAVStreamTellNotInit = -31415,
  kErrAVStreamSetEndOfFileNotInit = -31416,
  kErrAVStreamFlushNotInit = -31417,
  kErrAVStreamGetStreamSizeNotInit = -31418,
};

/// Wraps one stream for the elementary-stream classes and the multiplexers. Every call is forwarded and its
/// status returned unchanged; with an output queue, Write only queues (stream, area, attribute) and the queue's
/// worker performs the inner Write later, so the caller never blocks on the output. Reads, seeks and sizes
/// always go straight to the inner stream and so do not see writes still queued.
///
/// Owns neither the stream nor the queue; the stream must outlive every request queued for it. Used by one
/// thread (the stream thread of its encoder object).
class CAVStream {
 public:
  CAVStream() = default;
  virtual ~CAVStream() { Close(); }
  CAVStream(const CAVStream&) = delete;
  CAVStream& operator=(const CAVStream&) = delete;

  /// Fails with kErrAVStreamAlreadyOpen (keeping the first stream) until Close.
  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* queue = nullptr);
  void Close();

  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end);
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep);
  /// Forwards to the stream's frame read.
  [[nodiscard]] int32_t ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end);
  /// Only the low 16 bits of the attribute reach the stream or the queue.
  [[nodiscard]] int32_t Write(CPluralArea* area, uint32_t attribute);
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]);
  [[nodiscard]] int32_t Tell(uint32_t pos[2]);
  [[nodiscard]] int32_t SetEndOfFile();
  [[nodiscard]] int32_t Flush();
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]);

  CStream* Stream() const { return m_pStream; }
  qv::stream::OutputRequestQueue* Queue() const { return m_pQueue; }

 private:
  CStream* m_pStream = nullptr;
  qv::stream::OutputRequestQueue* m_pQueue = nullptr;
};
