// The compiler base and the builds' classes in process: the host's result for each status, start-up and its
// failures, the format lists of each build, refusals of records and of selectors before start-up, and the
// destructor's warnings.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/host/HostMemory.h"
#include "plugins/CqvCompiler.h"
#include "plugins/PluginStatus.h"
#include "plugins/builds/Builds.h"
#include "plugins/tests/PluginFixture.h"

namespace qv::plugins::test {
namespace {

// The base with its two flags set from outside.
class FlagCompiler : public CqvCompiler {
 public:
  using CqvCompiler::CqvCompiler;
  // Writes both flags on each call, so one compiler object can go through all the combinations
  // with nothing left over from the case before.
  void SetFlags(bool shown, bool ignored) {
    m_isMessageShown = shown ? 1 : 0;
    m_isResultIgnored = ignored ? 1 : 0;
  }
};

// Stands in for the host. m_params leads to m_funcs, and m_funcs to the table of m_memory, so what
// a compiler allocates through its start-up parameters is counted there and can be made to fail.
class CqvCompilerTest : public PluginTest {
 protected:
  CqvCompilerTest() {
    m_funcs.memoryFuncs = m_memory.Table();
    m_params.hostFuncs = &m_funcs;
  }

  // Goes through Entry, as a host would, so the tests see the mapped result and the boxes and not
  // a method's raw status. The index matters to the format lists; other calls leave it at 0.
  int32_t Call(CqvCompiler& compiler, int32_t selector, void* record, int32_t index = 0) {
    return compiler.Entry(selector, &m_params, reinterpret_cast<intptr_t>(record), index);
  }

