/*
 * Runs video and audio coding on one background thread, so the caller only queues work and
 * collects results. Work items enter a queue under the mutex; the thread takes them one at a time
 * in order, codes each with the mutex released, then merges what came out into a shared output
 * that Take empties. Open must succeed before queued work is processed, since it prepares the
 * coders and then starts the thread. One condition variable serves new work, freed room and
 * idleness, which is why every change notifies all waiters.
 */
#include "platform/board/EncodeWorker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace qv::board {

EncodeWorker::EncodeWorker(const CodingPlan& plan, std::unique_ptr<LiveSource> source)
    : m_plan(plan), m_source(std::move(source)) {}

// The join happens here, while the coders and the queue still exist. The item being coded is
// finished, but those still queued are dropped; Finish followed by WaitIdle is what codes them.
EncodeWorker::~EncodeWorker() {
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_thread.join();
  }
}

BoardStatus EncodeWorker::Open(std::string* why) {
  if (m_plan.video) {
    if (const BoardStatus s = m_video.Open(m_plan.picture, why); s != kBoardOk) return s;
  }
  if (m_plan.audio) {
    if (const BoardStatus s = m_audio.Open(m_plan.sound, why); s != kBoardOk) return s;
  }
  // Started last, so the thread never meets a coder that is not open; after a failed Open there is
  // no thread to join.
  m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  return kBoardOk;
}

void EncodeWorker::Queue(Work work) {
  {
    std::lock_guard lock(m_mutex);
    m_work.push_back(std::move(work));
  }
  m_changed.notify_all();
}

void EncodeWorker::AddPeriod(const Period& period) {
  Work work{Work::Kind::kPeriod};
  work.period = period;
  Queue(std::move(work));
}

void EncodeWorker::AddFrame(const std::vector<uint8_t>& frame, bool intra) {
  Work work{Work::Kind::kFrame};
  work.intra = intra;
  // The conversion runs on the caller's thread, beside the coding of the frames before.
  const uint32_t w = m_plan.picture.width, h = m_plan.picture.height;
  // Planar 4:2:0: full-size luma, then two quarter-size chroma planes. At 720x480 that is 518400
  // bytes, with the chroma planes at 345600 and 432000.
  work.data.resize(size_t{w} * h * 3 / 2);
  PictureView planes;
  planes.plane[0] = work.data.data();
  planes.plane[1] = planes.plane[0] + size_t{w} * h;
  planes.plane[2] = planes.plane[1] + size_t{w} * h / 4;
  planes.stride[0] = static_cast<int>(w);
  planes.stride[1] = planes.stride[2] = static_cast<int>(w / 2);
  planes.width = w;
  planes.height = h;
  if (m_plan.video) FromBoardLayout(frame, planes);
  // Queue is bypassed so that the count and the item change under one lock. The frame counts even
  // when video is not coded, because Run takes one off for each frame item.
  std::unique_lock lock(m_mutex);
  ++m_queuedFrames;
  m_work.push_back(std::move(work));
  lock.unlock();
  m_changed.notify_all();
}

void EncodeWorker::WaitForRoom() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return m_queuedFrames < kMaxQueuedFrames; });
}

bool EncodeWorker::RoomForFrame() const {
  std::lock_guard lock(m_mutex);
  return m_queuedFrames < kMaxQueuedFrames;
}

void EncodeWorker::AddAudio(std::vector<uint8_t> samples) {
  Work work{Work::Kind::kAudio};
  work.data = std::move(samples);
  Queue(std::move(work));
}

void EncodeWorker::Finish() { Queue(Work{Work::Kind::kFinish}); }

EncodeWorker::Output EncodeWorker::Take() {
  std::lock_guard lock(m_mutex);
  // Peaks, error and finished flag are reset along with the data, so each call reports only what
  // was merged since the one before.
  return std::exchange(m_output, Output{});
}

void EncodeWorker::WaitIdle() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return m_work.empty() && !m_busy; });
}

