/*
 * Recycles fixed sets of raw audio and video blocks between a producer and a consumer, and tells
 * the producer which medium is due next. A block goes from the free list (NewBlock) to its filler,
 * into the queue (AddBlock), out to the consumer (GetBlock) and back (FreeBlock). Audio has a
 * second way out: GetNextAudioBlock walks the queue without removing anything, and DismissAudio
 * recycles a block once its last byte is consumed. One mutex guards the lists, and its existence
 * marks the FIFO as open.
 */
#include "stream/fifo/CRawFIFO.h"

#include <limits>
#include <new>

#include "platform/sys/Timeouts.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/log/LogError.h"

namespace sys = qv::sys;
using qv::stream::LogError;

// What differs between the two media: codes and trace texts.
struct qv::stream::RawMediumTexts {
  // Picks the request value AddBlock expects and turns on the upkeep of m_pReadStart, which only
  // audio has.
  bool isAudio;
  int32_t notDue;  // adding a block while the other medium is due
  int32_t setAdd, setFree;
  // One code per operation, returned when the mutex cannot be released after it; Unlock then drops
  // the operation's own status.
  int32_t releaseNew, releaseAdd, releaseGet, releaseFree;
  const char* notDueText;
  const char* setAddText;
  const char* setFreeText;
  const char* createFreeText;
  const char* createAddText;
  int32_t createFree, createAdd;
  const char* endText;      // END_RAW_BLOCK trace
  const char* nothingText;  // NOTHING_RAW_BLOCK trace
  // Format strings: DeleteMedium passes the block and the count to the first but only the block to
  // the second, so the placeholders must match those calls.
  const char* queuedFreeText;
  const char* listFreeText;
};

// One table per medium, so that the two media share every algorithm.
namespace {
// clang-format off
const qv::stream::RawMediumTexts kAudioTexts = {
  true, kErrRawFifoNotAudio, kErrRawFifoSetAudioAdd, kErrRawFifoSetAudioFree,
  kErrRawFifoReleaseNewAudio, kErrRawFifoReleaseAddAudio, kErrRawFifoReleaseGetAudio, kErrRawFifoReleaseFreeAudio,
  "Request not audio Error\n", "Set audio add event for raw FIFO\n", "Set audio free event for raw FIFO\n",
  "Create RawFIFO Audio Empty-Event\n", "Create RawFIFO Audio Add-Event\n",
  kErrRawFifoCreateAudioFree, kErrRawFifoCreateAudioAdd,
  "END_RAW_BLOCK m_udwAudioAddBlockNum %d\n", "NOTHING_RAW_BLOCK m_udwAudioAddBlockNum %d\n",
  "GetAudioBlock Free %08x %d\n", "NewAudioBlock Free %08x\n",
};
// Filled by position, so the order must follow the fields exactly; two swapped codes or two
// swapped texts would still compile.
const qv::stream::RawMediumTexts kVideoTexts = {
  false, kErrRawFifoNotVideo, kErrRawFifoSetVideoAdd, kErrRawFifoSetVideoFree,
  kErrRawFifoReleaseNewVideo, kErrRawFifoReleaseAddVideo, kErrRawFifoReleaseGetVideo, kErrRawFifoReleaseFreeVideo,
  "Request not video Error\n", "Set video add event for raw FIFO\n", "Set video free event for raw FIFO\n",
  "Create RawFIFO Video Empty-Event\n", "Create RawFIFO Video Add-Event\n",
  kErrRawFifoCreateVideoFree, kErrRawFifoCreateVideoAdd,
  "END_RAW_BLOCK m_udwVideoAddBlockNum %d\n", "NOTHING_RAW_BLOCK m_udwVideoAddBlockNum %d\n",
  "GetVideoBlock Free %08x %d\n", "NewVideoBlock Free %08x\n",
};
// clang-format on

const void* Ptr(const void* p) { return p; }

}  // namespace

