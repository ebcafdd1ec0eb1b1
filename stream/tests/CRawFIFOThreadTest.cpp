// The raw FIFO between its three threads: the application filling blocks in the order the pacing asks for, the
// send thread taking video, and the LPCM reader walking and dismissing audio. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "stream/fifo/CRawFIFO.h"

namespace {

constexpr uint32_t kVideoBlocks = 300;
constexpr uint32_t kWaitMs = 50;

uint32_t ReadSequence(CRawBlock* block) {
  uint32_t size = 0;
  uint8_t* buffer = nullptr;
  EXPECT_EQ(0, block->GetArea(&size, &buffer));
  uint32_t n = 0;
  std::memcpy(&n, buffer, sizeof n);
  return n;
}

TEST(RawFifoThreadTest, EveryBlockArrivesOnceInOrderPerMedium) {
  CRawFIFO fifo;
  ASSERT_EQ(0, fifo.Open(4, 16, 48000, 1536, 3, 32, 299700));
  qv::sys::Event *videoFree = nullptr, *audioFree = nullptr, *videoAdd = nullptr;
  ASSERT_EQ(0, fifo.GetVideoFreeEvent(&videoFree));
  ASSERT_EQ(0, fifo.GetAudioFreeEvent(&audioFree));
  ASSERT_EQ(0, fifo.GetVideoAddEvent(&videoAdd));

  uint32_t audioProduced = 0;
  std::thread producer([&] {
    uint32_t video = 0;
    uint16_t request = fifo.NextRequestValue();
    while (video < kVideoBlocks) {
      const bool isVideo = request == kRawRequestVideo;
      qv::sys::Event* freed = isVideo ? videoFree : audioFree;
      CRawBlock* block = nullptr;
      for (;;) {
        freed->Reset();
        ASSERT_EQ(0, isVideo ? fifo.NewVideoBlock(&block) : fifo.NewAudioBlock(&block));
        if (block) break;
        (void)freed->Wait(kWaitMs);
      }
      uint32_t size = 0;
      uint8_t* buffer = nullptr;
      ASSERT_EQ(0, block->GetArea(&size, &buffer));
      const uint32_t n = isVideo ? video++ : audioProduced++;
      std::memcpy(buffer, &n, sizeof n);
      ASSERT_EQ(0, isVideo ? fifo.AddVideoBlock(block, &request) : fifo.AddAudioBlock(block, &request));
    }
    ASSERT_EQ(0, fifo.AddVideoBlock(nullptr, &request));
    ASSERT_EQ(0, fifo.AddAudioBlock(nullptr, &request));
  });

  uint32_t videoSeen = 0;
  std::thread sender([&] {
    for (;;) {
      videoAdd->Reset();
      CRawBlock* block = nullptr;
      uint16_t state = 0;
      ASSERT_EQ(0, fifo.GetVideoBlock(&block, &state));
      if (state == END_RAW_BLOCK) return;
      if (state == NOTHING_RAW_BLOCK) {
        (void)videoAdd->Wait(kWaitMs);
        continue;
      }
      EXPECT_EQ(videoSeen++, ReadSequence(block));
      ASSERT_EQ(0, fifo.FreeVideoBlock(block));
    }
  });

  uint32_t audioSeen = 0;
  std::thread reader([&] {
    CRawBlock* current = nullptr;
    for (;;) {
      if (!current) {
        ASSERT_EQ(0, fifo.GetNextAudioBlock(nullptr, &current));
        if (!current) {
          if (fifo.AudioEnded() && fifo.AudioQueued() == 0) return;
          std::this_thread::yield();
          continue;
        }
      }
      EXPECT_EQ(audioSeen++, ReadSequence(current));
      // Move on while the block is still queued, then give it back.
      CRawBlock* next = nullptr;
      ASSERT_EQ(0, fifo.GetNextAudioBlock(current, &next));
      uint32_t size = 0;
      uint8_t* buffer = nullptr;
      ASSERT_EQ(0, current->GetArea(&size, &buffer));
      ASSERT_EQ(0, fifo.DismissAudio(current, buffer, size, 1));
      current = next;
    }
  });

  producer.join();
  sender.join();
  reader.join();
  EXPECT_EQ(kVideoBlocks, videoSeen);
  EXPECT_EQ(audioProduced, audioSeen);
  // Before the 300th video block, audio was requested up to the first A with A × 1536 × 299700 no longer below
  // (299 - 10) × 48000 × 10000: A = 302.
  EXPECT_EQ(302u, audioSeen);
  uint32_t end = 0;
  ASSERT_EQ(0, fifo.IsSendEnd(&end));
  EXPECT_EQ(1u, end);
}

}  // namespace
