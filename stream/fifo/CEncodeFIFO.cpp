/*
 * Circulates encode blocks between a device that fills them and readers of audio, video and
 * picture headers. GetBlock takes the top block of a linked list, marks it queued and moves it to
 * the bottom; AddBlock marks it filled, or FreeBlock gives it back unused. Readers step through
 * the list with GetNextBlock and report finished pieces to DismissBlock, and a block is freed once
 * all three media are dismissed. The list and the counters change under one mutex, while the end
 * of a medium is signalled through atomics without it.
 */
#include "stream/fifo/CEncodeFIFO.h"

#include <new>

#include "platform/sys/Timeouts.h"
#include "stream/log/CLogObject.h"

namespace sys = qv::sys;

namespace {

constexpr int32_t kDefaultCount = 32;
constexpr int32_t kDefaultMaximum = 1024;
constexpr int32_t kGrowBelowQueued = 4;  // grow while fewer blocks than this are queued to the driver

template <typename... Args>
int32_t LogError(int32_t code, const char* format, Args... args) {
  g_LogObject.PrintError("# Error: %d : ", code);
  g_LogObject.PrintError(format, args...);
  return code;
}

// The read-status bit of a reading medium: anything other than audio or video reads picture headers.
uint16_t ReadBit(uint32_t medium) {
  if (medium == EFIFO_AUDIO) return EFIFO_AUDIO;
  if (medium == EFIFO_VIDEO) return EFIFO_VIDEO;
  return EFIFO_PICTURE;
}

// A flag is set in one of three ways: a reader dismisses the last piece, GetNextBlock skips an
// empty area, or the medium was no longer read when the block came in.
bool AllDismissed(const EncodeBlockControl* c) {
  return c->udwAudioDismissed && c->udwVideoDismissed && c->udwPictureDismissed;
}

}  // namespace

// Negative arguments select the defaults, and the maximum is raised to the count if it is lower.
// So count -1 with maximum 10 opens 32 blocks with a maximum of 32. Opening again without Close is
// refused.
int32_t CEncodeFIFO::Open(int32_t count, int32_t maximum, uint32_t blockSize, CEncObject* encObject,
                          sys::LPOVERLAPPED_COMPLETION_ROUTINE completion) {
  if (m_pTopBlock) return LogError(kErrFifoAlreadyInitialized, "Already Initialized (CEncodeFIFO::Open)\n");
  if (maximum < 0) maximum = kDefaultMaximum;
  if (count < 0) count = kDefaultCount;
  if (maximum < count) maximum = count;
  if (count < 2) return LogError(kErrFifoShortBlockNumber, "Short of Encode FIFO block number\n");

  g_LogObject.PrintTrace("EncodeFIFO %d Block %d bytes\n", count, blockSize);
  m_hFree.reset(new (std::nothrow) sys::Event(true, true));
  if (!m_hFree) return LogError(kErrFifoCreateFreeEvent, "Create EncFIFO Empty-Event\n");
  m_hRead.reset(new (std::nothrow) sys::Event(true, false));
  if (!m_hRead) {
    m_hFree.reset();
    return LogError(kErrFifoCreateReadEvent, "Create EncFIFO Entry-Event\n");
  }
  m_pMutex.reset(new (std::nothrow) sys::RecursiveMutex);
  if (!m_pMutex) {
    m_hFree.reset();
    m_hRead.reset();
    return LogError(kErrFifoCreateMutex, "Create EncFIFO Mutex\n");
  }

  m_pCompletion = completion;
  m_pEncObject = encObject;
  m_initial = count;
  m_maximum = maximum;
  m_udwBlockSize = blockSize;
  m_queued = 0;
  m_free = 0;
  m_filled = 0;

  if (int32_t status = TakeLock(); status != 0) return status;
  int32_t status = 0;
  // Stops at the first failure; Close below then drops the blocks already made.
  for (int32_t i = 0; i < count && status == 0; ++i) status = CreateBlock();
  status = ReleaseLock(kErrFifoReleaseOpen, status);
  if (status != 0) {
    Close();
    return status;
  }
  // Set last, so that calls which test it are refused until the whole list exists.
  m_hasList = true;
  return 0;
}

