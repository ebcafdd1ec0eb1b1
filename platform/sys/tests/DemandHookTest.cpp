// The demand hook: which device and registry calls run it, and that it runs before their lookup, so that what it
// loads is found by the very call that asked.

#include "platform/sys/DemandHook.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/sys/Device.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

constexpr char kLoadedKey[] = "SYSTEM\\CurrentControlSet\\Services\\Demo\\Parameters";

std::atomic<int> g_runs{0};
thread_local bool t_inHook = false;

// Stands for the machine: its first run creates the key a driver would write.
void CountingHook() {
  ++g_runs;
  if (t_inHook) return;
  t_inHook = true;
  RegKey key;
  EXPECT_EQ(0, key.Create(HKEY_LOCAL_MACHINE, kLoadedKey, REG_OPTION_VOLATILE));
  t_inHook = false;
}

class DemandHookTest : public test::RootedTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetDemandHook(CountingHook));
    g_runs = 0;
  }
};

TEST(DemandHookPathTest, ServiceKeysAreThoseBelowServices) {
  struct Case {
    const char* path;
    bool service;
  };
  const Case cases[] = {
      {"SYSTEM\\CurrentControlSet\\Services\\QvMpg", true},
      {"System\\CurrentControlSet\\Services\\QvMpg\\Parameters", true},
      {"system/currentcontrolset/services/qvmpg", true},
      {"SYSTEM/CurrentControlSet\\SERVICES/QvMpg\\Parameters", true},
      {"SYSTEM\\CurrentControlSet\\Services\\", false},
      {"SYSTEM\\CurrentControlSet\\Services\\\\", false},
      {"SYSTEM\\CurrentControlSet\\Services", false},
      {"SYSTEM\\CurrentControlSet\\ServicesX\\QvMpg", false},
      {"SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\DL Info", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.service, IsServiceKeyPath(c.path)) << c.path;
}

TEST_F(DemandHookTest, TheHookIsSetOnce) {
  EXPECT_TRUE(SetDemandHook(CountingHook)) << "the same hook again is accepted";
  EXPECT_FALSE(SetDemandHook([] {}));
}

TEST_F(DemandHookTest, OpeningADeviceRunsTheHookBeforeTheLookup) {
  EXPECT_EQ(kInvalidHandleValue, OpenDevice("\\\\.\\QvNothing0", GENERIC_READ, 0, OPEN_EXISTING, 0));
  EXPECT_EQ(kErrorFileNotFound, GetLastError());
  EXPECT_EQ(2, g_runs.load()) << "the device open, and the hook's own key create";
}

TEST_F(DemandHookTest, OpeningAServiceKeyFindsWhatTheHookCreated) {
  RegKey key;
  EXPECT_EQ(0, key.Open(HKEY_LOCAL_MACHINE, kLoadedKey)) << "the hook ran before the lookup";
  EXPECT_EQ(2, g_runs.load()) << "the open, and the hook's own key create";
}

TEST_F(DemandHookTest, OnlyServiceKeysOfTheMachineRunTheHook) {
  RegKey key;
  ASSERT_EQ(0, key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760"));
  ASSERT_EQ(0, key.Create(HKEY_CURRENT_USER, "SYSTEM\\CurrentControlSet\\Services\\Demo"));
  ASSERT_EQ(0, key.Create(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services"));
  EXPECT_EQ(0, g_runs.load());

  // A key below Services reached from a parent handle counts as its whole path.
  RegKey below;
  EXPECT_EQ(0, below.Create(key.Get(), "Demo"));
  EXPECT_EQ(2, g_runs.load()) << "the create, and the hook's own create";
  EXPECT_EQ(0, below.Open(key.Get(), "demo\\parameters"));
  EXPECT_EQ(4, g_runs.load());
}

}  // namespace
}  // namespace qv::sys
