// The encode FIFO under load: a board thread fills the blocks the receive thread hands it, the completions run in
// the receive thread's alertable waits, and three readers consume audio, video and picture headers at their own
// pace. Every byte the board wrote must reach its reader exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sys/Completion.h"
#include "stream/fifo/CEncodeFIFO.h"

namespace {

namespace sys = qv::sys;

constexpr uint32_t kBlockSize = 4096;
constexpr int kDataBlocks = 1500;
constexpr int kStandbyBlocks = 5;  // empty blocks before the data starts

struct Totals {
  uint64_t bytes[3] = {};
  uint64_t sums[3] = {};
};

int MediumIndex(uint32_t medium) { return medium == EFIFO_AUDIO ? 0 : medium == EFIFO_VIDEO ? 1 : 2; }

int32_t AreaOf(CEncodeBlock* block, uint32_t medium, uint32_t* size, uint8_t** p, uint32_t* end) {
  if (medium == EFIFO_AUDIO) return block->GetAudioArea(size, p, end);
  if (medium == EFIFO_VIDEO) return block->GetVideoArea(size, p, end);
  return block->GetPictureArea(size, p, end);
}

uint64_t Sum(const uint8_t* p, uint32_t size) {
  uint64_t s = 0;
  for (uint32_t i = 0; i < size; ++i) s += p[i];
  return s;
}

std::atomic<int32_t> g_callbackError{0};

// What the receive side's completion routine does with a block.
void OnBlockRead(uint32_t, uint32_t bytes, sys::OVERLAPPED* ov) {
  EncodeBlockControl* c = EncodeBlockControl::FromOverlapped(ov);
  CEncodeFIFO* fifo = c->pFIFO;
  CEncodeBlock* block = c->pBlock;
  int32_t status = 0;
  uint32_t started = 0, empty = 0;
  fifo->GetStartFlag(&started);
  (void)block->IsEmpty(&empty);
  if (bytes == 0) {
    status = -15201;
  } else if (!started && empty) {
    status = fifo->FreeBlock(block);
  } else {
    if (!started) {
      // The start block first: a reader that sees the flag finds it.
      fifo->SetStartDMA(block);
      fifo->SetStartFlag(1);
    }
    status = fifo->AddBlock(block);
    uint8_t* header = nullptr;
    if (status == 0) status = block->GetHeader(&header);
    if (status == 0) {
      SqvDMAInfo h = SqvDMAInfo::Read(header);
      if (h.IsEndOfAudio()) fifo->SetEndType(EFIFO_AUDIO);
      if (h.IsEndOfVideo()) fifo->SetEndType(EFIFO_VIDEO);
    }
  }
  if (status != 0) g_callbackError = status;
}

// The board: fills blocks in the order their reads were posted and completes each on the issuing thread.
class FakeBoard {
 public:
  FakeBoard() : m_thread([this] { Run(); }) {}
  ~FakeBoard() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }

