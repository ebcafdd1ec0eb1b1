#include "platform/mci/Mci.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/ManualClock.h"
#include "platform/kernel/SteadyClock.h"
#include "platform/mci/TapeRecord.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/MessageQueue.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Thread.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace qv::mci {
namespace {

constexpr int64_t kMs = 10'000;
constexpr uint32_t kSentinel = sys::WM_USER + 77;
using V = std::vector<uint32_t>;

uint32_t Tc(const char* text) {
  unsigned h, m, s, f;
  EXPECT_EQ(4, std::sscanf(text, "%u:%u:%u:%u", &h, &m, &s, &f)) << text;
  return PackTimeCode(h, m, s, f);
}

std::string Text(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", word & 0xFF, word >> 8 & 0xFF, word >> 16 & 0xFF,
                word >> 24 & 0xFF);
  return text;
}

// A deck on a manual clock that also drives this thread's message loop; this thread takes the notifications.
class DeckFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeckClock(&m_clock);
    sys::SetMessageTime([this] { return m_clock.Now(); });
    m_clock.SetAdvanceHook([](int64_t) {
      DeckClockMoved();
      sys::WakeMessageLoops();
    });
    sys::SetDebugOutputSink([this](std::string_view text) {
      std::lock_guard lock(m_debugMutex);
      m_debug += text;
    });
  }
  void TearDown() override {
    if (m_id != 0) (void)mciSendCommand(m_id, MCI_CLOSE, MCI_WAIT, nullptr);
    m_clock.SetAdvanceHook(nullptr);
    sys::SetMessageTime(nullptr);
    SetDeckClock(nullptr);
    sys::SetDebugOutputSink(nullptr);
  }

  // Describes the deck; `pal` is the standard "vtr.ini" gives it.
  void Describe(const std::string& deckKeys, int pal) {
    sys::MakeDirs(sys::WindowsDir());
    std::ofstream(sys::Root() + "/machine.ini") << "[Machine]\nBoards=0\n" << deckKeys;
    std::ofstream(sys::WindowsDir() + "/vtr.ini") << "[VideoTape]\nPal=" << pal << "\n";
  }
  MCIERROR TryOpen() {
    MCI_OPEN_PARMS open;
    open.lpstrDeviceType = "vcr";
    const MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &open);
    if (error == 0) m_id = open.wDeviceID;
    return error;
  }
  void Open(uint32_t format) {
    ASSERT_EQ(0u, TryOpen());
    ASSERT_NE(0u, m_id);
    MCI_SET_PARMS set;
    set.dwTimeFormat = format;
    ASSERT_EQ(0u, mciSendCommand(m_id, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &set));
  }
  MCIERROR Status(uint32_t item, uintptr_t* value) {
    MCI_STATUS_PARMS status;
    status.dwItem = item;
    const MCIERROR error = mciSendCommand(m_id, MCI_STATUS, MCI_STATUS_ITEM, &status);
    *value = status.dwReturn;
    return error;
  }
  uintptr_t Get(uint32_t item) {
    uintptr_t value = 0;
    EXPECT_EQ(0u, Status(item, &value)) << "item " << item;
    return value;
  }
  std::string Position() { return Text(static_cast<uint32_t>(Get(MCI_STATUS_POSITION))); }
  MCIERROR Send(uint32_t message, uint32_t flags, void* param = nullptr) {
    return mciSendCommand(m_id, message, flags, param);
  }
  MCIERROR SeekTo(const char* tc, uint32_t flags = MCI_NOTIFY) {
    MCI_SEEK_PARMS seek;
    seek.dwCallback = sys::CurrentThreadId();
    seek.dwTo = Tc(tc);
    return Send(MCI_SEEK, MCI_TO | flags, &seek);
  }
  MCIERROR Shuttle(int32_t speed) {
    VcrShuttleParms shuttle;
    shuttle.speed = speed;
    return Send(kVcrShuttle, kVcrShuttleFactor, &shuttle);
  }
  void Advance(int64_t ms) { m_clock.Advance(ms * kMs); }
  // Seeks and lets the deck's clock run until it has arrived.
  void Cue(const char* tc) {
    ASSERT_EQ(0u, SeekTo(tc));
    Advance(3'600'000);
    ASSERT_EQ(V{MCI_NOTIFY_SUCCESSFUL}, Notices());
  }
  // The notifications queued for this thread so far, as "flag" per notice of this device.
  std::vector<uint32_t> Notices() {
    EXPECT_TRUE(sys::PostThreadMessageA(sys::CurrentThreadId(), kSentinel, 0, 0));
    std::vector<uint32_t> flags;
    sys::Msg msg;
    while (sys::GetMessageA(&msg) && msg.message != kSentinel) {
      EXPECT_EQ(MM_MCINOTIFY, msg.message);
      EXPECT_EQ(static_cast<intptr_t>(m_id), msg.lParam);
      flags.push_back(static_cast<uint32_t>(msg.wParam));
    }
    return flags;
  }
  std::string Debug() {
    std::lock_guard lock(m_debugMutex);
    return m_debug;
  }

  test::TempRoot m_root;
  kernel::ManualClock m_clock{1'000'000 * kMs};
  MCIDEVICEID m_id = 0;
  std::mutex m_debugMutex;
  std::string m_debug;
};