// Destroys the blocks, the events and the mutex without taking the lock, so other threads must
// have finished with the FIFO before this is called.
void CEncodeFIFO::Close() {
  m_hasList = false;
  bool readsPosted = false;
  for (const auto& owned : m_blocks) {
    EncodeBlockControl* c = owned.block->Control();
    if (c && c->uwState.load() == kEncodeBlockQueued) readsPosted = true;
  }
  // The device may still write into a block with a posted read, and run its completion routine: let it go first.
  bool keepQueued = false;
  if (readsPosted) {
    // Having no cancel function counts as a failed cancel, so the queued blocks are then kept from
    // deletion.
    int32_t status = m_ioCancel ? m_ioCancel() : -1;
    if (status != 0) {
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Encode block dispos\n");
      keepQueued = true;
    }
  }
  // The state is looked at again here, because a read that finished during the cancel may have
  // moved its block out of the queued state; such a block is deleted normally.
  for (auto& owned : m_blocks) {
    EncodeBlockControl* c = owned.block->Control();
    if (!c) {
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Encode block dispos\n");
    } else if (keepQueued && c->uwState.load() == kEncodeBlockQueued) {
      // Leaked on purpose: the reads could not be cancelled, so the memory stays the device's.
      (void)owned.block.release();
      (void)owned.event.release();
      // The event is let go together with the block, because the overlapped record inside the
      // block still points to it.
      continue;
    }
    g_LogObject.PrintTrace("Delete EncodeBlock %08x\n", static_cast<const void*>(owned.block.get()));
    owned.block.reset();
    owned.event.reset();
  }
  m_blocks.clear();
  m_pTopBlock = nullptr;
  m_pBottomBlock = nullptr;
  m_pStartBlock = nullptr;
  m_queued = 0;
  m_free = 0;
  m_filled = 0;
  // All three media count as read again, ready for another Open. The sequence counter is not reset
  // here.
  m_uwReadStatus = EFIFO_AUDIO | EFIFO_VIDEO | EFIFO_PICTURE;
  m_uwEndType = 0;
  m_udwStartFlag = 0;
  m_hFree.reset();
  m_hRead.reset();
  m_pMutex.reset();
}

// After any status but 0 the lock is not held, and the caller must return without ReleaseLock.
int32_t CEncodeFIFO::TakeLock() {
  if (!m_pMutex) return LogError(kErrFifoNoMutex, "nothing mutex\n");
  uint32_t result = m_pMutex->Wait(sys::CurrentTimeouts().fifoMutexMs);
  if (result != sys::kWaitObject0) return LogError(kErrFifoMutexTimeout, "mutex timeout(%d)\n", result);
  return 0;
}

// Passes the status of the locked work through; an error from that work takes precedence over a
// failed release. Callers write the work as the second argument, which is evaluated before this
// body runs and therefore still under the lock.
int32_t CEncodeFIFO::ReleaseLock(int32_t releaseCode, int32_t status) {
  if (!m_pMutex->Release()) {
    LogError(releaseCode, "release mutex\n");
    return status != 0 ? status : releaseCode;
  }
  return status;
}

// Prints free, filled and queued blocks and their sum. Each change of state moves one block from
// one counter to another, so the sum changes only when a block is created.
void CEncodeFIFO::TraceCounters() {
  int32_t f = m_free, d = m_filled, q = m_queued;
  g_LogObject.PrintTrace("[[ %d %d %d : %d]]\n", f, d, q, f + d + q);
}

// Only signals the free event; the block is named for the trace, and its state must already have
// been set by the caller.
void CEncodeFIFO::SetFree(CEncodeBlock* block) {
  g_LogObject.PrintTrace("EncodeFIFO Free %08x\n", static_cast<const void*>(block));
  m_hFree->Set();
}