  FakeLibrary m_fake;
  // Members are initialised in the order of declaration, so m_fake has to stay above this line.
  LibraryCalls m_calls = m_fake.Calls();
  host::HostMemory m_memory;
  host::HostFuncs m_funcs{};
  host::StdParams m_params{};
};

// Runs each status with the four flag combinations. The flags act apart: a message already shown
// suppresses the box but keeps the result, and an ignored result becomes 0 but keeps the box. For
// -13001 that is 7 with box 155, 7 with no box when shown, 0 with box 155 when ignored, and 0 with
// no box when both are set.
TEST_F(CqvCompilerTest, MapHostResultGivesTheHostsResultAndShowsTheBoxUnlessAMessageWasShown) {
  struct Case {
    int32_t status;
    int32_t result;
    uint32_t box;  // 0: none
  };
  const Case cases[] = {
      {0, 0, 0},           {2100, 1, 0},         {2199, 1, 0},         {-13001, 7, 155},
      {-20001, 10, 185},   {-1101, 9, 185},      {-31531, 4, 185},     {-21150, 10, 175},
  };
  CqvLog log;
  FlagCompiler compiler(log, m_calls, m_boxes);
  for (const Case& c : cases) {
    for (const bool shown : {false, true}) {
      for (const bool ignored : {false, true}) {
        SCOPED_TRACE(std::to_string(c.status) + (shown ? " shown" : "") + (ignored ? " ignored" : ""));
        // The boxes gather over calls, so without this the list compared below would hold those of
        // earlier rounds.
        m_boxes.Clear();
        compiler.SetFlags(shown, ignored);
        EXPECT_EQ(ignored ? 0 : c.result, compiler.MapHostResult(c.status));
        EXPECT_EQ(c.box != 0 && !shown ? std::vector<uint32_t>{c.box} : std::vector<uint32_t>{},
                  Messages(m_boxes));
      }
    }
  }
}

TEST_F(CqvCompilerTest, EachBuildStartsAndNamesItselfByTheBoard) {
  struct Case {
    const char* build;
    uint32_t funcId;
    host::FourCC fileType;
    const char* name;
  };
  // Only the ES name changes with the board: funcId 0 gives "Velmora0 ES" and 1 gives "Velmora
  // ES". PS and VOB are expected to have the same name on both.
  const Case cases[] = {
      {"PS", 0, host::MakeFourCC("QVPS"), "Velmora PS"},   {"PS", 1, host::MakeFourCC("QVPS"), "Velmora PS"},
      {"ES", 0, host::MakeFourCC("QVAV"), "Velmora0 ES"},  {"ES", 1, host::MakeFourCC("QVAV"), "Velmora ES"},
      {"VOB", 0, host::MakeFourCC("QVVB"), "Velmora VOB"}, {"VOB", 1, host::MakeFourCC("QVVB"), "Velmora VOB"},
  };
  CqvLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.build) + " " + std::to_string(c.funcId));
    // Set before the compiler starts, since start-up is where the name is chosen by the board.
    m_fake.funcId = c.funcId;
    std::unique_ptr<CqvCompiler> compiler;
    if (c.build == std::string("PS")) compiler = std::make_unique<CqvPsCompiler>(log, m_calls, m_boxes);
    if (c.build == std::string("ES")) compiler = std::make_unique<CqvEsCompiler>(log, m_calls, m_boxes);
    if (c.build == std::string("VOB")) compiler = std::make_unique<CqvVobCompiler>(log, m_calls, m_boxes);
    host::CompInfoRec info{};
    // Values that start-up would not write by itself, so that the checks below can tell an
    // untouched field from one set to 0 or 1.
    info.compilerID = 99;
    info.canCopyFrames = 5;
    info.canOpen = 6;
    EXPECT_EQ(0, Call(*compiler, host::kSelectorStartup, &info));
    EXPECT_EQ(c.fileType, info.fileType);
    EXPECT_EQ(host::MakeFourCC("KAI4"), info.classID);
    EXPECT_EQ(1, info.hasSetup);
    EXPECT_EQ(1, info.compilesVideo);
    EXPECT_EQ(1, info.compilesAudio);
    EXPECT_EQ(0, info.hasAllocator);
    EXPECT_EQ(0, info.singleFrame);
    EXPECT_STREQ(c.name, info.compilerName);
    // Left as the host gave them.
    EXPECT_EQ(99, info.compilerID);
    EXPECT_EQ(5, info.canCopyFrames);
    EXPECT_EQ(6, info.canOpen);
    EXPECT_TRUE(compiler->HasManager());
    EXPECT_TRUE(compiler->HasUI());
    EXPECT_EQ(0, Call(*compiler, host::kSelectorShutdown, nullptr));
    EXPECT_FALSE(compiler->HasManager());
    EXPECT_FALSE(compiler->HasUI());
  }
  EXPECT_TRUE(m_boxes.Boxes().empty());
  // Each round shuts down what it started, so after all six the fake library must have seen as
  // many exits as starts.
  EXPECT_EQ(m_fake.uiInits, m_fake.uiExits);
  EXPECT_EQ(m_fake.inits, m_fake.exits);
}