// Compares addresses without dereferencing `block`, so a pointer from elsewhere can be tested too.
// Null matches nothing, because CreateMedium stores no null block.
bool CRawFIFO::Medium::Owns(const CRawBlock* block) const {
  for (const auto& b : blocks)
    if (b.get() == block) return true;
  return false;
}

// ---- lock ---------------------------------------------------------------------------------------------------------

int32_t CRawFIFO::Lock() const {
  // No mutex means the FIFO is not open, so every operation that locks fails here before touching
  // a list.
  if (!m_pMutex) return LogError(kErrRawFifoNoMutex, "nothing mutex\n");
  if (m_pMutex->Wait(sys::CurrentTimeouts().fifoMutexMs) != sys::kWaitObject0)
    return LogError(kErrRawFifoMutexTimeout, "mutex timeout\n");
  return 0;
}

// Passes `status` through, so callers can release and return in one expression. The argument is
// evaluated first, which means an error is logged while the mutex is still held.
int32_t CRawFIFO::Unlock(int32_t releaseCode, int32_t status) const {
  if (!m_pMutex->Release()) return LogError(releaseCode, "release mutex\n");
  return status;
}

// ---- open and close -----------------------------------------------------------------------------------------------

int32_t CRawFIFO::Open(uint32_t audioCount, uint32_t audioBlockSize, uint32_t sampleRate, uint32_t samplesPerFrame,
                       uint32_t videoCount, uint32_t videoBlockSize, uint32_t frameRate) {
  if (m_pMutex) return LogError(kErrRawFifoAlreadyOpen, "RawFIFO already opened\n");
  m_pMutex.reset(new (std::nothrow) sys::RecursiveMutex);
  if (!m_pMutex) return LogError(kErrRawFifoCreateMutex, "Create RawFIFO Mutex\n");

  m_udwSampleRate = sampleRate;
  m_udwSamplesPerFrame = samplesPerFrame;
  m_udwFrameRate = frameRate;
  m_pReadStart = nullptr;
  // Counts and lists start from zero on every Open, since `added` is not cleared by Close and
  // pacing counts from the start of an encode.
  for (Medium* m : {&m_audio, &m_video}) {
    m->head = m->tail = m->free = nullptr;
    m->queued = 0;
    m->added = 0;
  }
  m_audio.count = audioCount;
  m_audio.size = audioBlockSize;
  // A block size of zero means the medium is absent. Marking it ended from the start keeps
  // NextRequest from waiting for it and lets IsSendEnd come true without it.
  m_audio.ended = audioBlockSize == 0 ? 1 : 0;
  m_video.count = videoCount;
  m_video.size = videoBlockSize;
  m_video.ended = videoBlockSize == 0 ? 1 : 0;

  int32_t status = 0;
  if (audioBlockSize != 0) {
    m_udwNextRequest = kRawRequestAudio;
    status = CreateMedium(m_audio, audioCount, audioBlockSize, kAudioTexts);
  }
  // Video is set up last so that it is requested first when both media are present.
  if (status == 0 && videoBlockSize != 0) {
    m_udwNextRequest = kRawRequestVideo;
    status = CreateMedium(m_video, videoCount, videoBlockSize, kVideoTexts);
  }
  // Close frees whatever was built so far and drops the mutex, so Open can be called again; the
  // first error is the one reported.
  if (status != 0) (void)Close();
  return status;
}