// Runs under the lock. The local owner releases the block and its event on every early return, so
// a failure leaves the list and the counters as they were.
int32_t CEncodeFIFO::CreateBlock() {
  OwnedBlock owned;
  owned.block.reset(new (std::nothrow) CEncodeBlock);
  if (!owned.block) return LogError(kErrEncodeBlockAlloc, "Output DMA Alloc\n");
  if (int32_t status = owned.block->Alloc(m_udwBlockSize); status != 0) return status;
  owned.event.reset(new (std::nothrow) sys::Event(true, false));
  if (!owned.event) return LogError(kErrFifoCreateBlockEvent, "Create call back event\n");
  try {
    // Makes room before anything is linked, so the push_back below has no need to allocate and
    // cannot fail halfway.
    m_blocks.reserve(m_blocks.size() + 1);
  } catch (const std::bad_alloc&) {
    return LogError(kErrEncodeBlockAlloc, "Output DMA Alloc\n");
  }
  CEncodeBlock* block = owned.block.get();
  EncodeBlockControl* c = block->Control();
  c->overlapped = {};
  // A plain pointer to the event, which stays valid when the owner moves into m_blocks because
  // only the ownership moves.
  c->overlapped.hEvent = owned.event.get();
  c->pEncObject = m_pEncObject;
  c->pFIFO = this;
  c->pBlock = block;
  c->pCompletion = m_pCompletion;
  c->uwState = kEncodeBlockFree;
  c->udwAudioDismissed = c->udwVideoDismissed = c->udwPictureDismissed = 0;
  c->udwSequence = 0;
  m_blocks.push_back(std::move(owned));
  ++m_free;
  TraceCounters();
  // A new block goes to the top, where GetBlock looks first.
  PushTop(block);
  g_LogObject.PrintTrace("Create EncodeBlock %08x\n", static_cast<const void*>(block));
  return 0;
}

// Adds at most one block per call, judging by the queued count and not by the free one. Opened
// with 32 blocks and nothing queued, the first four GetBlock calls in a row each add one, giving
// 36; the fifth sees four queued and adds none.
int32_t CEncodeFIFO::GrowIfShort(bool setFree) {
  int32_t total = BlockCount();
  if (m_queued >= kGrowBelowQueued || total >= m_maximum) return 0;
  g_LogObject.PrintTrace("Add New Block %d\n", total + 1);
  if (int32_t status = CreateBlock(); status != 0) return status;
  // Asked for on the reader's path, so that whoever waits for a free block learns of the new one;
  // GetBlock itself needs no signal.
  if (setFree) SetFree(m_pTopBlock);
  return 0;
}

// A missing neighbour means that the block was the top or the bottom, so that end of the list
// moves instead. The cleared links leave the block ready for PushTop or AppendBottom, which expect
// one that is not in the list.
void CEncodeFIFO::Unlink(CEncodeBlock* block) {
  EncodeBlockControl* c = block->Control();
  if (c->pPrev) c->pPrev->Control()->pNext = c->pNext;
  else m_pTopBlock = c->pNext;
  if (c->pNext) c->pNext->Control()->pPrev = c->pPrev;
  else m_pBottomBlock = c->pPrev;
  c->pNext = c->pPrev = nullptr;
}

void CEncodeFIFO::PushTop(CEncodeBlock* block) {
  EncodeBlockControl* c = block->Control();
  c->pPrev = nullptr;
  c->pNext = m_pTopBlock;
  if (m_pTopBlock) m_pTopBlock->Control()->pPrev = block;
  m_pTopBlock = block;
  if (!m_pBottomBlock) m_pBottomBlock = block;
}

void CEncodeFIFO::AppendBottom(CEncodeBlock* block) {
  EncodeBlockControl* c = block->Control();
  c->pNext = nullptr;
  c->pPrev = m_pBottomBlock;
  if (m_pBottomBlock) m_pBottomBlock->Control()->pNext = block;
  m_pBottomBlock = block;
  if (!m_pTopBlock) m_pTopBlock = block;
}

// Status 0 with a null block means that none is free at the moment, so the caller must test the
// block as well as the status.
int32_t CEncodeFIFO::GetBlock(CEncodeBlock** block, EncodeBlockControl** control) {
  *block = nullptr;
  *control = nullptr;
  if (!m_hasList) return LogError(kErrFifoNoListGetBlock, "Not Initiakized m_pTopBlock! (CEncodeFIFO::GetBlock)\n");
  if (int32_t status = TakeLock(); status != 0) return status;
  return ReleaseLock(kErrFifoReleaseGetBlock, GetBlockLocked(block, control));
}