TEST_F(CqvCompilerTest, EachBuildListsItsAudioFormatsAndTheirAllocationCodes) {
  struct Format {
    const char* subtype;
    const char* name;
    int32_t rate;
    int32_t allocStatus;
  };
  struct Case {
    const char* build;
    std::vector<Format> formats;  // on an AC-3 board; without one the AC-3 entry (the last) ends the list
  };
  // The last column is the status expected when the block for that entry can't be allocated. In ES
  // the rate -1 stands where the build's table has kAnyAudioRate.
  const Case cases[] = {
      {"PS", {{"QVMP", "MPEG Audio", 48000, -21150}, {"QVAC", "Dolby Digital", 48000, -21150}}},
      {"ES",
       {{"QVPC", "PCM", 48000, -21142}, {"QVMP", "MPEG Audio", -1, -21143}, {"QVAC", "Dolby Digital", -1, -21143}}},
      {"VOB",
       {{"QVPC", "PCM", 48000, -21149}, {"QVMP", "MPEG Audio", 48000, -21150}, {"QVAC", "Dolby Digital", 48000, -21150}}},
  };
  CqvLog log;
  for (const Case& c : cases) {
    for (const uint32_t funcId : {1u, 0u}) {
      SCOPED_TRACE(std::string(c.build) + (funcId ? " AC-3 board" : " board without AC-3"));
      m_fake.funcId = funcId;
      std::unique_ptr<CqvCompiler> compiler;
      if (c.build == std::string("PS")) compiler = std::make_unique<CqvPsCompiler>(log, m_calls, m_boxes);
      if (c.build == std::string("ES")) compiler = std::make_unique<CqvEsCompiler>(log, m_calls, m_boxes);
      if (c.build == std::string("VOB")) compiler = std::make_unique<CqvVobCompiler>(log, m_calls, m_boxes);
      host::CompInfoRec info{};
      ASSERT_EQ(0, Call(*compiler, host::kSelectorStartup, &info));
      // For PS this is 2 on an AC-3 board and 1 without, where index 1 must already answer with
      // the end of the list.
      const size_t listed = funcId ? c.formats.size() : c.formats.size() - 1;
      // The bound is inclusive on purpose: the last round asks for the index just past the list.
      for (size_t i = 0; i <= listed; ++i) {
        SCOPED_TRACE(i);
        // The plug-in allocates the 8-byte block when the host gave none, and uses the host's when it did.
        for (const bool hostGives : {false, true}) {
          host::CompAudioInfoRec audio{};
          if (hostGives) audio.audioFormats = static_cast<host::AudioFormats*>(m_memory.Allocate(8));
          // Taken after the host's own block is allocated, so only what the plug-in allocates
          // shows up in the comparison.
          const size_t before = m_memory.Allocations();
          const int32_t result = Call(*compiler, host::kSelectorGetAudioFormat, &audio, static_cast<int32_t>(i));
          if (i == listed) {
            EXPECT_EQ(host::kResultEndOfList, result);
            EXPECT_EQ(-1, audio.subtype);
            // Finding the end must cost no memory, since the host has no entry for which it would
            // free a block.
            EXPECT_EQ(before, m_memory.Allocations());
          } else {
            EXPECT_EQ(0, result);
            // MakeFourCC is given an array of five characters, four letters and the terminator,
            // but the table holds plain pointers. The cast restores the array type and is valid
            // only because each subtype here is a four-letter literal.
            EXPECT_EQ(host::MakeFourCC(*reinterpret_cast<const char(*)[5]>(c.formats[i].subtype)),
                      static_cast<host::FourCC>(audio.subtype));
            EXPECT_STREQ(c.formats[i].name, audio.name);
            ASSERT_NE(nullptr, audio.audioFormats);
            EXPECT_EQ(12, audio.audioFormats->audioDepths);
            EXPECT_EQ(c.formats[i].rate, audio.audioFormats->audioRate);
            // One more allocation when the record came without a block, none when the host's block
            // was there to be used.
            EXPECT_EQ(before + (hostGives ? 0 : 1), m_memory.Allocations());
          }
          // The block is released here whoever allocated it; otherwise the count of held blocks at
          // the end of the round would not be 0.
          if (audio.audioFormats) m_memory.Free(audio.audioFormats);
        }
        // The index past the list allocates nothing, so there is no failure to provoke for it.
        if (i == listed) continue;
        // The host's allocator fails: the build's code, message 175 with it, result 10.
        m_boxes.Clear();
        m_memory.FailAllocation(1);
        host::CompAudioInfoRec audio{};
        EXPECT_EQ(host::kResultMemoryError,
                  Call(*compiler, host::kSelectorGetAudioFormat, &audio, static_cast<int32_t>(i)));
        ASSERT_EQ(1u, m_boxes.Boxes().size());
        // The build's own status is put into the text: PS index 0 gives "Memory allocation error.
        // (-21150)", while ES index 0 gives -21142. The host's result is the same for both.
        EXPECT_EQ("Memory allocation error. (" + std::to_string(c.formats[i].allocStatus) + ")",
                  m_boxes.Boxes()[0].request.text);
        m_boxes.Clear();
      }
      EXPECT_EQ(0, Call(*compiler, host::kSelectorShutdown, nullptr));
      EXPECT_EQ(0u, m_memory.Held());
    }
  }
}

