// The controller's side of a multiplex job: it creates the shared job record, starts the program as its own
// process, polls the progress, cancels, and reads the final status from the record.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/sys/Paths.h"
#include "platform/sys/SharedMemory.h"
#include "plexora/MuxSharedParam.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using qv::plexora::MuxSharedParam;
using qv::plexora::SharedWord;

/// The program started without arguments, its console into a file; killed if the test leaves early.
class PlexoraProcess : public qv::test::Process {
 public:
  explicit PlexoraProcess(const std::string& console)
      : Process({QV_PLEXORA_PATH}, Process::Environment(), console) {}
};

/// The pipe holds as much as it can: its writer waits.
bool PipeIsFull(int reader) {
  int queued = 0;
  const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
  return ::ioctl(reader, FIONREAD, &queued) == 0 && capacity > 0 && queued >= capacity;
}

class PlexoraProcessTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    QV_REQUIRE_ORACLES("ffmpeg");
    dir = m_root.dir();
  }

  void MakeStreams(const std::string& seconds) {
    ASSERT_TRUE(qv::test::Ffmpeg(qv::test::TestPattern("720x576", "25") + " -t " + seconds + " " +
                                 qv::test::BoardVideo("4M", 12, 2) + " " + dir + "/v.m2$"));
    for (const char* format : {"ac3 -f ac3 " , "mp2 -f mp2 "}) {
      std::string name = std::string(format).substr(0, 2) == "ac" ? "/a.ac$" : "/a.mp$";
      ASSERT_TRUE(qv::test::Ffmpeg(qv::test::Tone(48000, 2) + " -t " + seconds + " -c:a " + format + "-b:a 192k " +
                                   dir + name));
    }
  }

  /// The controller's record, filled as the controller fills it.
  MuxSharedParam* CreateRecord(const std::string& audio1, const std::string& audio2, const std::string& output) {
    bool existed = true;
    m_record = qv::sys::SharedMemory::Create(qv::plexora::kMuxSharedParamName, sizeof(MuxSharedParam), &existed);
    EXPECT_TRUE(m_record);
    EXPECT_FALSE(existed);
    auto* r = static_cast<MuxSharedParam*>(m_record->Data());
    r->uwMapPID = 0x200;
    r->uwVideoPID = 0x100;
    r->uwAudio1PID = 0x101;
    r->uwAudio2PID = 0x102;
    r->udwSystemRate = 6000000;
    r->udwTimingOfInsertPSI = 22500;
    std::strcpy(r->szInputVideoFileName, (dir + "/v.m2$").c_str());
    std::strcpy(r->szInputAudio1FileName, (dir + "/" + audio1).c_str());
    std::strcpy(r->szInputAudio2FileName, (dir + "/" + audio2).c_str());
    std::strcpy(r->szOutputFileName, output.c_str());
    return r;
  }

  std::string Console() const { return qv::test::ReadFileText(dir + "/console.txt"); }

  static uint32_t Word(MuxSharedParam* r, size_t offset) { return SharedWord(r, offset).load(); }

  std::string dir;
  std::unique_ptr<qv::sys::SharedMemory> m_record;
};

TEST_F(PlexoraProcessTest, ControllerPollsProgressAndCancelsTheRun) {
  MakeStreams("20");
  // The output is a named pipe that this test drains at its own pace: while it does not read, the program's
  // bounded output queue holds the multiplex back, so the cancel arrives in the middle of the run.
  std::string pipeDir = qv::sys::RuntimeDir() + "/pipe";
  std::filesystem::create_directories(pipeDir);
  ASSERT_EQ(0, ::mkfifo((pipeDir + "/plexout").c_str(), 0600));
  int reader = ::open((pipeDir + "/plexout").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_NE(-1, reader);
  MuxSharedParam* record = CreateRecord("a.mp$", "a.ac$", "\\\\.\\pipe\\plexout");

  PlexoraProcess plexora(dir + "/console.txt");
  ASSERT_TRUE(plexora.started());
  const auto deadline = std::chrono::steady_clock::now() + 60s;

  // Wait until frames are counted and the program is held back by its output: the pipe is full and every thread
  // of the program sleeps, seen twice with the same progress.
  uint32_t progressWhenHeld = UINT32_MAX;
  int32_t status = 0;
  bool held = false;
  EXPECT_TRUE(qv::test::WaitUntil(
      [&] {
        status = static_cast<int32_t>(Word(record, offsetof(MuxSharedParam, dwMuxStatus)));
        const uint32_t progress = Word(record, offsetof(MuxSharedParam, udwProgress));
        const uint32_t frames = Word(record, offsetof(MuxSharedParam, udwVideoFrameCount));
        const bool heldNow = frames > 0 && PipeIsFull(reader) && qv::test::IsProcessBlocked(plexora.pid());
        held = heldNow && progress == progressWhenHeld;
        progressWhenHeld = heldNow ? progress : UINT32_MAX;
        return status != 0 || held;
      },
      60s))
      << "no progress: " << Console();
  ASSERT_EQ(0, status) << Console();
  ASSERT_TRUE(held) << Console();
  uint32_t progressAtCancel = progressWhenHeld;
  EXPECT_GT(progressAtCancel, 0u);
  EXPECT_LT(progressAtCancel, 100u);
  SharedWord(record, offsetof(MuxSharedParam, udwCancelRequest)).store(1);

  // Drain the pipe until the program closes it.
  uint64_t bytes = 0;
  for (;;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run did not end";
    pollfd p{reader, POLLIN, 0};
    ::poll(&p, 1, 100);
    char buf[65536];
    ssize_t n = ::read(reader, buf, sizeof(buf));
    if (n == 0) break;
    if (n > 0) bytes += static_cast<uint64_t>(n);
  }
  ::close(reader);

  EXPECT_EQ(0, plexora.Wait());
  EXPECT_EQ(0, static_cast<int32_t>(Word(record, offsetof(MuxSharedParam, dwMuxStatus))));  // a cancel is no failure
  uint32_t finalProgress = Word(record, offsetof(MuxSharedParam, udwProgress));
  EXPECT_LT(finalProgress, 100u);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(0u, bytes % 188);
  EXPECT_LT(bytes, std::filesystem::file_size(dir + "/v.m2$"));  // cut short: less than the video alone
}

TEST_F(PlexoraProcessTest, AFailedRunLandsInTheRecordAndTheExitCode) {
  MakeStreams("1");
  std::ofstream(dir + "/bad.ac$") << "not audio at all, no sync";
  MuxSharedParam* record = CreateRecord("bad.ac$", "a.mp$", dir + "/out.ts");
  PlexoraProcess plexora(dir + "/console.txt");
  ASSERT_TRUE(plexora.started());
  EXPECT_EQ(1, plexora.Wait());
  EXPECT_EQ(-31737, static_cast<int32_t>(Word(record, offsetof(MuxSharedParam, dwMuxStatus))));
  const std::string text = Console();
  EXPECT_NE(std::string::npos, text.find("Status = -31737 \n")) << text;
}

}  // namespace