int32_t CEncodeFIFO::GetBlockLocked(CEncodeBlock** block, EncodeBlockControl** control) {
  if (int32_t status = GrowIfShort(false); status != 0) return status;
  // Only the top is tried, even if a block further down is free. Open's minimum count ensures that
  // there is a top.
  CEncodeBlock* top = m_pTopBlock;
  EncodeBlockControl* c = top->Control();
  uint16_t state = c->uwState;
  if (state == kEncodeBlockQueued || (state == kEncodeBlockFilled && !AllDismissed(c))) {
    TraceCounters();
    g_LogObject.PrintTrace("Nothing Free Block %08x\n", static_cast<const void*>(top));
    return 0;
  }
  if (state == kEncodeBlockFilled) {
    // Consumed by every reader but not recycled yet (it carried an end flag).
    --m_filled;
    ++m_free;
    TraceCounters();
    g_LogObject.PrintTrace("Check Flag for Free Block %08x\n", static_cast<const void*>(top));
  }
  c->uwState = kEncodeBlockQueued;
  --m_free;
  ++m_queued;
  TraceCounters();
  c->udwAudioDismissed = c->udwVideoDismissed = c->udwPictureDismissed = 0;
  // The fresh number lets a reader that still rests on this block notice that it has been reused.
  c->udwSequence = ++m_lastSequence;
  Unlink(top);
  // Handing blocks out to the bottom keeps the queued and filled ones in sequence order, which is
  // the order in which readers follow the links.
  AppendBottom(top);
  g_LogObject.PrintTrace("Get Free Block %08x\n", static_cast<const void*>(top));
  *block = top;
  *control = c;
  return 0;
}

// The block must be one that GetBlock handed out and that is still queued, because the queued
// count is lowered without a test.
int32_t CEncodeFIFO::AddBlock(CEncodeBlock* block) {
  if (int32_t status = TakeLock(); status != 0) return status;
  return ReleaseLock(kErrFifoReleaseAddBlock, AddBlockLocked(block));
}

int32_t CEncodeFIFO::AddBlockLocked(CEncodeBlock* block) {
  EncodeBlockControl* c = block->Control();
  --m_queued;
  if (int32_t status = block->CheckSizes(); status != 0) {
    // The board's sizes do not fit: no reader may see this block.
    c->uwState = kEncodeBlockFree;
    ++m_free;
    TraceCounters();
    // The block is freed where it stands, and the free event is set instead of the read event.
    SetFree(block);
    return status;
  }
  c->uwState = kEncodeBlockFilled;
  ++m_filled;
  TraceCounters();
  // One copy serves all three flags and the test below, because SetEndType may clear bits at any
  // moment without the lock. After the end of video, for instance, video and pictures start out
  // dismissed and the audio reader alone frees the block.
  uint16_t readStatus = m_uwReadStatus;
  // Media nobody reads count as dismissed, so that nobody waits for them.
  c->udwAudioDismissed = (readStatus & EFIFO_AUDIO) ? 0 : 1;
  c->udwVideoDismissed = (readStatus & EFIFO_VIDEO) ? 0 : 1;
  c->udwPictureDismissed = (readStatus & EFIFO_PICTURE) ? 0 : 1;
  g_LogObject.PrintTrace("Read Status %x\n", readStatus);
  // With no medium left to read, nobody is woken; the block stays filled but fully dismissed, and
  // GetBlock takes it once it reaches the top.
  if (readStatus != 0) {
    m_hRead->Set();
    g_LogObject.PrintTrace("EncodeFIFO Read %08x\n", static_cast<const void*>(block));
  }
  return 0;
}

// Gives back a queued block that was not filled. It keeps its place in the list, and like AddBlock
// this relies on the block being queued.
int32_t CEncodeFIFO::FreeBlock(CEncodeBlock* block) {
  if (!m_hasList) {
    return LogError(kErrFifoNoListFreeBlock, "Not Initiakized m_pTopBlock! (CEncodeFIFO::FreeBlock)\n");
  }
  if (int32_t status = TakeLock(); status != 0) return status;
  block->Control()->uwState = kEncodeBlockFree;
  --m_queued;
  ++m_free;
  TraceCounters();
  SetFree(block);
  return ReleaseLock(kErrFifoReleaseFreeBlock, 0);
}

// Names the block where a reader without a position begins; without one, such a reader begins at
// the top.
void CEncodeFIFO::SetStartDMA(CEncodeBlock* block) {
  g_LogObject.PrintTrace("Set StartDMA %08x\n", static_cast<const void*>(block));
  m_pStartBlock = block;
}

