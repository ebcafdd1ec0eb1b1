// The controller's side of a multiplex job: it creates the shared job record, starts the program as its own
// process, polls the progress, cancels, and reads the final status from the record.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/sys/Paths.h"
#include "platform/sys/SharedMemory.h"
#include "plexora/MuxSharedParam.h"
#include "tests/support/TestRoot.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qv::plexora::MuxSharedParam;
using qv::plexora::SharedWord;

int Shell(const std::string& command) { return std::system(command.c_str()); }

/// The program started without arguments, its console into a file; killed if the test leaves early.
class PlexoraProcess {
 public:
  explicit PlexoraProcess(const std::string& console) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    char exe[] = QV_PLEXORA_PATH;
    char* argv[] = {exe, nullptr};
    if (posix_spawn(&m_pid, exe, &fa, nullptr, argv, environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~PlexoraProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  bool Started() const { return m_pid > 0; }
  /// The exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
};

class PlexoraProcessTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    if (Shell("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not available";
    dir = m_root.dir();
  }

  void MakeStreams(const std::string& seconds) {
    ASSERT_EQ(0, Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t " + seconds +
                     " -c:v mpeg2video -b:v 4M -minrate 4M -maxrate 4M -bufsize 1835008 -g 12 -bf 2 -flags +cgop"
                     " -sc_threshold 1000000000 -f mpeg2video " + dir + "/v.m2$"));
    for (const char* format : {"ac3 -f ac3 " , "mp2 -f mp2 "}) {
      std::string name = std::string(format).substr(0, 2) == "ac" ? "/a.ac$" : "/a.mp$";
      ASSERT_EQ(0, Shell("ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:sample_rate=48000 -ac 2 -t " + seconds +
                       " -c:a " + format + "-b:a 192k " + dir + name));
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

  std::string Console() const {
    std::ifstream console(dir + "/console.txt");
    return std::string((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
  }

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
  ASSERT_TRUE(plexora.Started());
  const auto deadline = std::chrono::steady_clock::now() + 60s;

  // Poll until frames are counted and the progress stands still: the program is waiting for its output.
  uint32_t last = 0;
  int still = 0;
  while (still < 10) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no progress: " << Console();
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(0, static_cast<int32_t>(Word(record, offsetof(MuxSharedParam, dwMuxStatus)))) << Console();
    uint32_t progress = Word(record, offsetof(MuxSharedParam, udwProgress));
    uint32_t frames = Word(record, offsetof(MuxSharedParam, udwVideoFrameCount));
    still = frames > 0 && progress == last ? still + 1 : 0;
    last = progress;
  }
  uint32_t progressAtCancel = last;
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
  ASSERT_TRUE(plexora.Started());
  EXPECT_EQ(1, plexora.Wait());
  EXPECT_EQ(-31737, static_cast<int32_t>(Word(record, offsetof(MuxSharedParam, dwMuxStatus))));
  std::ifstream console(dir + "/console.txt");
  std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("Status = -31737 \n")) << text;
}

}  // namespace
