#pragma once
// The raw FIFO of an off-line encode: two fixed pools of raw blocks, video fields and audio frames, each with a
// free list and a queue of filled blocks, between the application thread that fills them, the send thread that
// writes them to the board and the LPCM reader that reads raw audio straight from its queue. A pacing rule tells
// the producer which medium to deliver next, so that audio and video reach the board interleaved in time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sys/Event.h"
#include "platform/sys/Mutex.h"
#include "stream/fifo/CRawBlock.h"

namespace qv::stream {
struct RawMediumTexts;  // codes and trace texts of one medium, in CRawFIFO.cpp
}

/// States given by the get operations.
enum : uint16_t { NORMAL_RAW_BLOCK = 1, END_RAW_BLOCK = 8, NOTHING_RAW_BLOCK = 16 };

/// The medium the producer must add next.
enum : uint16_t { kRawRequestVideo = 1, kRawRequestAudio = 2 };

/// Status codes of the raw FIFO.
enum RawFifoStatus : int32_t {
  kErrRawFifoNodeAlloc = -21244,
  kErrRawFifoReleaseAddAudio = -22686,
  kErrRawFifoCreateMutex = -31271,
  kErrRawFifoNoMutexVideoFree = -31272,
  kErrRawFifoNoMutexVideoAdd = -31273,
  kErrRawFifoReleaseNewVideo = -31274,
  kErrRawFifoSetVideoAdd = -31275,
  kErrRawFifoReleaseAddVideo = -31276,
  kErrRawFifoReleaseGetVideo = -31277,
  kErrRawFifoSetVideoFree = -31278,
  kErrRawFifoReleaseFreeVideo = -31279,
  kErrRawFifoReleaseNewAudio = -31280,
  kErrRawFifoSetAudioAdd = -31281,
  kErrRawFifoReleaseGetAudio = -31282,
  kErrRawFifoSetAudioFree = -31283,
  kErrRawFifoReleaseFreeAudio = -31284,
  kErrRawFifoNoMutex = -31285,
  kErrRawFifoMutexTimeout = -31286,
  kErrRawFifoCreateAudioFree = -31640,
  kErrRawFifoCreateAudioAdd = -31641,
  kErrRawFifoNotVideo = -31643,
  kErrRawFifoNotAudio = -31644,
  kErrRawFifoReleaseDismiss = -31645,
  kErrRawFifoReleaseNextAudio = -31646,
  kErrRawFifoNoMutexAudioFree = -31651,
  kErrRawFifoNoMutexAudioAdd = -31652,
  kErrRawFifoCreateVideoFree = -31653,
  kErrRawFifoCreateVideoAdd = -31654,
  kErrRawFifoAlreadyOpen = -31657,
  /// A block that is not one of this medium's, or not where the operation needs it: added or freed while on the
  /// free list or in the queue, or dismissed while it is not the oldest block of the audio queue.
  kErrRawFifoStrayBlock = -31658,
};

/// The raw FIFO. Every list, queue, counter, flag and the next request are guarded by one recursive mutex (waits
/// of CurrentTimeouts().fifoMutexMs; a time-out is an error, never a retry); the ended flags, the queue counters
/// and the added counters are also atomic so that IsSendEnd and ForceEnd may read them without it. The four events
/// are manual reset. Every failure is logged with its code. The FIFO owns its blocks: Close (and the destructor)
/// deletes them all, wherever they are, so nobody may hold one afterwards.
class CRawFIFO {
 public:
  CRawFIFO() = default;
  /// Closes; when the lock cannot be had, frees everything anyway (nobody may use a FIFO being destroyed).
  ~CRawFIFO();
  CRawFIFO(const CRawFIFO&) = delete;
  CRawFIFO& operator=(const CRawFIFO&) = delete;

  /// Creates the mutex, the events of each medium whose block size is not 0, and the blocks, which start on the
  /// free lists (so those media's free events are set). A block whose buffer cannot be allocated fails with
  /// kErrRawBlockAlloc; any failure closes the FIFO again. `frameRate` is video blocks per 10000 s.
  [[nodiscard]] int32_t Open(uint32_t audioCount, uint32_t audioBlockSize, uint32_t sampleRate,
                             uint32_t samplesPerFrame, uint32_t videoCount, uint32_t videoBlockSize,
                             uint32_t frameRate);
  /// Deletes every block and node, closes the events and the mutex. The status of the last list operation.
  [[nodiscard]] int32_t Close();

