// The release of ended encoder objects: an object none of whose threads runs goes at once, a kept one goes once
// its threads have ended, Drain and the destructor leave no deleter thread and no kept object behind, and the
// deleter threads that have finished are joined, not gathered.

#include "manager/EncObjectReaper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "manager/CEncObject.h"
#include "manager/tests/EncJob.h"
#include "platform/sys/Event.h"
#include "tests/support/Wait.h"

namespace {

using qv::manager::EncObjectReaper;
using qv::manager::KeptEncObjects;
using qv::test::EncJob;
using qv::test::WaitUntil;

/// A thread of the job that runs until `release` is set, then counts itself in `ended` with the object still whole.
void StartHeldThread(EncJob& job, qv::sys::Event& release, std::atomic<int>& ended) {
  ASSERT_EQ(0, StartThread(STREAM_TH_SLOT, job.Object(), [&](CEncObject* self) -> int32_t {
              self->Status()->GetInitFinishEvent(STREAM_TH_SLOT)->Set();
              (void)release.Wait(qv::sys::kInfinite);
              if (self->Param()->JobType() == kQvMethodMux) ++ended;
              return 0;
            }));
  ASSERT_TRUE(job.Status()->HasRunningThreads());
}

TEST(EncObjectReaperTest, AnObjectWithoutRunningThreadsGoesAtOnce) {
  EncJob job;
  EncObjectReaper reaper;
  size_t keptBefore = KeptEncObjects();
  reaper.Release(nullptr);
  reaper.Release(job.Release());
  EXPECT_EQ(keptBefore, KeptEncObjects());
  EXPECT_EQ(0u, reaper.Held());
}

// Whoever ends the reaper, Drain or its destructor, returns only once the kept object is deleted and its deleter
// thread joined: no waiting after it.
TEST(EncObjectReaperTest, DrainAndDestructorWaitForTheKeptObjects) {
  const struct {
    const char* name;
    bool drain;  // else the destructor
  } cases[] = {{"Drain", true}, {"destructor", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncJob job;
    qv::sys::Event release(true, false);
    std::atomic<int> ended{0};
    StartHeldThread(job, release, ended);
    size_t keptBefore = KeptEncObjects();
    auto reaper = std::make_unique<EncObjectReaper>();
    reaper->Release(job.Release());
    EXPECT_EQ(keptBefore + 1, KeptEncObjects()) << "Release does not wait for the thread";
    EXPECT_EQ(1u, reaper->Held());
    EXPECT_EQ(0, ended.load());

    release.Set();
    if (c.drain) {
      reaper->Drain();
      EXPECT_EQ(0u, reaper->Held());
    }
    reaper.reset();
    EXPECT_EQ(1, ended.load());
    EXPECT_EQ(keptBefore, KeptEncObjects());
  }
}

TEST(EncObjectReaperTest, FinishedDeletersAreJoinedAtTheNextRelease) {
  EncJob first;
  EncJob second;
  qv::sys::Event releaseFirst(true, false);
  qv::sys::Event releaseSecond(true, false);
  std::atomic<int> ended{0};
  StartHeldThread(first, releaseFirst, ended);
  StartHeldThread(second, releaseSecond, ended);
  size_t keptBefore = KeptEncObjects();
  EncObjectReaper reaper;

  reaper.Release(first.Release());
  releaseFirst.Set();
  ASSERT_TRUE(WaitUntil([&] { return KeptEncObjects() == keptBefore; })) << "the first object is deleted";
  reaper.Release(second.Release());
  EXPECT_EQ(1u, reaper.Held()) << "the first deleter is joined and forgotten";
  EXPECT_EQ(keptBefore + 1, KeptEncObjects());

  releaseSecond.Set();
  reaper.Drain();
  EXPECT_EQ(2, ended.load());
  EXPECT_EQ(keptBefore, KeptEncObjects());
}

}  // namespace