bool EncodeWorker::Busy() const {
  std::lock_guard lock(m_mutex);
  return !m_work.empty() || m_busy;
}

void EncodeWorker::Run(std::stop_token stop) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, stop, [&] { return !m_work.empty(); });
    // The wait also returns when work is present, so a stop has to be tested before taking another
    // item.
    if (stop.stop_requested()) return;
    Work work = std::move(m_work.front());
    m_work.pop_front();
    // Set before unlocking: with the queue already empty, WaitIdle would otherwise return while
    // the last item is still being coded.
    m_busy = true;
    lock.unlock();
    Output out;
    Do(work, out);
    lock.lock();
    // Lowered only after coding, so the frame in the coder still takes up room.
    if (work.kind == Work::Kind::kFrame) --m_queuedFrames;
    m_busy = false;
    Output& into = m_output;
    for (CodedPicture& picture : out.pictures) into.pictures.push_back(std::move(picture));
    into.audio.insert(into.audio.end(), out.audio.begin(), out.audio.end());
    into.leftPeak = std::max(into.leftPeak, out.leftPeak);
    into.rightPeak = std::max(into.rightPeak, out.rightPeak);
    into.finished = into.finished || out.finished;
    // The first error is kept until Take collects it; later ones do not replace it.
    if (into.error == kBoardOk) into.error = out.error;
    m_changed.notify_all();
  }
}

// `count` is in left/right pairs. Widening to 32 bits before abs lets -32768 give a peak of 32768.
// Peaks are taken even when nothing is coded, as in periods spent waiting for a start.
void EncodeWorker::CodeAudio(const int16_t* stereo, size_t count, bool code, Output& out) {
  for (size_t i = 0; i < count; ++i) {
    out.leftPeak = std::max<uint32_t>(out.leftPeak, static_cast<uint32_t>(std::abs(int32_t{stereo[2 * i]})));
    out.rightPeak = std::max<uint32_t>(out.rightPeak, static_cast<uint32_t>(std::abs(int32_t{stereo[2 * i + 1]})));
  }
  if (!m_plan.audio || !code) return;
  if (const BoardStatus s = m_audio.Add(stereo, count, &out.audio); s != kBoardOk) out.error = s;
}

void EncodeWorker::Do(Work& work, Output& out) {
  switch (work.kind) {
    case Work::Kind::kPeriod: {
      const VideoPlan& p = m_plan.picture;
      const Period& period = work.period;
      if (m_plan.video && period.code && !period.skipVideo) {
        m_source->Picture(period.source, period.timeCode, m_video.Input());
        if (const BoardStatus s = m_video.Encode(period.frame, period.intra, &out.pictures); s != kBoardOk) {
          out.error = s;
        }
      }
      // The samples of the period: from the first at or after its start to the first of the next. The meters
      // show the input's peaks whether or not its audio is coded.
      const auto sampleAt = [&](uint64_t n) { return n * kLiveSampleRate * p.rateDen / p.rateNum; };
      // Both ends use the same truncating division, so periods neither overlap nor leave gaps.
      // With 48000 samples a second and 30000/1001 frames, the first periods get 1601, 1602, 1601,
      // 1602 and 1602 samples, together exactly 8008.
      const uint64_t first = sampleAt(period.source);
      const size_t count = static_cast<size_t>(sampleAt(period.source + 1) - first);
      m_sound.resize(2 * count);
      m_source->Sound(first, count, m_sound.data());
      if (period.gain != 1.0) {
        for (int16_t& sample : m_sound) {
          // Clamped before narrowing, so 20000 at gain 2 becomes 32767 instead of wrapping
          // negative. The peaks are measured afterwards and include the gain.
          const long scaled = std::lround(sample * period.gain);
          sample = static_cast<int16_t>(std::clamp<long>(scaled, INT16_MIN, INT16_MAX));
        }
      }
      CodeAudio(m_sound.data(), count, period.code, out);
      return;
    }
    case Work::Kind::kFrame: {
      if (!m_plan.video) return;
      const PictureView view = m_video.Input();
      const uint32_t w = view.width, h = view.height;
      const uint8_t* plane = work.data.data();
      for (int p = 0; p < 3; ++p) {
        const uint32_t pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
        // The queued planes are tightly packed while the encoder's input has its own stride, hence
        // the copy row by row.
        for (uint32_t row = 0; row < ph; ++row) std::memcpy(view.plane[p] + size_t(row) * view.stride[p], plane + size_t(row) * pw, pw);
        plane += size_t{pw} * ph;
      }
      if (const BoardStatus s = m_video.Encode(m_framesCoded++, work.intra, &out.pictures); s != kBoardOk) {
        out.error = s;
      }
      return;
    }
    case Work::Kind::kAudio: {
      if (!m_plan.audio) return;
      // Four bytes make one pair of 16-bit samples; a trailing partial pair is left out.
      const size_t count = work.data.size() / 4;
      if (count == 0) return;
      m_sound.resize(2 * count);
      std::memcpy(m_sound.data(), work.data.data(), count * 4);
      CodeAudio(m_sound.data(), count, true, out);
      return;
    }
    case Work::Kind::kFinish:
      if (m_plan.video) {
        if (const BoardStatus s = m_video.Flush(&out.pictures); s != kBoardOk) out.error = s;
      }
      if (m_plan.audio) {
        if (const BoardStatus s = m_audio.Flush(&out.audio); s != kBoardOk) out.error = s;
      }
      // Set even when a flush fails, so the end is reported together with the error.
      out.finished = true;
      return;
  }
}