TEST_F(DeckFixture, PlayToPausesAtTheTargetAndNotifiesSuccess) {
  Describe("[Deck]\nTapeStart=00:59:00:00\n", 1);
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));
  EXPECT_EQ("00:59:00:00", Position());
  EXPECT_EQ(MCI_MODE_STOP, Get(MCI_STATUS_MODE));
  EXPECT_EQ(1u, Get(MCI_STATUS_READY));
  EXPECT_EQ(1u, Get(MCI_STATUS_MEDIA_PRESENT));

  MCI_PLAY_PARMS play;
  play.dwCallback = sys::CurrentThreadId();
  play.dwTo = Tc("00:59:02:00");
  ASSERT_EQ(0u, Send(MCI_PLAY, MCI_TO | MCI_NOTIFY, &play));
  EXPECT_EQ(MCI_MODE_PLAY, Get(MCI_STATUS_MODE));
  Advance(1999);
  EXPECT_EQ("00:59:01:24", Position()) << "format 5 counts 25 frames a second";
  EXPECT_EQ(V{}, Notices());
  Advance(1);
  EXPECT_EQ(V{MCI_NOTIFY_SUCCESSFUL}, Notices());
  EXPECT_EQ(MCI_MODE_PAUSE, Get(MCI_STATUS_MODE));
  Advance(5000);
  EXPECT_EQ("00:59:02:00", Position());
}