// Takes no lock. Ending the video also ends the picture headers in the read status, though only
// the given bits go into the end type. From then on, GetNextBlock reports an error instead of
// "nothing yet" when it runs off the list for that medium.
void CEncodeFIFO::SetEndType(uint32_t mask) {
  m_uwEndType.fetch_or(static_cast<uint16_t>(mask));
  uint16_t remove = static_cast<uint16_t>(mask);
  if (mask & EFIFO_VIDEO) remove |= EFIFO_PICTURE;
  m_uwReadStatus.fetch_and(static_cast<uint16_t>(~remove));
  // Wakes a thread waiting for a free block so that it can notice the end.
  if (m_hFree) m_hFree->Set();
  g_LogObject.PrintTrace("SetEndType %x : %x\n", m_uwReadStatus.load(), m_uwEndType.load());
}

// The event still belongs to the FIFO, and the pointer is good only until Close.
int32_t CEncodeFIFO::GetAddEvent(sys::Event** event) const {
  *event = m_hRead.get();
  if (!m_hRead) return LogError(kErrFifoNoReadEvent, "Not Initiakized m_hRead! (CEncodeFIFO::GetAddEvent)\n");
  return 0;
}

int32_t CEncodeFIFO::GetFreeEvent(sys::Event** event) const {
  *event = m_hFree.get();
  if (!m_hFree) return LogError(kErrFifoNoFreeEvent, "Not Initiakized m_hFree! (CEncodeFIFO::GetFreeEvent)\n");
  return 0;
}

// Treats an unknown medium as picture headers, in step with ReadBit.
int32_t CEncodeFIFO::ReadArea(const CEncodeBlock* block, uint32_t medium, uint32_t* size, uint8_t** pointer,
                              uint32_t* end) {
  if (medium == EFIFO_AUDIO) return block->GetAudioArea(size, pointer, end);
  if (medium == EFIFO_VIDEO) return block->GetVideoArea(size, pointer, end);
  return block->GetPictureArea(size, pointer, end);
}

int32_t CEncodeFIFO::GetNextBlock(CEncodeBlock* block, CEncodeBlock** next, uint32_t medium) {
  *next = nullptr;
  if (!m_hasList) {
    return LogError(kErrFifoNoListGetNextBlock, "Not Initiakized m_pTopBlock! (CEncodeFIFO::GetNextBlock)\n");
  }
  if (int32_t status = TakeLock(); status != 0) return status;
  // Uses the block's present number, so reuse since the caller's last visit goes unnoticed here. A
  // reader that may rest on a block it has already dismissed needs the overload that takes the
  // remembered number.
  const uint64_t sequence = block ? block->Control()->udwSequence : 0;
  return ReleaseLock(kErrFifoReleaseGetNextBlock, GetNextBlockLocked(block, sequence, next, medium));
}

int32_t CEncodeFIFO::GetNextBlock(CEncodeBlock* block, uint64_t sequence, CEncodeBlock** next,
                                  uint64_t* nextSequence, uint32_t medium) {
  *next = nullptr;
  *nextSequence = 0;
  if (!m_hasList) {
    return LogError(kErrFifoNoListGetNextBlock, "Not Initiakized m_pTopBlock! (CEncodeFIFO::GetNextBlock)\n");
  }
  if (int32_t status = TakeLock(); status != 0) return status;
  const int32_t status = GetNextBlockLocked(block, sequence, next, medium);
  // Read under the same lock as the search, so the number belongs to the block as it was found.
  if (*next) *nextSequence = (*next)->Control()->udwSequence;
  return ReleaseLock(kErrFifoReleaseGetNextBlock, status);
}

// Picks the lowest number above `sequence` among blocks that are not free, so the result may be
// queued as well as filled. With 8 queued, 9 filled and `sequence` 7, it gives the block numbered
// 8. The whole list is walked, so the result does not depend on list order.
CEncodeBlock* CEncodeFIFO::FirstFilledAfter(uint64_t sequence) const {
  CEncodeBlock* first = nullptr;
  for (CEncodeBlock* b = m_pTopBlock; b; b = b->Control()->pNext) {
    const EncodeBlockControl* c = b->Control();
    if (c->uwState == kEncodeBlockFree || c->udwSequence <= sequence) continue;
    if (!first || c->udwSequence < first->Control()->udwSequence) first = b;
  }
  return first;
}

