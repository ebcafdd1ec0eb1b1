// The manager wrapper against a table of fake manager calls: the start-up scan, the pairing of every initialise
// with its exit, the end's result, and the three test modes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/sys/Paths.h"
#include "platform/sys/WinPath.h"
#include "plugins/CqvManager.h"
#include "plugins/PluginStatus.h"
#include "plugins/tests/PluginFixture.h"
#include "tests/support/Shell.h"

namespace qv::plugins::test {
namespace {

// Runs the real CqvManager on a call table whose entries count and record into m_fake, so a test
// can script results there and read the counters afterwards. Constructing the manager normally
// scans for boards, which takes one initialise and one exit; Open, the packet calls and End or
// Close follow. Settings are stored before the log and the manager are constructed. The counters
// run on through a test, so a second manager adds to the first one's figures.
class CqvManagerTest : public PluginTest {
 protected:
  /// An off-line condition for a VOB with the two output names.
  SqvEncCondition Condition() {
    SqvEncCondition condition{};
    condition.fuwMethod = kQvMethodOffline;
    condition.off.fuwOutFormat = kQvOutVOB | kQvOutVideoES | kQvOutLPCM;
    condition.off.fuwOutType = kQvOutTypeFile;
    // The entries point into m_vob, so the condition is usable only while the fixture lives and
    // the string is unchanged.
    condition.off.pOut[0] = m_vob.data();
    condition.off.pOut[1] = m_vob.data();
    return condition;
  }

