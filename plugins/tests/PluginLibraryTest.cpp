// The three plug-in libraries as files and as loaded code: each section decoded by Python's struct, the one export,
// and loading, starting, shutting down and unloading twice in one process, with the library really gone after
// each unload.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/HostMemory.h"
#include "platform/host/PlugInLibrary.h"
#include "platform/host/PropertyList.h"
#include "platform/sys/Registry.h"
#include "plugins/tests/UnloadingProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::host {
namespace {

// The unload test puts the two log switches under this key before any library is loaded.
constexpr char kPluginKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\QV-Premiere99";

// One plug-in library: its file in the build folder and the name its property list must carry.
struct Build {
  const char* file;
  const char* name;
};
const Build kBuilds[] = {
    {"Cm-QvMpgPS.so", "Velmora Encoder MPEG-2 PS"},
    {"Cm-QvMpgES.so", "Velmora Encoder MPEG-2 ES"},
    {"Cm-QvMpgVOB.so", "Velmora Encoder MPEG-2 VOB"},
};

std::string PlugIn(const Build& build) { return std::string(QV_BIN_DIR) + "/" + build.file; }

class PluginLibraryTest : public qv::test::RootedTest {};

TEST_F(PluginLibraryTest, EachSectionDecodesAsTheHostsPropertyList) {
  for (const Build& build : kBuilds) {
    SCOPED_TRACE(build.file);
    const std::string section = m_root.dir() + "/section.bin";
    // objcopy rewrites its input in place when it gets no output file, so a throw-away copy.so is
    // named and the built library stays as it was.
    ASSERT_EQ(0, qv::test::RunShell("objcopy --dump-section .qv_property_list=" + section + " " + PlugIn(build) +
                                    " " + m_root.dir() + "/copy.so"));
    int status = -1;
    const std::string decoded = qv::test::ShellOutput(
        "/usr/bin/python3 " QV_PLUGINS_SOURCE "/tests/property_list.py " + section, &status);
    EXPECT_EQ(0, status);
    // Name and zeros together make 27 of the value's 28 bytes: the 25 characters of the PS name
    // leave zeros=2, the 26 of the VOB name zeros=1.
    const std::string name = std::string("'") + build.name + "' zeros=" + std::to_string(27 - std::string(build.name).size());
    EXPECT_EQ("resource PIPL 16000 1033 178\n"
              "list 1 0 6\n"
              "8BIM kind 0 4 CMPM\n"
              "8BIM name 0 28 " + name + "\n"
              "8BIM eMNA 0 28 " + name + "\n"
              "8BIM ePVR 0 4 2.1\n"
              "8BIM eSVR 0 4 0x00000001\n"
              "8BIM eVER 0 4 0x00280600\n",
              decoded);
    // The section is allocated and read-only, and survives strip.
    const std::string flags = qv::test::ShellOutput(
        "objdump -h " + PlugIn(build) + " | grep -A1 qv_property_list | tail -1");
    // objdump prints a section's flags on the line below its sizes, so the pipeline keeps the line
    // after the match.
    EXPECT_NE(std::string::npos, flags.find("ALLOC")) << flags;
    EXPECT_NE(std::string::npos, flags.find("READONLY")) << flags;
    const std::string stripped = m_root.dir() + "/stripped.so";
    ASSERT_EQ(0, qv::test::RunShell("strip -o " + stripped + " " + PlugIn(build)));
    // The stripped file goes through the host's own reader, which checks the list a second time,
    // independently of the Python decoder.
    const PropertyListRead read = ReadPropertyList(stripped);
    ASSERT_EQ(PropertyListRead::Outcome::kList, read.outcome) << read.reason;
    EXPECT_EQ(build.name, read.list.Name());
    // The entry is the one export.
    EXPECT_EQ("xCompileEntry\n",
              qv::test::ShellOutput("nm -D --defined-only " + PlugIn(build) + " | awk '{print $3}'"));
  }
}

TEST_F(PluginLibraryTest, LoadsStartsShutsDownAndUnloadsTwiceInOneProcess) {
  // In a child of its own, whose leak check is off (UnloadingProcess.h).
  if (qv::test::ChildRole().empty()) {
    // The sanitizer reads its options when a process starts, so they must be in the environment
    // before the child is started; the child could not set them for itself.
    const qv::test::ScopedEnv asan("ASAN_OPTIONS", test::UnloadingAsanOptions().c_str());
    auto child = qv::test::StartThisTestAs("unload");
    EXPECT_EQ(0, child.Wait());
    // The parent only waits. The rest of the test runs in the child, where ChildRole() is not
    // empty.
    return;
  }
  {
    sys::RegKey key;
    ASSERT_EQ(0, key.Create(sys::HKEY_LOCAL_MACHINE, kPluginKey));
    // Warnings have to be switched on here, because the second round expects to read two of them
    // in the log.
    ASSERT_EQ(0, sys::RegSetString(key.Get(), "Print Mode", "print error warning"));
    ASSERT_EQ(0, sys::RegSetString(key.Get(), "Print File", m_root.root() + "/plugin.log"));
  }
  // One allocator serves all six loads, so the count at the end covers every library and both
  // rounds.
  HostMemory memory;
  HostFuncs funcs{};
  funcs.memoryFuncs = memory.Table();
  StdParams params{&funcs};
  for (const Build& build : kBuilds) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(build.file) + " round " + std::to_string(round));
      std::string error;
      auto library = PlugInLibrary::Load(PlugIn(build), &error);
      ASSERT_TRUE(library) << error;
      CompInfoRec info{};
      EXPECT_EQ(kResultNoError, library->Call(kSelectorStartup, &params, reinterpret_cast<intptr_t>(&info), 0));
      EXPECT_EQ(MakeFourCC("KAI4"), info.classID);
      // The second round unloads without shutting down: the destructor warns of both wrappers.
      if (round == 0) {
        EXPECT_EQ(kResultNoError, library->Call(kSelectorShutdown, &params, 0, 0));
      }
      // Unloading comes before the two checks below: the library must be gone for IsLoaded, and
      // the warnings are written only while it goes.
      library.reset();
      EXPECT_FALSE(PlugInLibrary::IsLoaded(PlugIn(build)));
      std::ifstream in(m_root.root() + "/plugin.log");
      const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // The whole file is compared, so each load must also begin with an empty log: the PS
      // library's second round leaves two lines, yet the ES library's first must read "".
      EXPECT_EQ(round == 0 ? ""
                           : "! Warning : Shutdown proc. for Manager obj. not called\n"
                             "! Warning : Shutdown proc. for Ui obj. not called\n",
                log);
    }
  }
  // Holds for the second rounds too, where no shut-down gave the library a chance to return
  // memory.
  EXPECT_EQ(0u, memory.Held());
}

TEST_F(PluginLibraryTest, AMissingLibraryOrEntryIsAMessage) {
  std::string error;
  EXPECT_FALSE(PlugInLibrary::Load(m_root.dir() + "/none.so", &error));
  EXPECT_NE(std::string::npos, error.find("not found")) << error;
  // This library exists and can be opened but lacks the entry, so the load fails at a later point
  // than for the missing file.
  EXPECT_FALSE(PlugInLibrary::Load(std::string(QV_BIN_DIR) + "/libqv_entry_points.so", &error));
  EXPECT_NE(std::string::npos, error.find("no entry xCompileEntry")) << error;
  // A load that fails at the entry must also let go of the library it had opened.
  EXPECT_FALSE(PlugInLibrary::IsLoaded(std::string(QV_BIN_DIR) + "/libqv_entry_points.so"));
}

}  // namespace
}  // namespace qv::host