// Finds the next block that holds something for `medium`, dismissing for that medium the empty
// ones it passes. It returns a block, kEncodeFifoNothingYet or an error.
int32_t CEncodeFIFO::GetNextBlockLocked(CEncodeBlock* block, uint64_t sequence, CEncodeBlock** next,
                                        uint32_t medium) {
  if (!block) {
    CEncodeBlock* start = m_pStartBlock;
    *next = start ? start : m_pTopBlock;
    g_LogObject.PrintTrace("First EncodeBlock %08x\n", static_cast<const void*>(*next));
    return 0;
  }
  if (int32_t status = GrowIfShort(true); status != 0) return status;

  // A reader may still rest on a block whose last piece it has dismissed; once recycled, the block's links lead
  // elsewhere, so the walk goes on from the block the board filled after it.
  const EncodeBlockControl* at = block->Control();
  // The number catches a block that was freed and handed out again: a reader that remembers 12 and
  // finds 45 there goes on with the lowest number above 12.
  const bool recycled = at->uwState == kEncodeBlockFree || at->udwSequence != sequence;
  CEncodeBlock* candidate = recycled ? FirstFilledAfter(sequence) : at->pNext;
  for (;;) {
    g_LogObject.PrintTrace("Search NextBlock %d\n", medium);
    if (!candidate) {
      // The bottom of the list: while the medium is still read, its next block simply has not come yet.
      if (m_uwReadStatus & ReadBit(medium)) return kEncodeFifoNothingYet;
      return LogError(kErrFifoNothingNextBlock, "Nothing Next Block\n");
    }
    EncodeBlockControl* c = candidate->Control();
    // The header of a block that is not filled says nothing yet, so the block is handed out as it
    // is and the caller has to check its state before reading.
    if (c->uwState != kEncodeBlockFilled) {
      *next = candidate;
      return 0;
    }
    uint32_t size = 0, end = 0;
    uint8_t* pointer = nullptr;
    if (int32_t status = ReadArea(candidate, medium, &size, &pointer, &end); status != 0) return status;
    // An empty block with the end flag must reach the reader too, or the reader would miss the
    // end.
    if (size != 0 || end != 0) {
      *next = candidate;
      return 0;
    }
    g_LogObject.PrintTrace("Skip Size 0 Block %08x [%d]\n", static_cast<const void*>(candidate), medium);
    const void* p = candidate;
    // No reader will get a piece of this block for this medium, so the flag is set here; otherwise
    // the block could never become fully dismissed.
    if (medium == EFIFO_AUDIO) {
      c->udwAudioDismissed = 1;
      g_LogObject.PrintTrace("Audio Dismiss %08x A%dV%dP%d\n", p, c->udwAudioDismissed, c->udwVideoDismissed,
                             c->udwPictureDismissed);
    } else if (medium == EFIFO_VIDEO) {
      c->udwVideoDismissed = 1;
      g_LogObject.PrintTrace("Video Dismiss %08x A%dV%dP%d\n", p, c->udwAudioDismissed, c->udwVideoDismissed,
                             c->udwPictureDismissed);
    } else if (medium == EFIFO_PICTURE) {
      c->udwPictureDismissed = 1;
      g_LogObject.PrintTrace("Picture Dismiss %08x A%dV%dP%d\n", p, c->udwAudioDismissed, c->udwVideoDismissed,
                             c->udwPictureDismissed);
    }
    CEncodeBlock* following = c->pNext;  // before recycling moves it
    if (AllDismissed(c) && Recycle(candidate)) SetFree(candidate);
    candidate = following;
  }
}

// Read without the lock. The acquire order makes what was written before the state was stored
// visible to the caller as well.
int32_t CEncodeFIFO::GetBlockState(CEncodeBlock* block, uint16_t* state) const {
  *state = block->Control()->uwState.load(std::memory_order_acquire);
  return 0;
}

int32_t CEncodeFIFO::DismissBlock(CEncodeBlock* block, const uint8_t* data, uint32_t size, uint32_t medium) {
  if (!m_hasList) {
    return LogError(kErrFifoNoListDismissBlock, "Not Initiakized m_pTopBlock! (CEncodeFIFO::DismissBlock)\n");
  }
  if (medium != EFIFO_AUDIO && medium != EFIFO_VIDEO && medium != EFIFO_PICTURE) {
    return LogError(kErrFifoDismissMedium, "Illegal media type %d (CEncodeFIFO::DismissBlock)\n", medium);
  }
  if (int32_t status = TakeLock(); status != 0) return status;
  return ReleaseLock(kErrFifoReleaseDismissBlock, DismissBlockLocked(block, data, size, medium));
}