// Compares the trace as one unbroken string, so the order of the fields counts as well as their
// values. Four-letter codes are printed with the first letter in the highest byte: "QVVB" is
// 0x51565642 and "KAI4" is 0x4B414934.
TEST_F(CqvCompilerTest, StartupTracesEveryFieldOfItsRecord) {
  LogEverything();
  CqvLog log;
  CqvVobCompiler compiler(log, m_calls, m_boxes);
  host::CompInfoRec info{};
  info.compilerID = 0x1234;
  ASSERT_EQ(0, Call(compiler, host::kSelectorStartup, &info));
  const std::string want =
      "compInfoRec --------\ncompilerID = 0x00001234\nfileType = 0x51565642\nclassID = 0x4B414934\n"
      "hasSetup = 1\ncompilesVideo = 1\ncompilesAudio = 1\nhasAllocator = 0\ncanCopyFrames = 0\ncanOpen = 0\n"
      "singleFrame = 0\ncompilerName = \"Velmora VOB\"\nInternalErrorCode = 0\nxCompileEntry end === rtc=0\n"
      "stat = 0\n=========================================\n";
  // Read while the log object is still alive, so the lines must have reached the file before its
  // destructor runs.
  const std::string logged = Log();
  EXPECT_NE(std::string::npos, logged.find(want)) << logged;
  // Position 0, not merely found: the entry line has to come before anything else in the log. The
  // address after 0x differs from run to run and is left out.
  EXPECT_EQ(0u, logged.find("xCompileEntry called === selector=0\nstdParams = 0x")) << logged;
  EXPECT_NE(std::string::npos, logged.find("### 4.14 Version Cm-QvMpgVOB.prm ###\n")) << logged;
  EXPECT_EQ(0, Call(compiler, host::kSelectorShutdown, nullptr));
}

// Uses one compiler throughout: the refused start-up must leave it able to start properly, and the
// null records sent after that must be refused without disturbing the shut-down.
TEST_F(CqvCompilerTest, NullRecordsAreRefusedWithNothingWritten) {
  LogEverything();
  CqvLog log;
  CqvEsCompiler compiler(log, m_calls, m_boxes);
  // Start-up with no record makes no wrapper.
  EXPECT_EQ(host::kResultError, Call(compiler, host::kSelectorStartup, nullptr));
  EXPECT_FALSE(compiler.HasManager());
  EXPECT_FALSE(compiler.HasUI());
  EXPECT_EQ((std::vector<uint32_t>{185}), Messages(m_boxes));
  EXPECT_EQ("Internal error (-31592)", m_boxes.Boxes()[0].request.text);
  host::CompInfoRec info{};
  // Succeeds only because the refused call left no wrapper behind; a leftover one would make this
  // start-up refuse as well.
  ASSERT_EQ(0, Call(compiler, host::kSelectorStartup, &info));
  m_boxes.Clear();
  EXPECT_EQ(host::kResultError, Call(compiler, host::kSelectorGetVideoFormat, nullptr));
  EXPECT_EQ(host::kResultError, Call(compiler, host::kSelectorGetAudioFormat, nullptr));
  EXPECT_EQ(0u, m_memory.Allocations());
  // Selector 4's result is not the host's to see; the box says it.
  EXPECT_EQ(0, Call(compiler, host::kSelectorCheckSettings, nullptr));
  // One box for each of the three refusals, including the settings check that returned 0 to the
  // host.
  EXPECT_EQ((std::vector<uint32_t>{185, 185, 185}), Messages(m_boxes));
  EXPECT_NE(std::string::npos, Log().find("# Error: -31592 : Null record (selector 3)\n"));
  EXPECT_EQ(0, Call(compiler, host::kSelectorShutdown, nullptr));
}

