/*
 * Checks how ParseCommandLine turns a command line into remote flags, a remote mode and the choice
 * of a splash. Both tests walk a table of inputs and trace each row's text, so a failure names its
 * row.
 */
#include "controller/CommandLine.h"

#include <gtest/gtest.h>

namespace qv::controller {
namespace {

TEST(CommandLineTest, SwitchesAnywhereCaseSensitive) {
  struct Case {
    const char* text;
    uint32_t flags;
    uint32_t mode;
  };
  // /ENCDLG-OFF gives 1 and /BATCH gives 2, so both give 3 in either order. A switch counts even
  // inside a word, as in x/BATCHy.
  const Case cases[] = {
      {"", 0, kRemoteModeNormal},
      {"/ENCDLG-OFF", 1, kRemoteModeNormal},
      {"/BATCH", 2, kRemoteModeBatch},
      {"/BATCH /ENCDLG-OFF", 3, kRemoteModeBatch},
      {"/ENCDLG-OFF /BATCH", 3, kRemoteModeBatch},
      {"x/BATCHy", 2, kRemoteModeBatch},
      {"/batch", 0, kRemoteModeNormal},
      {"/Encdlg-off", 0, kRemoteModeNormal},
      {"project.vel", 0, kRemoteModeNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CommandLine line = ParseCommandLine(c.text);
    EXPECT_EQ(c.flags, line.remoteFlags);
    EXPECT_EQ(c.mode, line.remoteMode);
    EXPECT_TRUE(line.showSplash);
  }
}

TEST(CommandLineTest, AServerStartShowsNoSplash) {
  struct Case {
    const char* text;
    bool splash;
  };
  // These switches must be whole words after a slash or hyphen, in whatever case, so /Embeddings
  // keeps the splash.
  const Case cases[] = {
      {"", true},
      {"/Embedding", false},
      {"-embedding", false},
      {"/AUTOMATION", false},
      {"/BATCH -Automation", false},
      {"/Embeddings", true},
      {"x/Embedding", true},
      {"Embedding", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.splash, ParseCommandLine(c.text).showSplash);
  }
  EXPECT_EQ(kRemoteModeBatch, ParseCommandLine("/BATCH -Automation").remoteMode);
}

}  // namespace
}  // namespace qv::controller