TEST_F(DeckFixture, NotificationsAreSupersededAbortedAndSucceed) {
  Describe("[Deck]\nTapeStart=01:00:00:00\nWindSpeed=10\n", 1);
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));

  // A second seek before the first arrived: 2 for the first, then 1 for the second.
  ASSERT_EQ(0u, SeekTo("01:10:00:00"));
  EXPECT_EQ(MCI_MODE_SEEK, Get(MCI_STATUS_MODE));
  Advance(1000);
  EXPECT_EQ("01:00:10:00", Position()) << "winding at ten times normal speed";
  ASSERT_EQ(0u, SeekTo("01:00:04:00"));
  EXPECT_EQ(V{MCI_NOTIFY_SUPERSEDED}, Notices());
  Advance(599);
  EXPECT_EQ(V{}, Notices());
  Advance(1);
  EXPECT_EQ(V{MCI_NOTIFY_SUCCESSFUL}, Notices());
  EXPECT_EQ("01:00:04:00", Position());
  EXPECT_EQ(MCI_MODE_PAUSE, Get(MCI_STATUS_MODE));

  // Stop, pause, shuttle, ff, rw and eject each abort a pending seek, and the notice is queued before they return.
  struct Abort {
    const char* name;
    std::function<MCIERROR()> send;
    uint32_t mode;
  };
  const Abort aborts[] = {
      {"stop", [&] { return Send(MCI_STOP, MCI_WAIT); }, MCI_MODE_STOP},
      {"pause", [&] { return Send(MCI_PAUSE, MCI_WAIT); }, MCI_MODE_PAUSE},
      {"shuttle", [&] { return Shuttle(4); }, MCI_MODE_SEEK},
      {"ff", [&] { return Send(kVcrFastForward, 0); }, MCI_MODE_SEEK},
      {"rw", [&] { return Send(kVcrRewind, 0); }, MCI_MODE_SEEK},
      {"eject", [&] { return Send(MCI_SET, kVcrSetEject, std::make_unique<MCI_SET_PARMS>().get()); }, MCI_MODE_OPEN},
  };
  for (const Abort& a : aborts) {
    SCOPED_TRACE(a.name);
    ASSERT_EQ(0u, SeekTo("01:20:00:00"));
    Advance(100);
    ASSERT_EQ(0u, a.send());
    EXPECT_EQ(V{MCI_NOTIFY_ABORTED}, Notices());
    EXPECT_EQ(a.mode, Get(MCI_STATUS_MODE));
    if (a.mode != MCI_MODE_OPEN) {
      ASSERT_EQ(0u, Send(MCI_STOP, MCI_WAIT));
    }
  }
  // Ejected: no media, not ready, and a play fails.
  EXPECT_EQ(0u, Get(MCI_STATUS_MEDIA_PRESENT));
  EXPECT_EQ(0u, Get(MCI_STATUS_READY));
  MCI_PLAY_PARMS play;
  EXPECT_EQ(MCIERR_DEVICE_NOT_READY, Send(MCI_PLAY, 0, &play));
}