TEST_F(CqvCompilerTest, SelectorsBeforeStartupAreRefused) {
  CqvLog log;
  CqvPsCompiler compiler(log, m_calls, m_boxes);
  host::CompFileInfoRec file{};
  EXPECT_EQ(host::kResultError, Call(compiler, host::kSelectorGetVideoFormat, &file));
  EXPECT_EQ(0, file.subtype);  // not written
  host::HostOutputRec output{};
  // Relies on the selectors from the settings check to the compile being consecutive numbers. All
  // of them return 0 even though they are refused, so the boxes are the only sign of it.
  for (int32_t selector = host::kSelectorCheckSettings; selector <= host::kSelectorDoCompile; ++selector) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(0, Call(compiler, selector, &output));
  }
  // One box from the video format call and one from each of the five selectors in the loop.
  ASSERT_EQ(6u, m_boxes.Boxes().size());
  EXPECT_EQ("Internal error (-31591)", m_boxes.Boxes()[0].request.text);
  // Shut-down without start-up is harmless.
  EXPECT_EQ(0, Call(compiler, host::kSelectorShutdown, nullptr));
}

// Follows the half-started state to its end: the manager is gone, the UI wrapper remains, a second
// start-up is refused because of it, and only the shut-down clears it.
TEST_F(CqvCompilerTest, AFailedSettingsStartFreesTheManagerAndKeepsTheUiWrapper) {
  // Has to be set before start-up, which is when the UI library is initialised.
  m_fake.uiInitResult = kQvUiNotAvailable;
  CqvLog log;
  CqvVobCompiler compiler(log, m_calls, m_boxes);
  host::CompInfoRec info{};
  EXPECT_EQ(host::kResultError, Call(compiler, host::kSelectorStartup, &info));
  EXPECT_FALSE(compiler.HasManager());
  EXPECT_TRUE(compiler.HasUI());
  EXPECT_EQ(0u, info.fileType);  // the build fills nothing after a failed start
  // The UI library's result reaches the box as the positive number 65535, unlike the plug-in's own
  // negative codes.
  EXPECT_EQ("Internal error (65535)", m_boxes.Boxes().at(0).request.text);
  // A start-up now refuses: the UI wrapper is still there.
  EXPECT_EQ(host::kResultError, Call(compiler, host::kSelectorStartup, &info));
  EXPECT_EQ("Internal error (-31532)", m_boxes.Boxes().at(1).request.text);
  EXPECT_EQ(0, Call(compiler, host::kSelectorShutdown, nullptr));
  EXPECT_FALSE(compiler.HasUI());
}

TEST_F(CqvCompilerTest, UnloadingWithoutShutdownWarnsOfBothWrappers) {
  // Traces are left out of the mode, so the file can be compared whole with just the two warnings.
  SetString("Print Mode", "print error warning");
  SetString("Print File", LogPath());
  {
    // The scopes fix the order: the compiler goes first, while the log it warns through still
    // exists, and the log goes before the file is read.
    CqvLog log;
    {
      CqvEsCompiler compiler(log, m_calls, m_boxes);
      host::CompInfoRec info{};
      ASSERT_EQ(0, Call(compiler, host::kSelectorStartup, &info));
    }
    // The destructor does more than warn: it also exits the UI library, so starts and exits still
    // match.
    EXPECT_EQ(m_fake.uiInits, m_fake.uiExits);
  }
  EXPECT_EQ(
      "! Warning : Shutdown proc. for Manager obj. not called\n! Warning : Shutdown proc. for Ui obj. not called\n",
      Log());
}

}  // namespace
}  // namespace qv::plugins::test