void EncodeWorker::FromBoardLayout(const std::vector<uint8_t>& frame, const PictureView& view) const {
  // Each field's lines go back to their rows (the host sends a progressive picture's rows as two fields too): the
  // first field in time takes the top rows of each pair unless the picture is bottom field first. Chroma comes
  // from the two nearest rows of the same field, or of the picture when it is progressive.
  const uint32_t w = view.width, h = view.height;
  const size_t line = size_t{w} * 2;
  const bool interlaced = m_plan.picture.interlaced;
  const uint32_t firstParity = m_plan.picture.topFieldFirst ? 0 : 1;
  const auto sourceLine = [&](uint32_t row) -> const uint8_t* {
    const uint32_t field = (row & 1) == firstParity ? 0 : 1;
    return frame.data() + (size_t{field} * (h / 2) + row / 2) * line;
  };
  for (uint32_t row = 0; row < h; ++row) {
    const uint8_t* s = sourceLine(row);
    uint8_t* y = view.plane[0] + size_t(row) * view.stride[0];
    for (uint32_t x = 0; x < w; ++x) y[x] = s[2 * x];
  }
  for (uint32_t crow = 0; crow < h / 2; ++crow) {
    uint32_t a, b;
    if (interlaced) {
      const uint32_t parity = crow & 1;
      a = (crow - parity) * 2 + parity;
      // Chroma rows 0, 1, 2, 3 average rows 0+2, 1+3, 4+6, 5+7. The limit matters when h/2 is odd:
      // at height 486 the last chroma row starts from 484, and 486 would lie past the picture, so
      // 484 is used twice.
      b = std::min(a + 2, h - 2 + parity);
    } else {
      a = crow * 2;
      b = a + 1;
    }
    const uint8_t* sa = sourceLine(a);
    const uint8_t* sb = sourceLine(b);
    uint8_t* cb = view.plane[1] + size_t(crow) * view.stride[1];
    uint8_t* cr = view.plane[2] + size_t(crow) * view.stride[2];
    // Each four bytes hold luma, Cb, luma, Cr for two pixels. The added 1 rounds halves up: 100
    // and 101 give 101.
    for (uint32_t x = 0; x < w / 2; ++x) {
      cb[x] = static_cast<uint8_t>((sa[4 * x + 1] + sb[4 * x + 1] + 1) / 2);
      cr[x] = static_cast<uint8_t>((sa[4 * x + 3] + sb[4 * x + 3] + 1) / 2);
    }
  }
}

}  // namespace qv::board