TEST_F(DeckFixture, EachMotionMovesTheTapeAtItsRate) {
  Describe("[Deck]\nTapeStart=00:00:00:00\nTapeMinutes=60\nWindSpeed=50\n", 1);
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));
  struct Motion {
    const char* name;
    std::function<MCIERROR()> start;
    int64_t framesIn10s;  // signed
    uint32_t mode;
  };
  const Motion motions[] = {
      {"shuttle 4 (a tenth)", [&] { return Shuttle(4); }, 25, MCI_MODE_SEEK},
      {"shuttle -4", [&] { return Shuttle(-4); }, -25, MCI_MODE_SEEK},
      {"shuttle 6 (half)", [&] { return Shuttle(6); }, 125, MCI_MODE_SEEK},
      {"shuttle -6", [&] { return Shuttle(-6); }, -125, MCI_MODE_SEEK},
      {"shuttle 7 (normal)", [&] { return Shuttle(7); }, 250, MCI_MODE_SEEK},
      {"shuttle -7", [&] { return Shuttle(-7); }, -250, MCI_MODE_SEEK},
      {"shuttle 8 (double)", [&] { return Shuttle(8); }, 500, MCI_MODE_SEEK},
      {"shuttle -8", [&] { return Shuttle(-8); }, -500, MCI_MODE_SEEK},
      {"shuttle 11 (fifteen times)", [&] { return Shuttle(11); }, 3750, MCI_MODE_SEEK},
      {"shuttle -11", [&] { return Shuttle(-11); }, -3750, MCI_MODE_SEEK},
      {"shuttle 12 (thirty times)", [&] { return Shuttle(12); }, 7500, MCI_MODE_SEEK},
      {"shuttle -12", [&] { return Shuttle(-12); }, -7500, MCI_MODE_SEEK},
      {"shuttle 0 (still)", [&] { return Shuttle(0); }, 0, MCI_MODE_PAUSE},
      {"play", [&] { return Send(MCI_PLAY, 0, std::make_unique<MCI_PLAY_PARMS>().get()); }, 250, MCI_MODE_PLAY},
      {"ff", [&] { return Send(kVcrFastForward, 0); }, 12500, MCI_MODE_SEEK},
      {"rw", [&] { return Send(kVcrRewind, 0); }, -12500, MCI_MODE_SEEK},
  };
  const int64_t middle = 30 * 60 * 25;
  for (const Motion& m : motions) {
    SCOPED_TRACE(m.name);
    ASSERT_NO_FATAL_FAILURE(Cue("00:30:00:00"));
    ASSERT_EQ(0u, m.start());
    EXPECT_EQ(m.mode, Get(MCI_STATUS_MODE));
    Advance(10'000);
    EXPECT_EQ(Text(FramesToTimeCode(middle + m.framesIn10s, 25, false)), Position());
  }
  // Winding stops at either end of the tape.
  ASSERT_EQ(0u, Send(kVcrFastForward, 0));
  Advance(60'000);
  EXPECT_EQ("00:59:59:24", Position());
  EXPECT_EQ(MCI_MODE_STOP, Get(MCI_STATUS_MODE));
  ASSERT_EQ(0u, Send(kVcrRewind, 0));
  Advance(80'000);
  EXPECT_EQ("00:00:00:00", Position());
  EXPECT_EQ(MCI_MODE_STOP, Get(MCI_STATUS_MODE));
  EXPECT_EQ(MCIERR_OUTOFRANGE, Shuttle(5)) << "a speed the deck does not know";

  // A play-from notifies success at the end of the tape.
  MCI_PLAY_PARMS from;
  from.dwCallback = sys::CurrentThreadId();
  from.dwFrom = Tc("00:59:58:00");
  ASSERT_EQ(0u, Send(MCI_PLAY, MCI_FROM | MCI_NOTIFY, &from));
  Advance(71'960);  // the wind there at fifty times normal speed
  EXPECT_EQ(MCI_MODE_PLAY, Get(MCI_STATUS_MODE));
  EXPECT_EQ("00:59:58:00", Position());
  Advance(1999);
  EXPECT_EQ(V{}, Notices());
  Advance(1);
  EXPECT_EQ(V{MCI_NOTIFY_SUCCESSFUL}, Notices());
  EXPECT_EQ(MCI_MODE_STOP, Get(MCI_STATUS_MODE));
}

TEST_F(DeckFixture, TimeFormatsNumberThePositionAndMustMatchTheDeck) {
  // NTSC: format 7 numbers drop-frame, format 6 not; format 5 is refused.
  Describe("[Deck]\nTapeStart=00:00:59:00\n", 0);
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_30DROP));
  ASSERT_EQ(0u, Send(MCI_PLAY, 0, std::make_unique<MCI_PLAY_PARMS>().get()));
  Advance(29 * 1001 / 30 + 1);  // 29.97 frames a second
  ASSERT_EQ(0u, Send(MCI_PAUSE, MCI_WAIT));
  EXPECT_EQ("00:00:59:29", Position());
  ASSERT_EQ(0u, Shuttle(7));
  Advance(34);
  ASSERT_EQ(0u, Shuttle(0));
  EXPECT_EQ("00:01:00:02", Position());
  MCI_SET_PARMS set;
  set.dwTimeFormat = MCI_FORMAT_SMPTE_30;
  ASSERT_EQ(0u, Send(MCI_SET, MCI_SET_TIME_FORMAT, &set));
  EXPECT_EQ("00:01:00:00", Position());
  set.dwTimeFormat = MCI_FORMAT_SMPTE_25;
  EXPECT_EQ(MCIERR_BAD_TIME_FORMAT, Send(MCI_SET, MCI_SET_TIME_FORMAT, &set));
  ASSERT_EQ(0u, Send(MCI_CLOSE, MCI_WAIT));
  m_id = 0;

  // PAL: formats 6 and 7 are refused.
  Describe("[Deck]\n", 1);
  ASSERT_EQ(0u, TryOpen());
  for (uint32_t format : {MCI_FORMAT_SMPTE_30, MCI_FORMAT_SMPTE_30DROP, 9u}) {
    set.dwTimeFormat = format;
    EXPECT_EQ(MCIERR_BAD_TIME_FORMAT, Send(MCI_SET, MCI_SET_TIME_FORMAT, &set)) << format;
  }
  set.dwTimeFormat = MCI_FORMAT_SMPTE_25;
  EXPECT_EQ(0u, Send(MCI_SET, MCI_SET_TIME_FORMAT, &set));
}

TEST_F(DeckFixture, ADeckNotReadyLocalOrSwitchedOff) {
  struct Case {
    const char* name;
    const char* keys;
    MCIERROR open;
    uintptr_t media;
    uint32_t mode;
    MCIERROR stop;
  };
  const Case cases[] = {
      {"not ready with a tape", "[Deck]\nNotReady=1\n", 0, 1, MCI_MODE_NOT_READY, MCIERR_DEVICE_NOT_READY},
      {"not ready without a tape", "[Deck]\nNotReady=1\nTape=out\n", 0, 0, MCI_MODE_OPEN, MCIERR_DEVICE_NOT_READY},
      {"local", "[Deck]\nRemote=0\n", 0, 1, MCI_MODE_STOP, MCIERR_HARDWARE},
      {"switched off", "[Deck]\nPower=0\n", MCIERR_HARDWARE, 0, 0, 0},
      {"not connected", "", MCIERR_HARDWARE, 0, 0, 0},
      {"a bad value", "[Deck]\nWindSpeed=fast\n", MCIERR_HARDWARE, 0, 0, 0},
      {"an unknown key", "[Deck]\nWindSped=10\n", MCIERR_HARDWARE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(TapeRecordPath().c_str());
    Describe(c.keys, 1);
    ASSERT_EQ(c.open, TryOpen());
    if (c.open != 0) continue;
    EXPECT_EQ(0u, Get(MCI_STATUS_READY));
    EXPECT_EQ(c.media, Get(MCI_STATUS_MEDIA_PRESENT));
    EXPECT_EQ(c.mode, Get(MCI_STATUS_MODE));
    EXPECT_EQ(c.stop, Send(MCI_STOP, MCI_WAIT));
    EXPECT_EQ(c.stop, SeekTo("00:00:01:00"));
    EXPECT_EQ(V{}, Notices());
    ASSERT_EQ(0u, Send(MCI_CLOSE, MCI_WAIT));
    m_id = 0;
  }
  EXPECT_NE(std::string::npos, Debug().find("[Deck] WindSpeed=fast: bad value")) << Debug();
  EXPECT_NE(std::string::npos, Debug().find("[Deck] WindSped=10: not a key of the deck")) << Debug();
}

TEST_F(DeckFixture, FaultKnobs) {
  struct Seek {
    const char* name;
    const char* keys;
    std::vector<const char*> landings;  // of seeks to 00:10:00:00, then to 00:20:00:00
  };
  const Seek seeks[] = {
      {"3 frames short", "SeekOffFrames=-3\n", {"00:09:59:22", "00:19:59:22"}},
      {"12 frames over", "SeekOffFrames=12\n", {"00:10:00:12", "00:20:00:12"}},
      {"2 s off once", "SeekOffOnceFrames=50\n", {"00:10:02:00", "00:20:00:00"}},
  };
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.name);
    std::remove(TapeRecordPath().c_str());
    Describe(std::string("[Deck]\n") + s.keys, 1);
    ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));
    const char* targets[] = {"00:10:00:00", "00:20:00:00"};
    for (size_t i = 0; i < 2; ++i) {
      const char* landing = s.landings[i];
      ASSERT_EQ(0u, SeekTo(targets[i]));
      Advance(60'000);
      EXPECT_EQ(V{MCI_NOTIFY_SUCCESSFUL}, Notices());
      EXPECT_EQ(landing, Position());
    }
    ASSERT_EQ(0u, Send(MCI_CLOSE, MCI_WAIT));
    m_id = 0;
  }

  // Two failures, then success.
  Describe("[Deck]\nFailCommand=stop\nFailTries=2\nFailError=262\n", 1);
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));
  EXPECT_EQ(MCIERR_HARDWARE, Send(MCI_STOP, MCI_WAIT));
  EXPECT_EQ(MCIERR_HARDWARE, Send(MCI_STOP, MCI_WAIT));
  EXPECT_EQ(0u, Send(MCI_STOP, MCI_WAIT));
  EXPECT_EQ(0u, Send(MCI_STOP, MCI_WAIT));
  ASSERT_EQ(0u, Send(MCI_CLOSE, MCI_WAIT));
  m_id = 0;

  // A stop that takes 6 s of the deck's clock.
  Describe("[Deck]\nSlowCommand=stop\nSlowMs=6000\n", 1);
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));
  std::atomic<pid_t> tid{0};
  std::atomic<bool> returned{false};
  std::atomic<MCIERROR> result{~0u};
  std::thread stopper([&] {
    tid = test::KernelThreadId();
    result = Send(MCI_STOP, MCI_WAIT);
    returned = true;
  });
  ASSERT_TRUE(test::WaitUntil([&] { return tid.load() != 0 && test::IsThreadBlocked(tid.load()); }));
  Advance(5999);
  EXPECT_FALSE(returned.load());
  Advance(1);
  stopper.join();
  EXPECT_EQ(0u, result.load());
}