// The events come first because FreeBlock sets the free event and fails without it. Each block
// then enters the free list through FreeBlock, which pushes at the front: with three blocks,
// NewBlock hands out the third one first.
int32_t CRawFIFO::CreateMedium(Medium& m, uint32_t count, uint32_t size, const MediumTexts& t) {
  m.freeEvent.reset(new (std::nothrow) sys::Event(true, false));
  if (!m.freeEvent) return LogError(t.createFree, t.createFreeText);
  m.addEvent.reset(new (std::nothrow) sys::Event(true, false));
  if (!m.addEvent) return LogError(t.createAdd, t.createAddText);
  try {
    // Reserving here keeps an allocation failure in one place; the push_back calls below stay
    // within this capacity.
    m.blocks.reserve(count);
  } catch (const std::bad_alloc&) {
    return LogError(kErrRawBlockAlloc, "CRawBlock alloc error\n");
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<CRawBlock> block(new (std::nothrow) CRawBlock(size));
    // A block without its buffer would fail only later, in the middle of an encode.
    if (!block || !block->HasBuffer()) return LogError(kErrRawBlockAlloc, "CRawBlock alloc error\n");
    // The block must be in `blocks` before FreeBlock is called, because FreeBlock refuses a block
    // the medium does not own.
    m.blocks.push_back(std::move(block));
    if (int32_t status = FreeBlock(m, m.blocks.back().get(), t); status != 0) return status;
  }
  return 0;
}

// Frees the nodes of both lists, then the blocks themselves through `blocks`. Blocks currently
// held by a producer or consumer are destroyed as well, so no block pointer may be used after
// Close. It takes no lock itself; Close holds the mutex around it.
void CRawFIFO::DeleteMedium(Medium& m, const MediumTexts& t) {
  while (Node* n = m.head) {
    g_LogObject.PrintTrace(t.queuedFreeText, Ptr(n->block), m.queued.load());
    m.head = n->next;
    m.queued--;
    delete n;
  }
  m.tail = nullptr;
  while (Node* n = m.free) {
    g_LogObject.PrintTrace(t.listFreeText, Ptr(n->block));
    m.free = n->next;
    delete n;
  }
  m.queued = 0;
  m.blocks.clear();
  m.addEvent.reset();
  m.freeEvent.reset();
}

// If Close could not get the mutex, the lists are freed without it, as nothing may outlive the
// object. If only the release failed, both media are already empty and the second pass finds
// nothing to do.
CRawFIFO::~CRawFIFO() {
  if (Close() == 0) return;
  DeleteMedium(m_video, kVideoTexts);
  DeleteMedium(m_audio, kAudioTexts);
}

int32_t CRawFIFO::Close() {
  if (!m_pMutex) return 0;
  // On a timeout nothing has been changed yet and the FIFO stays open, so Close can be tried
  // again.
  if (int32_t status = Lock(); status != 0) return status;
  m_video.ended = 1;
  DeleteMedium(m_video, kVideoTexts);
  m_audio.ended = 1;
  DeleteMedium(m_audio, kAudioTexts);
  m_pReadStart = nullptr;
  int32_t status = Unlock(kErrRawFifoReleaseFreeAudio, 0);
  // The mutex goes last and only after its release; from here on the FIFO counts as closed.
  m_pMutex.reset();
  return status;
}

// ---- the producer's and the consumer's operations -----------------------------------------------------------------

int32_t CRawFIFO::NewBlock(Medium& m, CRawBlock** block, const MediumTexts& t) {
  *block = nullptr;
  if (int32_t status = Lock(); status != 0) return status;
  // An empty free list is not an error: the caller gets a null block with status 0. A block taken
  // here is in neither list until it is added or freed.
  if (Node* n = m.free) {
    m.free = n->next;
    *block = n->block;
    delete n;
  }
  return Unlock(t.releaseNew, 0);
}