  void Receive(EncodeBlockControl* control) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back({control, sys::CurrentThreadId()});
    }
    m_cv.notify_all();
  }

  // Drops the queued reads and waits out the block in production; no completion of them runs afterwards.
  int32_t Cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);  // the board fills under this lock
    m_requests.clear();
    sys::CancelCompletions(m_group);
    return 0;
  }

  Totals Produced() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totals;
  }

 private:
  struct Request {
    EncodeBlockControl* control;
    uint32_t issuer;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_cv.wait(lock, [this] { return m_stop || (!m_requests.empty() && m_produced < kStandbyBlocks + kDataBlocks); });
      if (m_stop) return;
      Request r = m_requests.front();
      m_requests.pop_front();
      Fill(r.control->pBlock);
      sys::OVERLAPPED* ov = &r.control->overlapped;
      auto routine = r.control->pCompletion;
      ASSERT_NE(0u, sys::PostCompletion(r.issuer, [routine, ov] { routine(0, 1, ov); }, m_group));
    }
  }

  uint32_t Next() {
    m_seed = m_seed * 1103515245u + 12345u;
    return m_seed >> 8;
  }

  void Fill(CEncodeBlock* block) {
    uint32_t size = 0;
    uint8_t* dma = nullptr;
    ASSERT_EQ(0, block->GetDMAArea(&size, &dma));
    SqvDMAInfo h{};
    int index = m_produced++;
    if (index >= kStandbyBlocks) {
      uint32_t audio = Next() % 600;
      if (Next() % 4 == 0) audio = 0;  // some blocks carry nothing for one medium
      uint32_t video = Next() % 2000;
      if (Next() % 5 == 0) video = 0;
      h.udwAudioSize = audio | ((Next() % 4) << 16);
      if (Next() % 3 == 0) h.udwFlags |= SqvDMAInfo::kAudioStuffing;
      h.udwVideoSize = video;
      uint64_t room = size - (192 + audio + ((video + 3) & ~3u));
      h.udwPictureCount = static_cast<uint32_t>(std::min<uint64_t>(Next() % 4, room / 32));
      if (index == kStandbyBlocks + kDataBlocks - 1) h.udwFlags |= SqvDMAInfo::kEndOfAudio | SqvDMAInfo::kEndOfVideo;
    }
    std::memcpy(dma, &h, sizeof h);
    for (uint32_t i = 192; i < size; ++i) dma[i] = static_cast<uint8_t>(index * 7 + i);
    for (uint32_t medium : {EFIFO_AUDIO, EFIFO_VIDEO, EFIFO_PICTURE}) {
      uint32_t n = 0, end = 0;
      uint8_t* p = nullptr;
      ASSERT_EQ(0, AreaOf(block, medium, &n, &p, &end));
      m_totals.bytes[MediumIndex(medium)] += n;
      m_totals.sums[MediumIndex(medium)] += Sum(p, n);
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Request> m_requests;
  bool m_stop = false;
  Totals m_totals;  // guarded by m_mutex
  int m_produced = 0;
  uint32_t m_seed = 1;
  const uint64_t m_group = sys::NewCompletionGroup();
  std::thread m_thread;  // last
};

// One reader: stands on a block it has not dismissed yet, so the block it asks from is never recycled under it.
Totals ReadMedium(CEncodeFIFO* fifo, uint32_t medium, int32_t* error) {
  Totals t;
  sys::Event* readEvent = nullptr;
  if ((*error = fifo->GetAddEvent(&readEvent)) != 0) return t;
  // Begin once the receive side has marked the first block with data.
  for (uint32_t started = 0; fifo->GetStartFlag(&started), !started;) (void)readEvent->Wait(5);
  CEncodeBlock* current = nullptr;
  uint8_t* piece = nullptr;
  uint32_t pieceSize = 0;
  for (;;) {
    CEncodeBlock* next = nullptr;
    int32_t status = fifo->GetNextBlock(current, &next, medium);
    uint16_t state = 0;
    if (status == 0 && next) (void)fifo->GetBlockState(next, &state);
    if (status == kEncodeFifoNothingYet || (status == 0 && next && state != kEncodeBlockFilled)) {
      (void)readEvent->Wait(5);
      continue;
    }
    if (status != 0 || !next) {
      *error = status != 0 ? status : -1;
      return t;
    }
    if (current && (*error = fifo->DismissBlock(current, piece, pieceSize, medium)) != 0) return t;
    uint32_t end = 0;
    if ((*error = AreaOf(next, medium, &pieceSize, &piece, &end)) != 0) return t;
    t.bytes[MediumIndex(medium)] += pieceSize;
    t.sums[MediumIndex(medium)] += Sum(piece, pieceSize);
    current = next;
    if (end) {
      *error = fifo->DismissBlock(current, piece, pieceSize, medium);
      return t;
    }
  }
}

TEST(EncodeFifoStress, EveryByteReachesItsReaderOnce) {
  CEncodeFIFO fifo;
  ASSERT_EQ(0, fifo.Open(4, 16, kBlockSize, nullptr, OnBlockRead));
  fifo.SetReadStatus(EFIFO_AUDIO | EFIFO_VIDEO | EFIFO_PICTURE);
  FakeBoard board;
  fifo.SetIoCancel([&board] { return board.Cancel(); });

  Totals read[3];
  int32_t errors[3] = {};
  std::thread readers[3];
  const uint32_t media[3] = {EFIFO_AUDIO, EFIFO_VIDEO, EFIFO_PICTURE};
  for (int i = 0; i < 3; ++i) readers[i] = std::thread([&, i] { read[i] = ReadMedium(&fifo, media[i], &errors[i]); });

  // The receive loop: one posted read per free block, completions in the alertable waits.
  sys::Event* freeEvent = nullptr;
  ASSERT_EQ(0, fifo.GetFreeEvent(&freeEvent));
  for (;;) {
    uint32_t wait = freeEvent->Wait(20, true);
    if (wait == sys::kWaitIoCompletion) continue;
    uint32_t end = 0;
    ASSERT_EQ(0, fifo.CheckEnd(&end));
    if (end || g_callbackError != 0) break;
    CEncodeBlock* block = nullptr;
    EncodeBlockControl* control = nullptr;
    ASSERT_EQ(0, fifo.GetBlock(&block, &control));
    if (block) board.Receive(control);
    else freeEvent->Reset();
  }
  for (auto& r : readers) r.join();
  fifo.Close();  // cancels the reads still posted

  EXPECT_EQ(0, g_callbackError.load());
  const Totals produced = board.Produced();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(0, errors[i]);
    EXPECT_GT(produced.bytes[i], 0u);
    EXPECT_EQ(produced.bytes[i], read[i].bytes[i]);
    EXPECT_EQ(produced.sums[i], read[i].sums[i]);
  }
}

}  // namespace