TEST_F(DeckFixture, BadInputGetsMcisErrors) {
  Describe("[Deck]\n", 1);
  MCI_STATUS_PARMS status;
  status.dwItem = MCI_STATUS_MODE;
  EXPECT_EQ(MCIERR_INVALID_DEVICE_ID, mciSendCommand(1234, MCI_STATUS, MCI_STATUS_ITEM, &status)) << "before open";
  MCI_OPEN_PARMS other;
  other.lpstrDeviceType = "cdaudio";
  EXPECT_EQ(MCIERR_INVALID_DEVICE_NAME, mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &other));
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));
  EXPECT_EQ(MCIERR_UNRECOGNIZED_COMMAND, Send(0x0C90, 0));
  EXPECT_EQ(MCIERR_UNRECOGNIZED_KEYWORD, Send(MCI_STOP, MCI_WAIT | 0x40000));
  EXPECT_EQ(MCIERR_MISSING_PARAMETER, Send(MCI_STATUS, MCI_WAIT, &status));
  EXPECT_EQ(MCIERR_NULL_PARAMETER_BLOCK, Send(MCI_STATUS, MCI_STATUS_ITEM, nullptr));
  status.dwItem = 99;
  EXPECT_EQ(MCIERR_UNSUPPORTED_FUNCTION, Send(MCI_STATUS, MCI_STATUS_ITEM, &status));
  EXPECT_EQ(MCIERR_OUTOFRANGE, SeekTo("00:00:00:25")) << "frame 25 in a PAL format";
  EXPECT_EQ(MCIERR_OUTOFRANGE, SeekTo("02:00:00:00")) << "beyond the tape's end";
  EXPECT_EQ(MCIERR_MISSING_PARAMETER, Send(kVcrShuttle, 0, std::make_unique<VcrShuttleParms>().get()));
  const MCIDEVICEID id = m_id;
  ASSERT_EQ(0u, Send(MCI_CLOSE, MCI_WAIT));
  m_id = 0;
  status.dwItem = MCI_STATUS_MODE;
  EXPECT_EQ(MCIERR_INVALID_DEVICE_ID, mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &status)) << "closed";

  char text[128];
  for (MCIERROR error : {MCIERR_INVALID_DEVICE_ID, MCIERR_HARDWARE, MCIERR_BAD_TIME_FORMAT}) {
    EXPECT_TRUE(mciGetErrorString(error, text, sizeof text));
    EXPECT_GT(std::strlen(text), 10u) << error;
  }
  EXPECT_STREQ("There is a problem with your media device. Make sure it is working correctly or contact the device "
               "manufacturer.",
               (mciGetErrorString(MCIERR_HARDWARE, text, sizeof text), text));
  EXPECT_TRUE(mciGetErrorString(MCIERR_HARDWARE, text, 10));
  EXPECT_STREQ("There is ", text) << "cut to the buffer";
  EXPECT_FALSE(mciGetErrorString(12345, text, sizeof text));
  EXPECT_STREQ("", text);
}