int32_t CRawFIFO::AddBlock(Medium& m, CRawBlock* block, uint16_t* request, const MediumTexts& t) {
  if (int32_t status = Lock(); status != 0) return status;
  const uint32_t due = t.isAudio ? kRawRequestAudio : kRawRequestVideo;
  // A null block is the end mark. It skips the turn check, so a medium can be ended while the
  // other one is due.
  if (block) {
    if (m_udwNextRequest != due) return Unlock(t.releaseAdd, LogError(t.notDue, t.notDueText));
    if (!m.Owns(block))
      return Unlock(t.releaseAdd, LogError(kErrRawFifoStrayBlock, "Not RawFIFO Block (CRawFIFO::AddBlock)\n"));
    // A block may be in one list at most. Queuing a free or already queued block would let two
    // users hold the same buffer, so both lists are searched first.
    for (Node* n = m.free; n; n = n->next)
      if (n->block == block)
        return Unlock(t.releaseAdd, LogError(kErrRawFifoStrayBlock, "Free RawFIFO Block (CRawFIFO::AddBlock)\n"));
    for (Node* n = m.head; n; n = n->next)
      if (n->block == block)
        return Unlock(t.releaseAdd, LogError(kErrRawFifoStrayBlock, "Queued RawFIFO Block (CRawFIFO::AddBlock)\n"));
    // The node is allocated before any list or count changes, so a failure leaves the FIFO as it
    // was.
    Node* node = qv::stream::RawAllocFails() ? nullptr : new (std::nothrow) Node{block, nullptr};
    if (!node)
      return Unlock(t.releaseAdd, LogError(kErrRawFifoNodeAlloc, "Cannot alloc memory for RawFIFO node\n"));
    (m.tail ? m.tail->next : m.head) = node;
    m.tail = node;
    const uint32_t queued = ++m.queued;
    // `queued` drops again when a block leaves the queue, while `added` only grows until the next
    // Open, as pacing and ForceEnd need the total of the encode.
    ++m.added;
    if (t.isAudio) {
      g_LogObject.PrintTrace("Add %08x m_udwAudioAddBlockNum++ %d\n", Ptr(block), queued);
      if (!m_pReadStart) m_pReadStart = block;
    } else {
      g_LogObject.PrintTrace("m_udwVideoAddBlockNum++ %d\n", queued);
    }
  } else {
    m.ended = 1;
  }
  // Must follow the change to `added` or `ended`, so that the request returned already takes this
  // call into account.
  NextRequest();
  if (request) *request = static_cast<uint16_t>(m_udwNextRequest.load());
  g_LogObject.PrintTrace(t.isAudio ? "Set audio add event for RawFIFO 0x%x\n" : "Set video add event for RawFIFO 0x%x\n",
                         Ptr(m.addEvent.get()));
  if (!m.addEvent) return Unlock(t.releaseAdd, LogError(t.setAdd, t.setAddText));
  // Set for an end mark as well, so that a consumer waiting on the event wakes up and can find
  // END_RAW_BLOCK.
  m.addEvent->Set();
  return Unlock(t.releaseAdd, 0);
}

int32_t CRawFIFO::GetBlock(Medium& m, CRawBlock** block, uint16_t* state, const MediumTexts& t) {
  *block = nullptr;
  *state = NOTHING_RAW_BLOCK;
  if (int32_t status = Lock(); status != 0) return status;
  // The queue is looked at before `ended`, so blocks added ahead of the end mark are still
  // delivered and END_RAW_BLOCK appears only once the queue is empty.
  if (Node* n = m.head) {
    m.head = n->next;
    // The tail must be cleared along with the head; otherwise the next AddBlock would link its
    // node to the one deleted here.
    if (!m.head) m.tail = nullptr;
    *block = n->block;
    delete n;
    const uint32_t queued = --m.queued;
    *state = NORMAL_RAW_BLOCK;
    if (t.isAudio) {
      // The raw audio reader's walk must not start at a block that has left the queue.
      if (m_pReadStart == *block) m_pReadStart = m.head ? m.head->block : nullptr;
      g_LogObject.PrintTrace("NORMAL_RAW_BLOCK %08x m_udwAudioAddBlockNum-- %d\n", Ptr(*block), queued);
    } else {
      g_LogObject.PrintTrace("NORMAL_RAW_BLOCK? m_udwVideoAddBlockNum-- %d\n", queued);
    }
  } else if (m.ended) {
    *state = END_RAW_BLOCK;
    g_LogObject.PrintTrace(t.endText, m.queued.load());
  } else {
    g_LogObject.PrintTrace(t.nothingText, m.queued.load());
  }
  return Unlock(t.releaseGet, 0);
}

