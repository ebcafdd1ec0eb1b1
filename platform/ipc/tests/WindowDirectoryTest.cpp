// The window directory: windows found by title across processes and threads, shown, hidden and renamed; the
// requests carried out by the owner; a program that ignores quit; a killed program's windows.
#include "platform/ipc/WindowDirectory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "platform/ipc/PollLoop.h"
#include "platform/ipc/tests/PeerSupport.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace qv::ipc {
namespace {

using test::PeerProcess;

class WindowDirectoryTest : public qv::test::RootedTest {};

bool Found(const std::string& title) { return FindWindowByTitle(title).has_value(); }

TEST_F(WindowDirectoryTest, AWindowIsFoundByItsExactTitleShownHiddenAndRenamedFromAnyThread) {
  PeerProcess peer({"--window", "Alpha"});
  EXPECT_TRUE(Found("Alpha"));
  EXPECT_FALSE(Found("alpha"));
  EXPECT_FALSE(Found("Alph"));
  bool foundElsewhere = false;
  std::thread([&] { foundElsewhere = Found("Alpha"); }).join();
  EXPECT_TRUE(foundElsewhere);

  peer.Send("hide");
  ASSERT_TRUE(peer.WaitFor("hidden"));
  EXPECT_TRUE(Found("Alpha"));
  peer.Send("title Beta Two");
  ASSERT_TRUE(peer.WaitFor("titled Beta Two"));
  EXPECT_FALSE(Found("Alpha"));
  EXPECT_TRUE(Found("Beta Two"));
}

TEST_F(WindowDirectoryTest, AWindowNeverShownIsFoundByItsTitle) {
  PeerProcess peer({"--window", "Quiet", "--hidden"});
  EXPECT_TRUE(Found("Quiet"));
}

TEST_F(WindowDirectoryTest, TheOwnerCarriesOutRestoreCloseAndQuit) {
  PeerProcess peer({"--window", "Gamma"});
  peer.Send("minimize");
  ASSERT_TRUE(peer.WaitFor("window state minimized=1"));
  auto window = FindWindowByTitle("Gamma");
  ASSERT_TRUE(window);
  ASSERT_TRUE(PostWindowRequest(*window, WindowRequest::kRestore));
  ASSERT_TRUE(peer.WaitFor("window state minimized=0"));
  peer.Send("hide");
  ASSERT_TRUE(peer.WaitFor("hidden"));
  ASSERT_TRUE(PostWindowRequest(*window, WindowRequest::kRestore));
  ASSERT_TRUE(peer.WaitFor("show event"));
  peer.Send("state?");
  EXPECT_TRUE(peer.WaitFor("visible=1 minimized=0"));

  ASSERT_TRUE(PostWindowRequest(*window, WindowRequest::kClose));
  EXPECT_TRUE(peer.WaitFor("closed Gamma"));
  ASSERT_TRUE(PostWindowRequest(*window, WindowRequest::kQuit));
  EXPECT_TRUE(peer.WaitFor("exit"));
  EXPECT_EQ(0, peer.Wait());
  EXPECT_FALSE(Found("Gamma"));
  EXPECT_FALSE(PostWindowRequest(*window, WindowRequest::kClose));
}

TEST_F(WindowDirectoryTest, AProgramThatIgnoresQuitIsStillFound) {
  PeerProcess peer({"--window", "Delta", "--ignore-quit"});
  auto window = FindWindowByTitle("Delta");
  ASSERT_TRUE(window);
  ASSERT_TRUE(PostWindowRequest(*window, WindowRequest::kQuit));
  ASSERT_TRUE(peer.WaitFor("quit ignored"));
  EXPECT_TRUE(Found("Delta"));
}

TEST_F(WindowDirectoryTest, AKilledProgramsWindowsAreGoneAtOnceAlsoBeforeItIsReaped) {
  PeerProcess peer({"--window", "Omega"});
  ASSERT_TRUE(Found("Omega"));
  ASSERT_EQ(0, ::kill(peer.pid(), SIGKILL));
  siginfo_t info{};
  ASSERT_EQ(0, ::waitid(P_PID, static_cast<id_t>(peer.pid()), &info, WEXITED | WNOWAIT));  // dead, not reaped
  EXPECT_FALSE(Found("Omega"));
  peer.Wait();
}

TEST_F(WindowDirectoryTest, AnOwnerEntersTitlesAsTheyAreAndHearsRequestsOnItsThread) {
  PollLoop loop;
  ScopedThreadHook hook(loop);
  std::vector<std::pair<uint32_t, WindowRequest>> heard;
  std::string error;
  auto owner = WindowOwner::Open([&](uint32_t w, WindowRequest r) { heard.emplace_back(w, r); }, &error);
  ASSERT_TRUE(owner) << error;
  const std::string odd = "two\nlines and  blanks 3 4";
  owner->Set(7, odd);
  owner->Set(8, "");
  owner->Set(9, "plain");
  auto window = FindWindowByTitle(odd);
  ASSERT_TRUE(window);
  EXPECT_EQ(7u, window->window);
  EXPECT_EQ(9u, FindWindowByTitle("plain")->window);
  ASSERT_TRUE(PostWindowRequest(*window, WindowRequest::kRestore));
  ASSERT_TRUE(PostWindowRequest(*FindWindowByTitle("plain"), WindowRequest::kClose));
  ASSERT_TRUE(loop.RunUntil([&] { return heard.size() == 2; }, qv::test::kWaitLimit));
  EXPECT_EQ(std::make_pair(7u, WindowRequest::kRestore), heard[0]);
  EXPECT_EQ(std::make_pair(9u, WindowRequest::kClose), heard[1]);
  owner->Remove(7);
  EXPECT_FALSE(Found(odd));
  EXPECT_TRUE(Found("plain"));
  owner.reset();
  EXPECT_FALSE(Found("plain"));
}

}  // namespace
}  // namespace qv::ipc