  FakeLibrary m_fake;
  // Must be declared after m_fake, because its initialiser calls a method of it.
  LibraryCalls m_calls = m_fake.Calls();
  std::string m_vob = "c:\\out\\movie.vob";
};

TEST_F(CqvManagerTest, TheScanLetsTheManagerGoAndAFailedScanCountsNoBoard) {
  m_fake.funcId = 3;
  m_fake.boards = 2;
  {
    CqvLog log;
    CqvManager manager(log, m_calls, m_boxes);
    EXPECT_EQ(2, manager.boardCount());
    EXPECT_EQ(3u, manager.boardDescription().fudwFuncID);
    EXPECT_EQ(4321u, manager.boardDescription().udwBoardID);
    EXPECT_EQ(1, m_fake.inits);
    EXPECT_EQ(1, m_fake.exits);
  }
  // FakeScan returns this before it writes the board or the count, so the 0 below has to come from
  // the manager. The exit still follows, which takes the total to 2.
  m_fake.scanResult = -16224;
  {
    CqvLog log;
    CqvManager manager(log, m_calls, m_boxes);
    EXPECT_EQ(0, manager.boardCount());
    EXPECT_EQ(2, m_fake.exits);
  }
  m_fake.initResult = -31000;
  LogEverything();
  {
    CqvLog log;
    CqvManager manager(log, m_calls, m_boxes);
    EXPECT_EQ(0, manager.boardCount());
    EXPECT_EQ(2, m_fake.exits);  // nothing initialised, nothing to let go
  }
  // The logged number is -1, not the -31000 that the fake returned.
  EXPECT_NE(std::string::npos, Log().find("# Error: -1 : Cannot Initialize Manager! \n")) << Log();
}

// Each case opens an encode successfully, scripts how it finishes and then ends it. With -13001
// recorded in the status and -15123 returned by the end, the result is -13001; the end's own
// result comes through when the recorded code is 0. Board and manager are released in every case.
TEST_F(CqvManagerTest, EndGivesTheEncodesFirstErrorElseTheEndsOwnFailure) {
  struct Case {
    const char* name;
    int32_t errorCode;  // what the encode recorded
    int32_t endResult;  // qvEndEnc's own result
    int32_t want;
  };
  const Case cases[] = {
      {"clean", 0, 0, 0},
      {"the encode failed", -16010, 0, -16010},
      {"the end failed after a clean encode", 0, -15123, -15123},
      {"both: the encode's error first", -13001, -15123, -13001},
  };
  CqvLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqvManager manager(log, m_calls, m_boxes);
    SqvInitQV init{};
    SqvEncCondition condition = Condition();
    ASSERT_EQ(0, manager.Open(&init, &condition));
    EXPECT_TRUE(manager.HasBoardHandle());
    m_fake.endErrorCode = c.errorCode;
    m_fake.endResult = c.endResult;
    SqvStatus status{};
    // Taken after Open, since the counters run over all cases and the constructor's scan has added
    // an exit of its own. In the second case exits goes from 3 to 4: two from the first case, one
    // from the second scan, one from End.
    const int closes = m_fake.closes, exits = m_fake.exits;
    EXPECT_EQ(c.want, manager.End(&status));
    EXPECT_FALSE(manager.HasBoardHandle());
    EXPECT_EQ(closes + 1, m_fake.closes);
    EXPECT_EQ(exits + 1, m_fake.exits);
  }
}

TEST_F(CqvManagerTest, AFailedOpenLetsGoOfWhatItTook) {
  CqvLog log;
  CqvManager manager(log, m_calls, m_boxes);
  SqvInitQV init{};
  SqvEncCondition condition = Condition();
  m_fake.openResult = -16400;
  EXPECT_EQ(-16400, manager.Open(&init, &condition));
  // Both totals include the pair from the constructor's scan, so they are compared with each other
  // and not with a number.
  EXPECT_EQ(m_fake.inits, m_fake.exits);
  EXPECT_FALSE(manager.HasBoardHandle());
  m_fake.openResult = 0;
  // The open now gives out a board and only the encode object fails, so both the board and the
  // manager have to be released.
  m_fake.createResult = -31868;
  EXPECT_EQ(-31868, manager.Open(&init, &condition));
  EXPECT_EQ(m_fake.inits, m_fake.exits);
  EXPECT_EQ(1, m_fake.closes);  // the board the second open had
  EXPECT_FALSE(manager.HasBoardHandle());
  // Close with nothing open does nothing.
  manager.Close();
  EXPECT_EQ(1, m_fake.closes);
  // No encode object was ever created, so there was none to end.
  EXPECT_EQ(0, m_fake.ends);
}

TEST_F(CqvManagerTest, PacketsCarryTheirTypeAndAnEmptyOneHasNoData) {
  CqvLog log;
  CqvManager manager(log, m_calls, m_boxes);
  SqvInitQV init{};
  SqvEncCondition condition = Condition();
  ASSERT_EQ(0, manager.Open(&init, &condition));
  const char frame[8] = {};
  uint16_t request = 0;
  SqvStatus status{};
  EXPECT_EQ(0, manager.AddVideoPacket(frame, sizeof frame, &request, &status, 0));
  EXPECT_EQ(2, request);
  // The pointer is valid but the length is 0; the manager must send null data instead of passing
  // the pointer on.
  EXPECT_EQ(0, manager.AddAudioPacket(frame, 0, &request, &status, 0));
  ASSERT_EQ(2u, m_fake.sent.size());
  EXPECT_EQ(kQvPacketVideoRGB, m_fake.sent[0].fudwType);
  EXPECT_EQ(8u, m_fake.sent[0].udwByteOfData);
  // An equal address shows that the packet refers to the caller's buffer and that the data was not
  // copied.
  EXPECT_EQ(frame, m_fake.sent[0].pData);
  EXPECT_EQ(kQvPacketAudio, m_fake.sent[1].fudwType);
  EXPECT_EQ(nullptr, m_fake.sent[1].pData);
  manager.Close();
  EXPECT_EQ(1, m_fake.ends);
  EXPECT_EQ(1, m_fake.closes);
}

TEST_F(CqvManagerTest, NoManagerModeMakesUpABoardAndTouchesNoManager) {
  SetDword("MakeIniFileOnly", 1);
  LogEverything();
  CqvLog log;
  CqvManager manager(log, m_calls, m_boxes);
  EXPECT_EQ(1, manager.boardCount());
  EXPECT_EQ(1u, manager.boardDescription().fudwFuncID);
  // Differs from the 4321 that the fake's scan gives, so the board cannot have come from there.
  EXPECT_EQ(1234u, manager.boardDescription().udwBoardID);
  EXPECT_EQ(1u, manager.boardDescription().qvinfo.udwType);
  EXPECT_EQ(0, m_fake.inits);
  SqvInitQV init{};
  SqvEncCondition condition = Condition();
  EXPECT_EQ(0, manager.Open(&init, &condition));
  EXPECT_EQ(0, m_fake.inits);
  SqvStatus status{};
  EXPECT_EQ(0, manager.End(&status));
  EXPECT_EQ(0, m_fake.ends);
  // The parameter file was written and announced.
  EXPECT_TRUE(std::filesystem::exists(sys::ToNativePath("c:\\qv-param.ini")));
  ASSERT_EQ(1u, m_boxes.Boxes().size());
  EXPECT_EQ("You've got a parameter file named c:\\qv-param.ini.\n", m_boxes.Boxes()[0].request.text);
  EXPECT_EQ("Information", m_boxes.Boxes()[0].request.caption);
  EXPECT_EQ(host::MB_OK | host::MB_ICONINFORMATION, m_boxes.Boxes()[0].request.type);
  const std::string logged = Log();
  EXPECT_NE(std::string::npos, logged.find("NOMANAGER Mode\nINIOUT Mode\nBoard Type = 1\n")) << logged;
}

TEST_F(CqvManagerTest, DirectOutAlternatesTheMediaWithoutTheManager) {
  SetDword("UDMode", 1);
  CqvLog log;
  CqvManager manager(log, m_calls, m_boxes);
  SqvInitQV init{};
  SqvEncCondition condition = Condition();
  ASSERT_EQ(0, manager.Open(&init, &condition));
  const char data[4] = {};
  uint16_t request = 0;
  SqvStatus status{};
  EXPECT_EQ(0, manager.AddVideoPacket(data, sizeof data, &request, &status, 0));
  EXPECT_EQ(2, request);
  EXPECT_EQ(0, manager.AddAudioPacket(data, sizeof data, &request, &status, 0));
  // As no packet reaches FakeAdd, the manager makes up the request itself: 2 after video, 1 after
  // audio.
  EXPECT_EQ(1, request);
  EXPECT_EQ(0, manager.End(&status));
  // The fakes only count up, so a sum of 0 means that each counter is 0.
  EXPECT_EQ(0, m_fake.inits + m_fake.packets + m_fake.ends);
}

TEST_F(CqvManagerTest, AnUnwritableParameterFileIsShownThenTheOpenDecides) {
  SetDword("MakeIniFile", 1);
  // A folder that is not empty where the file should be: it can be neither deleted nor written.
  std::filesystem::create_directories(sys::ToNativePath("c:\\qv-param.ini") + "/keep");
  CqvLog log;
  CqvManager manager(log, m_calls, m_boxes);
  SqvInitQV init{};
  SqvEncCondition condition = Condition();
  EXPECT_EQ(0, manager.Open(&init, &condition));
  ASSERT_EQ(1u, m_boxes.Boxes().size());
  EXPECT_EQ("Making ini-file failed.\n", m_boxes.Boxes()[0].request.text);
  EXPECT_EQ("Error", m_boxes.Boxes()[0].request.caption);
  EXPECT_EQ(host::MB_OK | host::MB_ICONERROR, m_boxes.Boxes()[0].request.type);
  EXPECT_TRUE(manager.HasBoardHandle());
  SqvStatus status{};
  EXPECT_EQ(0, manager.End(&status));
  // With a board that cannot be opened, the open's result is the result.
  m_boxes.Clear();
  m_fake.openResult = -16400;
  EXPECT_EQ(-16400, manager.Open(&init, &condition));
  // The file failure is shown again, but -16400 is what Open returns.
  EXPECT_EQ(1u, m_boxes.Boxes().size());
}

}  // namespace
}  // namespace qv::plugins::test