int32_t CRawFIFO::FreeBlock(Medium& m, CRawBlock* block, const MediumTexts& t) {
  if (int32_t status = Lock(); status != 0) return status;
  // Only a block in neither list is accepted. Freeing one twice would hand it out twice, and
  // freeing a queued one would let it be refilled before it is sent.
  if (!block || !m.Owns(block))
    return Unlock(t.releaseFree, LogError(kErrRawFifoStrayBlock, "Not RawFIFO Block (CRawFIFO::FreeBlock)\n"));
  for (Node* n = m.free; n; n = n->next)
    if (n->block == block)
      return Unlock(t.releaseFree, LogError(kErrRawFifoStrayBlock, "Free RawFIFO Block (CRawFIFO::FreeBlock)\n"));
  for (Node* n = m.head; n; n = n->next)
    if (n->block == block)
      return Unlock(t.releaseFree, LogError(kErrRawFifoStrayBlock, "Queued RawFIFO Block (CRawFIFO::FreeBlock)\n"));
  Node* node = qv::stream::RawAllocFails() ? nullptr : new (std::nothrow) Node{block, m.free};
  if (!node) return Unlock(t.releaseFree, LogError(kErrRawFifoNodeAlloc, "Cannot alloc memory for RawFIFO node\n"));
  m.free = node;
  g_LogObject.PrintTrace(t.isAudio ? "Set audio free event for RawFIFO 0x%x\n" : "Set video free event for RawFIFO 0x%x\n",
                         Ptr(m.freeEvent.get()));
  if (!m.freeEvent) return Unlock(t.releaseFree, LogError(t.setFree, t.setFreeText));
  m.freeEvent->Set();
  return Unlock(t.releaseFree, 0);
}

// Each wrapper must pair a medium with its own table: with the wrong one, AddBlock would test the
// turn of the other medium and report its codes.
int32_t CRawFIFO::NewVideoBlock(CRawBlock** block) { return NewBlock(m_video, block, kVideoTexts); }
int32_t CRawFIFO::NewAudioBlock(CRawBlock** block) { return NewBlock(m_audio, block, kAudioTexts); }
int32_t CRawFIFO::AddVideoBlock(CRawBlock* block, uint16_t* request) {
  return AddBlock(m_video, block, request, kVideoTexts);
}
int32_t CRawFIFO::AddAudioBlock(CRawBlock* block, uint16_t* request) {
  return AddBlock(m_audio, block, request, kAudioTexts);
}
int32_t CRawFIFO::GetVideoBlock(CRawBlock** block, uint16_t* state) {
  return GetBlock(m_video, block, state, kVideoTexts);
}
int32_t CRawFIFO::GetAudioBlock(CRawBlock** block, uint16_t* state) {
  return GetBlock(m_audio, block, state, kAudioTexts);
}
int32_t CRawFIFO::FreeVideoBlock(CRawBlock* block) { return FreeBlock(m_video, block, kVideoTexts); }
int32_t CRawFIFO::FreeAudioBlock(CRawBlock* block) { return FreeBlock(m_audio, block, kAudioTexts); }

// ---- pacing -------------------------------------------------------------------------------------------------------

