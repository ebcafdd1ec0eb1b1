// Only the owner gets in: a socket folder that is a link, not a directory, another user's, or not mode 0700 is
// refused with an error and never used, by the transport and by the DDE calls above it.
#include "platform/ipc/Transport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/ipc/Dde.h"
#include "platform/ipc/PollLoop.h"
#include "platform/sys/DebugOutput.h"
#include "tests/support/TestRoot.h"

namespace qv::ipc {
namespace {

namespace fs = std::filesystem;

// Stands in for the system's credentials and gives one chosen uid for both this process and its
// peer. With a uid other than the real one, a folder the test has just made counts as another
// user's, without needing root.
class Owner : public Credentials {
 public:
  explicit Owner(uint32_t uid) : m_uid(uid) {}
  uint32_t OwnUid() override { return m_uid; }
  std::optional<uint32_t> PeerUid(int) override { return m_uid; }

 private:
  uint32_t m_uid;
};

// DdeInitialize is given a callback, but these tests expect nothing from it, so it answers null to
// whatever comes.
HDDEDATA NoCallback(uint32_t, uint32_t, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) { return nullptr; }

class SocketFolderTest : public qv::test::RootedTest {
 protected:
  // The path SocketFolder("dde") is expected to settle on, below the test's own runtime folder.
  std::string Folder() { return m_root.runtime() + "/qvmpg/dde"; }
};

TEST_F(SocketFolderTest, MadePrivateWhenMissing) {
  std::string error;
  const std::string folder = SocketFolder("dde", &error);
  ASSERT_EQ(Folder(), folder) << error;
  struct stat st{};
  // lstat looks at the entry itself; stat would follow a link and describe its target.
  ASSERT_EQ(0, ::lstat(folder.c_str(), &st));
  // The mask 07777 takes in the set-id and sticky bits, so the mode must be exactly 0700 with none
  // of these set.
  EXPECT_EQ(0700u, st.st_mode & 07777);
  EXPECT_EQ(::geteuid(), st.st_uid);
}

TEST_F(SocketFolderTest, RefusesWhatIsNotThisUsersPrivateFolder) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    uint32_t ownUid;
    const char* reason;
  };
  // The link's target is private and belongs to this user, so being a link is the only ground for
  // refusal.
  const std::string elsewhere = m_root.dir() + "/elsewhere";
  // Each mode is set by chmod after the folder is made, since the umask would otherwise affect the
  // mode. Mode 0701 differs from 0700 by a single bit, and that is enough to be refused.
  const Case cases[] = {
      {"mode 0755", [](const std::string& f) { fs::create_directories(f); ::chmod(f.c_str(), 0755); },
       ::geteuid(), "has mode 0755, not 0700"},
      {"mode 0701", [](const std::string& f) { fs::create_directories(f); ::chmod(f.c_str(), 0701); },
       ::geteuid(), "has mode 0701, not 0700"},
      {"another user's", [](const std::string& f) { fs::create_directories(f); ::chmod(f.c_str(), 0700); },
       ::geteuid() + 1, "belongs to user"},
      {"a link to a private folder",
       [&](const std::string& f) {
         fs::create_directories(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         // Only the parent is made, leaving the last part of the path free for the link.
         fs::create_directories(fs::path(f).parent_path());
         fs::create_directory_symlink(elsewhere, f);
       },
       ::geteuid(), "is a link"},
      {"a file", [](const std::string& f) {
         fs::create_directories(fs::path(f).parent_path());
         FILE* file = std::fopen(f.c_str(), "w");
         std::fclose(file);
       },
       ::geteuid(), "is not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a link leaves its target alone, so the target folder is removed separately.
    fs::remove_all(Folder());
    fs::remove_all(elsewhere);
    c.make(Folder());
    Owner owner(c.ownUid);
    // Must be in place before SocketFolder runs, which compares the folder's owner with this uid.
    ScopedCredentials credentials(owner);
    std::string said;
    sys::SetDebugOutputSink([&](std::string_view text) { said += text; });

    std::string error;
    EXPECT_EQ("", SocketFolder("dde", &error));
    EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    EXPECT_NE(std::string::npos, said.find(c.reason)) << said;

    // Nor do the DDE calls use it: no name is registered, no connect is tried, nothing is made in it.
    PollLoop loop;
    // DdeInitialize needs a hook on the thread, so this comes first.
    ScopedThreadHook hook(loop);
    uint32_t inst = 0;
    ASSERT_EQ(DMLERR_NO_ERROR, DdeInitialize(&inst, NoCallback, CBF_SKIP_REGISTRATIONS, 0));
    HSZ service = DdeCreateStringHandleA(inst, "QvMpgCtrl", CP_WINANSI);
    // The two calls report the refused folder differently: registering gives a system error, while
    // connecting looks the same as finding no server.
    EXPECT_EQ(nullptr, DdeNameService(inst, service, nullptr, DNS_REGISTER));
    EXPECT_EQ(DMLERR_SYS_ERROR, DdeGetLastError(inst));
    EXPECT_EQ(nullptr, DdeConnect(inst, service, service, nullptr));
    EXPECT_EQ(DMLERR_NO_CONV_ESTABLISHED, DdeGetLastError(inst));
    EXPECT_TRUE(DdeUninitialize(inst));
    // The sink holds a reference to said, which ends with this round.
    sys::SetDebugOutputSink(nullptr);
    // is_directory follows links, so in the link case this looks inside the target folder; in the
    // file case there is nothing to look into.
    if (fs::is_directory(Folder())) {
      EXPECT_TRUE(fs::is_empty(Folder()));
    }
  }
}

TEST(DdeInstanceTest, NeedsAHookAndServesOnlyItsOwnThread) {
  uint32_t inst = 0;
  // No hook has been set on this thread yet, and that alone makes the call fail; the same thread
  // succeeds below once it has one.
  EXPECT_EQ(DMLERR_DLL_USAGE, DdeInitialize(&inst, NoCallback, 0, 0));
  PollLoop loop;
  ScopedThreadHook hook(loop);
  ASSERT_EQ(DMLERR_NO_ERROR, DdeInitialize(&inst, NoCallback, APPCMD_CLIENTONLY, 0));
  HSZ a = DdeCreateStringHandleA(inst, "MainControl", CP_WINANSI);
  HSZ b = DdeCreateStringHandleA(inst, "MAINCONTROL", CP_WINANSI);
  HSZ c = DdeCreateStringHandleA(inst, "CommandIF", CP_WINANSI);
  // Handles compare without regard to case, so the two spellings of MainControl are equal.
  EXPECT_EQ(0, DdeCmpStringHandles(a, b));
  EXPECT_NE(0, DdeCmpStringHandles(a, c));
  char text[32];
  // The count leaves out the closing zero: MainControl has 11 letters.
  EXPECT_EQ(11u, DdeQueryStringA(inst, b, text, sizeof text, CP_WINANSI));
  EXPECT_STREQ("MainControl", text);  // the first spelling is kept
  // The instance was opened with APPCMD_CLIENTONLY, so registering a service name is wrong usage.
  EXPECT_EQ(nullptr, DdeNameService(inst, a, nullptr, DNS_REGISTER));
  EXPECT_EQ(DMLERR_DLL_USAGE, DdeGetLastError(inst));
  // Another thread can neither use nor end the instance. The join puts its attempts before the
  // last call, which shows that the owner's instance is still there to be ended.
  std::thread([&] {
    EXPECT_EQ(nullptr, DdeCreateStringHandleA(inst, "x", CP_WINANSI));
    EXPECT_FALSE(DdeUninitialize(inst));
  }).join();
  EXPECT_TRUE(DdeUninitialize(inst));
}

}  // namespace
}  // namespace qv::ipc
