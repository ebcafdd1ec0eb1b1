#include "platform/sys/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qv::sys {
namespace {

TEST(DebugOutputTest, SinkReceivesWholeTextsFromEveryThread) {
  std::vector<std::string> got;
  SetDebugOutputSink([&](std::string_view text) { got.emplace_back(text); });
  OutputDebugStringA("first line\n");
  OutputDebugStringA(nullptr);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < 100; ++i) OutputDebugStringA(("thread " + std::to_string(t) + "\n").c_str());
      });
    }
  }
  SetDebugOutputSink(nullptr);
  OutputDebugStringA("to stderr, not to the sink\n");
  ASSERT_EQ(401u, got.size());
  EXPECT_EQ("first line\n", got[0]);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(0u, got[i].rfind("thread ", 0)) << got[i];
}

TEST(DebugOutputTest, SinkThatLogsAgainDoesNotDeadlock) {
  int calls = 0;
  SetDebugOutputSink([&](std::string_view) {
    ++calls;
    OutputDebugStringA("(nested, goes to stderr)\n");
  });
  OutputDebugStringA("outer\n");
  SetDebugOutputSink(nullptr);
  EXPECT_EQ(1, calls);
}

}  // namespace
}  // namespace qv::sys