void CRawFIFO::NextRequest() {
  // Positions in samples × 10000 s; 128 bits so that no count can overflow the comparison.
  using Wide = __int128;
  // Stands for a medium that has ended: it counts as far ahead, so the other one is requested.
  // When both have ended the values are equal and the request falls to video.
  constexpr Wide kEnded = std::numeric_limits<int64_t>::max();
  const uint32_t audioAdded = m_audio.added.load();
  const uint32_t videoAdded = m_video.added.load();
  const Wide audio = m_audio.ended ? kEnded : Wide(m_udwSamplesPerFrame) * m_udwFrameRate * audioAdded;
  // Audio may lag video by ten blocks, so the board always holds some video ahead of the audio.
  const Wide video =
      m_video.ended ? kEnded : Wide(m_udwSampleRate) * (videoAdded < 10 ? 0 : videoAdded - 10) * 10000;
  // Example with 48000 samples per second, 1152 per audio block and a frame rate value of 250000:
  // an audio block adds 288 million, a video block after the tenth 480 million. Both start at 0
  // and a tie asks for video, so eleven video blocks come first. Then audio is due at 0 and at 288
  // million, and at 576 million it is video's turn again.
  if (audio < video) {
    m_udwNextRequest = kRawRequestAudio;
    g_LogObject.PrintTrace("Audio Request  for RawFIFO A%d %d V%d %d\n", audioAdded, m_udwSampleRate, videoAdded,
                           m_udwFrameRate);
  } else {
    m_udwNextRequest = kRawRequestVideo;
    g_LogObject.PrintTrace("Video Request  for RawFIFO A%d %d V%d %d\n", audioAdded, m_udwSampleRate, videoAdded,
                           m_udwFrameRate);
  }
}

// ---- events and end -----------------------------------------------------------------------------------------------

int32_t CRawFIFO::GetEvent(const std::unique_ptr<sys::Event>& e, sys::Event** out, int32_t code) const {
  *out = nullptr;
  // Fails only when the FIFO is closed. For a medium opened with block size zero the result is a
  // null event with status 0. The event stays owned by the FIFO and goes away with Close.
  if (!m_pMutex) return LogError(code, "Not RawFIFO Mutex\n");
  *out = e.get();
  return 0;
}

int32_t CRawFIFO::GetVideoFreeEvent(sys::Event** event) const {
  return GetEvent(m_video.freeEvent, event, kErrRawFifoNoMutexVideoFree);
}
int32_t CRawFIFO::GetVideoAddEvent(sys::Event** event) const {
  return GetEvent(m_video.addEvent, event, kErrRawFifoNoMutexVideoAdd);
}
int32_t CRawFIFO::GetAudioFreeEvent(sys::Event** event) const {
  return GetEvent(m_audio.freeEvent, event, kErrRawFifoNoMutexAudioFree);
}
int32_t CRawFIFO::GetAudioAddEvent(sys::Event** event) const {
  return GetEvent(m_audio.addEvent, event, kErrRawFifoNoMutexAudioAdd);
}

// Answers without taking the mutex, so the result is a snapshot. Audio blocks still queued do not
// hold back the end; queued video blocks do.
int32_t CRawFIFO::IsSendEnd(uint32_t* end) {
  *end = 0;
  if (m_audio.ended && m_video.ended && m_video.queued == 0) {
    g_LogObject.PrintTrace("RAW FIFO send End\n");
    *end = 1;
  }
  return 0;
}

// Ends both media through the null-block path of AddBlock, which also sets their add events. The
// mask names the media that never got a raw block: after three video blocks and no audio it holds
// just EFIFO_AUDIO. An error on the video side returns before audio is ended.
int32_t CRawFIFO::ForceEnd(uint16_t* mask) {
  *mask = 0;
  int32_t status = 0;
  if (!m_video.ended) {
    g_LogObject.PrintTrace("CRawFIFO:Video ForceEnd\n");
    if (status = AddVideoBlock(nullptr, nullptr); status != 0) return status;
  }
  if (m_video.added == 0) {
    g_LogObject.PrintTrace("CEncodeFIFO:Video ForceEnd\n");
    *mask |= EFIFO_VIDEO | EFIFO_PICTURE;
  }
  if (!m_audio.ended) {
    g_LogObject.PrintTrace("CRawFIFO:Audio ForceEnd\n");
    status = AddAudioBlock(nullptr, nullptr);
  }
  if (m_audio.added == 0) {
    g_LogObject.PrintTrace("CEncodeFIFO:Audio ForceEnd\n");
    *mask |= EFIFO_AUDIO;
  }
  return status;
}

