#pragma once
// What the plug-ins' unit tests share: a root of their own, the plug-ins' registry switches, the log read back
// from its file, scripted boxes, and a table of the libraries' calls in which a test replaces what it must
// (a board scan of its own making, an end that fails, a message that does not load).

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/MessageBox.h"
#include "plugins/CqvLog.h"
#include "plugins/LibraryCalls.h"
#include "tests/support/TestRoot.h"

namespace qv::plugins::test {

/// What the fake calls do and what they saw. One at a time: the calls are plain functions.
struct FakeLibrary {
  // The board scan.
  int32_t initResult = 0;
  int32_t scanResult = 0;
  int16_t boards = 1;
  uint32_t funcId = 1;
  uint32_t boardId = 4321;
  uint32_t type = 1;
  // The encode.
  int32_t openResult = 0;
  int32_t createResult = 0;
  int32_t endResult = 0;
  int32_t endErrorCode = 0;
  uint16_t request = 2;
  // The settings library.
  uint16_t uiInitResult = 0;
  uint32_t missingMessage = 0;  // a message number (from base 7000) that does not load; 0: all load
  int32_t paramIniResult = 0;   // qvGetParamFromIni
  // Seen.
  int inits = 0, exits = 0, opens = 0, closes = 0, creates = 0, ends = 0, packets = 0, uiInits = 0, uiExits = 0;
  SqvUiInit uiInit{};
  std::vector<SqvPacket> sent;

  /// The table: the fakes above for the manager, qvUiInitialize/qvUiExit/qvGetParamFromIni, and qvUiGetMes over
  /// the real table but for missingMessage; the rest the libraries' own.
  [[nodiscard]] LibraryCalls Calls() const;

  FakeLibrary();
  ~FakeLibrary();
  FakeLibrary(const FakeLibrary&) = delete;
  FakeLibrary& operator=(const FakeLibrary&) = delete;
};

/// Boxes for tests: records each box; a question takes the next queued answer, or No (Cancel with three buttons)
/// when none is queued.
class ScriptedBoxes final : public host::MessageBoxes {
 public:
  struct Shown {
    host::MessageBoxRequest request;
    int answer;
  };
  void Answer(int id) { m_answers.push_back(id); }
  [[nodiscard]] int Show(const host::MessageBoxRequest& request) override;
  [[nodiscard]] const std::vector<Shown>& Boxes() const { return m_shown; }
  void Clear() { m_shown.clear(); }

 private:
  std::deque<int> m_answers;
  std::vector<Shown> m_shown;
};

/// A root of its own, registry switches, the scripted boxes.
class PluginTest : public qv::test::RootedTest {
 protected:
  /// Writes a string value under the plug-ins' key.
  void SetString(const char* name, const std::string& value);
  void SetDword(const char* name, uint32_t value);
  /// "Print Mode" "print all" into a log file under the root; Log() then reads it back.
  void LogEverything();
  [[nodiscard]] std::string LogPath() const { return m_root.root() + "/plugin.log"; }
  [[nodiscard]] std::string Log() const;

  ScriptedBoxes m_boxes;
};

/// The text numbers of the boxes, from base 7000 (0 for a box without a number).
std::vector<uint32_t> Messages(const ScriptedBoxes& boxes);

}  // namespace qv::plugins::test