// A medium counts as dismissed when the piece ends where its area ends. Of a 1000-byte area read
// as 600 and 400 bytes, the first piece changes nothing and the second sets the flag. Earlier
// pieces are not tracked, so the final piece must be given back last.
int32_t CEncodeFIFO::DismissBlockLocked(CEncodeBlock* block, const uint8_t* data, uint32_t size, uint32_t medium) {
  EncodeBlockControl* c = block->Control();
  uint32_t areaSize = 0, end = 0;
  uint8_t* pointer = nullptr;
  if (int32_t status = ReadArea(block, medium, &areaSize, &pointer, &end); status != 0) return status;
  const void* p = block;
  // Compare addresses as numbers: the piece may be empty and the area may be absent.
  if (reinterpret_cast<uintptr_t>(data) + size == reinterpret_cast<uintptr_t>(pointer) + areaSize) {
    uint32_t& flag = medium == EFIFO_AUDIO ? c->udwAudioDismissed
                     : medium == EFIFO_VIDEO ? c->udwVideoDismissed
                                             : c->udwPictureDismissed;
    flag = 1;
    g_LogObject.PrintTrace(medium == EFIFO_AUDIO   ? "Audio Dismiss %08x %d A%dV%dP%d\n"
                           : medium == EFIFO_VIDEO ? "Video Dismiss %08x %d A%dV%dP%d\n"
                                                   : "Picture Dismiss %08x %d A%dV%dP%d\n",
                           p, AllDismissed(c) ? 1 : 0, c->udwAudioDismissed, c->udwVideoDismissed,
                           c->udwPictureDismissed);
  } else {
    g_LogObject.PrintTrace(medium == EFIFO_AUDIO   ? "Not Audio Dismiss %08x\n"
                           : medium == EFIFO_VIDEO ? "Not Video Dismiss %08x\n"
                                                   : "Not Picture Dismiss %08x\n",
                           p);
  }
  if (AllDismissed(c)) {
    if (end) {
      // The last block of a medium stays filled: readers that look again still find the end there.
      g_LogObject.PrintTrace("EncodeFIFO turn OFF %08x\n", p);
    } else {
      Recycle(block);
      g_LogObject.PrintTrace("EncodeFIFO Free %08x\n", p);
    }
    // Signalled in both cases, because GetBlock also accepts a filled block that is fully
    // dismissed.
    m_hFree->Set();
  }
  return 0;
}

bool CEncodeFIFO::Recycle(CEncodeBlock* block) {
  EncodeBlockControl* c = block->Control();
  // Keeps a block that is already free or queued again from being counted twice.
  if (c->uwState != kEncodeBlockFilled) return false;
  // At the top, or bordering the free region: free in place. Elsewhere it joins the free blocks at the top.
  if (c->pPrev && c->pPrev->Control()->uwState != kEncodeBlockFree) {
    Unlink(block);
    PushTop(block);
    g_LogObject.PrintTrace("Move to TopBlock %08x\n", static_cast<const void*>(block));
  }
  c->uwState.store(kEncodeBlockFree, std::memory_order_release);
  --m_filled;
  ++m_free;
  TraceCounters();
  return true;
}

// The end is reached when SetEndType has cleared every medium. The read event is then set so that
// a waiting reader wakes, although no further block will signal it.
int32_t CEncodeFIFO::CheckEnd(uint32_t* end) {
  *end = 0;
  if (m_uwReadStatus == 0) {
    *end = 1;
    if (m_hRead) m_hRead->Set();
  }
  return 0;
}

int32_t CEncodeFIFO::SendWait() {
  TraceCounters();
  // Pauses when fewer than an eighth of the blocks are queued: with 32 blocks, at three or fewer.
  // The division drops the remainder, so with fewer than 8 blocks the limit is 0 and there is no
  // pause.
  if (m_queued < BlockCount() / 8) {
    uint32_t pause = sys::CurrentTimeouts().sendPacingMs;
    g_LogObject.PrintTrace("SEND_TH_WAITTIME %d\n", pause);
    sys::SleepEx(pause, false);
  }
  return 0;
}