// ---- the raw audio reader -----------------------------------------------------------------------------------------

int32_t CRawFIFO::GetNextAudioBlock(CRawBlock* block, CRawBlock** next) {
  *next = nullptr;
  if (int32_t status = Lock(); status != 0) return status;
  if (!m_audio.head) {
    // With nothing queued there is no place to start; AddBlock sets the start again at the next
    // audio block.
    m_pReadStart = nullptr;
  } else if (!block) {
    *next = m_pReadStart;
  } else {
    // The place is found again by block on each call, because nodes may be deleted or moved to the
    // free list between two calls.
    Node* n = m_audio.head;
    while (n && n->block != block) n = n->next;
    if (n && n->next) {
      *next = n->next->block;
    } else {
      // The reader has caught up (or lost its block): the next audio block added is where it goes on.
      m_pReadStart = nullptr;
    }
  }
  return Unlock(kErrRawFifoReleaseNextAudio, 0);
}

// Called for each piece a reader has finished with, but recycles the block only for the piece that
// reaches its end. In a block of 4096 bytes, a piece of 1024 at offset 0 changes nothing, while
// one of 3072 at offset 1024 ends at 4096 and releases the block.
int32_t CRawFIFO::DismissAudio(CRawBlock* block, const uint8_t* data, uint32_t size, uint32_t medium) {
  if (int32_t status = Lock(); status != 0) return status;
  // Other media have no bytes here, so their pieces are ignored with status 0.
  if (medium != 1) return Unlock(kErrRawFifoReleaseDismiss, 0);
  if (!block || !m_audio.Owns(block))
    return Unlock(kErrRawFifoReleaseDismiss,
                  LogError(kErrRawFifoStrayBlock, "Not RawFIFO Block (CRawFIFO::DismissAudio)\n"));
  uint32_t blockSize = 0;
  uint8_t* buffer = nullptr;
  if (int32_t status = block->GetArea(&blockSize, &buffer); status != 0)
    return Unlock(kErrRawFifoReleaseDismiss, status);
  // Compare as addresses so that a piece from another buffer never matches by arithmetic.
  const uintptr_t pieceEnd = reinterpret_cast<uintptr_t>(data) + size;
  if (pieceEnd != reinterpret_cast<uintptr_t>(buffer) + blockSize) {
    g_LogObject.PrintTrace("Not Audio Dismiss %08x\n", Ptr(block));
    return Unlock(kErrRawFifoReleaseDismiss, 0);
  }
  // Readers consume audio in queue order: the block completed is the oldest one; anything else is refused
  // rather than releasing a block somebody may still read.
  Node* n = m_audio.head;
  if (!n || n->block != block)
    return Unlock(kErrRawFifoReleaseDismiss,
                  LogError(kErrRawFifoStrayBlock, "Not Head of RawFIFO Audio (CRawFIFO::DismissAudio)\n"));
  g_LogObject.PrintTrace("Audio Dismiss %08x %08x\n", Ptr(block), Ptr(data));
  // The node moves from the queue to the free list, so the release cannot fail half-way.
  m_audio.head = n->next;
  if (!m_audio.head) m_audio.tail = nullptr;
  --m_audio.queued;
  // The start moves on with the head, so a reader that begins with a null block is not given one
  // that is being refilled.
  if (m_pReadStart == block) m_pReadStart = m_audio.head ? m_audio.head->block : nullptr;
  n->next = m_audio.free;
  m_audio.free = n;
  g_LogObject.PrintTrace("Set audio free event for RawFIFO 0x%x\n", Ptr(m_audio.freeEvent.get()));
  // Wakes a producer waiting for an empty block, just as FreeBlock does.
  if (m_audio.freeEvent) m_audio.freeEvent->Set();
  return Unlock(kErrRawFifoReleaseDismiss, 0);
}
