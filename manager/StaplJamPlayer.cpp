#include "manager/StaplJamPlayer.h"

#include <string_view>

#include "platform/stapl/Host.h"
#include "platform/stapl/Player.h"
#include "platform/stapl/ProgramCrc.h"
#include "platform/stapl/ProgramNotes.h"

namespace qv::manager {

namespace {

std::string_view Text(std::span<const uint8_t> image) {
  return {reinterpret_cast<const char*>(image.data()), image.size()};
}

// The manager's host functions as the player calls them.
class HostBridge final : public stapl::Host {
 public:
  explicit HostBridge(JamHostFunctions& host) : m_host(host) {}

  bool JtagIo(bool tms, bool tdi, bool readTdo, bool* tdo) override {
    const int result = m_host.JtagIo(tms ? 1 : 0, tdi ? 1 : 0, readTdo);
    if (result < 0) return false;
    if (readTdo) *tdo = result != 0;
    return true;
  }
  bool Delay(uint32_t microseconds) override { return m_host.Delay(microseconds); }
  void Message(std::string_view text) override { m_host.Message(std::string(text).c_str()); }
  void Export(std::string_view key, int32_t value) override { m_host.Export(std::string(key).c_str(), value); }

 private:
  JamHostFunctions& m_host;
};

}  // namespace

JamCrcResult StaplJamPlayer::CheckCrc(std::span<const uint8_t> image) {
  const stapl::CrcCheck check = stapl::CheckCrc(Text(image));
  JamCrcResult result;
  result.expected = check.expected;
  result.actual = check.actual;
  switch (check.outcome) {
    case stapl::CrcOutcome::kMatched:
      result.outcome = JamCrcResult::Outcome::kMatched;
      break;
    case stapl::CrcOutcome::kNotFound:
      result.outcome = JamCrcResult::Outcome::kNotFound;
      break;
    case stapl::CrcOutcome::kMismatch:
      result.outcome = JamCrcResult::Outcome::kMismatch;
      break;
    case stapl::CrcOutcome::kError:
      result.outcome = JamCrcResult::Outcome::kError;
      result.errorCode = static_cast<int32_t>(check.error);
      break;
  }
  return result;
}

std::vector<std::pair<std::string, std::string>> StaplJamPlayer::NoteFields(std::span<const uint8_t> image) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (stapl::NoteField& field : stapl::ReadNotes(Text(image)).fields) {
    fields.emplace_back(std::move(field.key), std::move(field.text));
  }
  return fields;
}

JamRunResult StaplJamPlayer::Execute(std::span<const uint8_t> image, const std::vector<std::string>& initList,
                                     JamHostFunctions& host) {
  HostBridge bridge(host);
  stapl::Player player(bridge);
  // The configuration program runs without an action: its initialisation list switches the configuration on.
  const stapl::RunResult run = player.Execute(Text(image), {}, initList);
  return {static_cast<int32_t>(run.status), run.exitCode, static_cast<int32_t>(run.address)};
}

StaplJamPlayer& StaplJamPlayer::Instance() {
  static StaplJamPlayer player;
  return player;
}

}  // namespace qv::manager