TEST_F(DeckFixture, ADamagedTapeRecordIsReplacedByAFreshTape) {
  Describe("[Deck]\nTapeStart=00:59:00:00\n", 1);
  sys::MakeDirs(TapeRecordPath().substr(0, TapeRecordPath().rfind('/')));
  std::ofstream(TapeRecordPath()) << "qv-tape 1\nfps=25\nspeed=oops\n";
  ASSERT_NO_FATAL_FAILURE(Open(MCI_FORMAT_SMPTE_25));
  EXPECT_EQ("00:59:00:00", Position());
  EXPECT_NE(std::string::npos, Debug().find("vcr: the tape record " + TapeRecordPath() + " is damaged; a fresh tape"))
      << Debug();
  bool damaged = true;
  ASSERT_TRUE(LoadTapeRecord(&damaged).has_value()) << "the fresh tape is written";
  EXPECT_FALSE(damaged);
}

// The tape outlives the program that drives the deck: a child plays it and ends; this process finds it moved on.
TEST(TapeTest, TheTapeOutlivesTheProcess) {
  test::TempRoot root;
  const kernel::SteadyClock clock;
  if (test::ChildRole() == "play") {
    MCI_OPEN_PARMS open;
    open.lpstrDeviceType = "vcr";
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &open) != 0) _exit(1);
    MCI_PLAY_PARMS play;
    if (mciSendCommand(open.wDeviceID, MCI_PLAY, 0, &play) != 0) _exit(2);
    test::TellParent("playing");
    _exit(0);  // no close: the program is gone, the deck plays on
  }
  sys::MakeDirs(sys::WindowsDir());
  // A hundred times normal speed, so that the short time between the processes moves the tape on.
  std::ofstream(sys::Root() + "/machine.ini") << "[Deck]\nTapeMinutes=600\nTimeScale=100\n";
  std::ofstream(sys::WindowsDir() + "/vtr.ini") << "[VideoTape]\nPal=1\n";
  {
    auto child = test::StartThisTestAs("play");
    ASSERT_TRUE(child.WaitFor("playing"));
    ASSERT_EQ(0, child.Wait());
  }
  bool damaged = false;
  const std::optional<TapeRecord> tape = LoadTapeRecord(&damaged);
  ASSERT_TRUE(tape.has_value());
  EXPECT_EQ(100 * kNormalSpeed, tape->speed);
  EXPECT_EQ(MCI_MODE_PLAY, tape->mode);

  MCI_OPEN_PARMS open;
  open.lpstrDeviceType = "vcr";
  ASSERT_EQ(0u, mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &open));
  MCI_STATUS_PARMS status;
  status.dwItem = MCI_STATUS_POSITION;
  const int64_t before = clock.Now();
  ASSERT_EQ(0u, mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, &status));
  const int64_t after = clock.Now();
  status.dwItem = MCI_STATUS_MODE;
  const int64_t frame = TimeCodeToFrames(static_cast<uint32_t>(status.dwReturn), 25, false);
  EXPECT_GE(frame, tape->FrameAt(before));
  EXPECT_LE(frame, tape->FrameAt(after));
  EXPECT_GT(frame, 0) << "moved on by the time between";
  ASSERT_EQ(0u, mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, &status));
  EXPECT_EQ(MCI_MODE_PLAY, status.dwReturn);
  EXPECT_EQ(0u, mciSendCommand(open.wDeviceID, MCI_CLOSE, MCI_WAIT, nullptr));
}

}  // namespace
}  // namespace qv::mci