  /// A block from the medium's free list, or null when the list is empty.
  [[nodiscard]] int32_t NewVideoBlock(CRawBlock** block);
  [[nodiscard]] int32_t NewAudioBlock(CRawBlock** block);
  /// Appends a filled block taken with New...Block (null marks the medium ended), writes the medium wanted next
  /// into `request` (may be null) and sets the medium's add event. A block while the other medium is due is
  /// refused (kErrRawFifoNotVideo / kErrRawFifoNotAudio) and stays with the producer.
  [[nodiscard]] int32_t AddVideoBlock(CRawBlock* block, uint16_t* request);
  [[nodiscard]] int32_t AddAudioBlock(CRawBlock* block, uint16_t* request);
  /// The oldest filled block with NORMAL_RAW_BLOCK, or null with END_RAW_BLOCK (medium ended, queue empty) or
  /// NOTHING_RAW_BLOCK.
  [[nodiscard]] int32_t GetVideoBlock(CRawBlock** block, uint16_t* state);
  [[nodiscard]] int32_t GetAudioBlock(CRawBlock** block, uint16_t* state);
  /// Returns a block that is neither free nor queued to the medium's free list and sets its free event.
  [[nodiscard]] int32_t FreeVideoBlock(CRawBlock* block);
  [[nodiscard]] int32_t FreeAudioBlock(CRawBlock* block);

  /// The events (null for a medium without blocks); fail while the FIFO is not open.
  [[nodiscard]] int32_t GetVideoFreeEvent(qv::sys::Event** event) const;
  [[nodiscard]] int32_t GetVideoAddEvent(qv::sys::Event** event) const;
  [[nodiscard]] int32_t GetAudioFreeEvent(qv::sys::Event** event) const;
  [[nodiscard]] int32_t GetAudioAddEvent(qv::sys::Event** event) const;

  /// 1 when both media have ended and no video block is queued, else 0. Reads without the lock (advisory).
  [[nodiscard]] int32_t IsSendEnd(uint32_t* end);
  /// Ends the media that have not ended and writes into `mask` the encode-FIFO media that never got a block:
  /// EFIFO_VIDEO | EFIFO_PICTURE (6) without video, EFIFO_AUDIO (1) without audio.
  [[nodiscard]] int32_t ForceEnd(uint16_t* mask);

  /// Walks the audio queue without taking anything: null `block` gives the read start; otherwise the block queued
  /// after `block`. Null when there is none, and then the next audio block added becomes the read start.
  [[nodiscard]] int32_t GetNextAudioBlock(CRawBlock* block, CRawBlock** next);
  /// A reader is done with [data, data + size) of `block`. For medium 1 (audio), a piece that reaches the end of
  /// the block releases that block, which must be the oldest in the audio queue (else kErrRawFifoStrayBlock),
  /// to the audio free list. Other media: nothing.
  [[nodiscard]] int32_t DismissAudio(CRawBlock* block, const uint8_t* data, uint32_t size, uint32_t medium);

  /// The medium the producer must add next (kRawRequestVideo or kRawRequestAudio).
  uint16_t NextRequestValue() const { return static_cast<uint16_t>(m_udwNextRequest.load()); }
  uint32_t VideoQueued() const { return m_video.queued.load(); }
  uint32_t AudioQueued() const { return m_audio.queued.load(); }
  bool VideoEnded() const { return m_video.ended.load() != 0; }
  bool AudioEnded() const { return m_audio.ended.load() != 0; }

 private:
  struct Node {
    CRawBlock* block;
    Node* next;
  };

  /// One medium's pool, free list and queue.
  struct Medium {
    Node* head = nullptr;  // queue, oldest first
    Node* tail = nullptr;
    Node* free = nullptr;  // free list, a stack
    uint32_t count = 0;
    uint32_t size = 0;
    std::atomic<uint32_t> queued{0};
    std::atomic<uint32_t> ended{1};
    std::atomic<uint32_t> added{0};
    std::unique_ptr<qv::sys::Event> addEvent;
    std::unique_ptr<qv::sys::Event> freeEvent;
    std::vector<std::unique_ptr<CRawBlock>> blocks;  // every block of the medium, whatever list it is on

    bool Owns(const CRawBlock* block) const;
  };

  using MediumTexts = qv::stream::RawMediumTexts;

  [[nodiscard]] int32_t Lock() const;
  [[nodiscard]] int32_t Unlock(int32_t releaseCode, int32_t status) const;
  [[nodiscard]] int32_t CreateMedium(Medium& m, uint32_t count, uint32_t size, const MediumTexts& t);
  int32_t NewBlock(Medium& m, CRawBlock** block, const MediumTexts& t);
  int32_t AddBlock(Medium& m, CRawBlock* block, uint16_t* request, const MediumTexts& t);
  int32_t GetBlock(Medium& m, CRawBlock** block, uint16_t* state, const MediumTexts& t);
  int32_t FreeBlock(Medium& m, CRawBlock* block, const MediumTexts& t);
  int32_t GetEvent(const std::unique_ptr<qv::sys::Event>& e, qv::sys::Event** out, int32_t code) const;
  void NextRequest();
  void DeleteMedium(Medium& m, const MediumTexts& t);

  CRawBlock* m_pReadStart = nullptr;
  Medium m_audio;
  Medium m_video;
  uint32_t m_udwSampleRate = 0;
  uint32_t m_udwSamplesPerFrame = 0;
  uint32_t m_udwFrameRate = 0;
  std::atomic<uint32_t> m_udwNextRequest{kRawRequestVideo};
  std::unique_ptr<qv::sys::RecursiveMutex> m_pMutex;
};
