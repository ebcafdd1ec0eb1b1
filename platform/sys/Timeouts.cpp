#include "platform/sys/Timeouts.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qv::sys {
namespace {

struct Field {
  const char* name;
  uint32_t Timeouts::*member;
};

// Every field by the name the header gives it.
constexpr Field kFields[] = {
    {"threadInitStepMs", &Timeouts::threadInitStepMs},
    {"threadInitSteps", &Timeouts::threadInitSteps},
    {"threadEndMs", &Timeouts::threadEndMs},
    {"workerEventMs", &Timeouts::workerEventMs},
    {"fileOutputEventMs", &Timeouts::fileOutputEventMs},
    {"fifoMutexMs", &Timeouts::fifoMutexMs},
    {"outputFifoMutexMs", &Timeouts::outputFifoMutexMs},
    {"logFileMutexMs", &Timeouts::logFileMutexMs},
    {"rawFreeBlockMs", &Timeouts::rawFreeBlockMs},
    {"standbyPollMs", &Timeouts::standbyPollMs},
    {"standbyPolls", &Timeouts::standbyPolls},
    {"offlineStartSettleMs", &Timeouts::offlineStartSettleMs},
    {"lpcmOnlySendPauseMs", &Timeouts::lpcmOnlySendPauseMs},
    {"sendPacingMs", &Timeouts::sendPacingMs},
    {"statusPollMs", &Timeouts::statusPollMs},
    {"dspWakeupSettleMs", &Timeouts::dspWakeupSettleMs},
    {"dspResetSettleMs", &Timeouts::dspResetSettleMs},
    {"audioDummySettleMs", &Timeouts::audioDummySettleMs},
    {"ddeConnectMs", &Timeouts::ddeConnectMs},
    {"automationStartMs", &Timeouts::automationStartMs},
    {"automationCallMs", &Timeouts::automationCallMs},
    {"programReadyMs", &Timeouts::programReadyMs},
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

Timeouts FromEnvironment() {
  Timeouts timeouts;
  const char* text = std::getenv("QV_TIMEOUTS");
  if (!text) return timeouts;
  std::string error;
  if (!ParseTimeouts(text, &timeouts, &error)) {
    std::fprintf(stderr, "QV_TIMEOUTS: %s\n", error.c_str());
    std::fflush(stderr);
    std::_Exit(kExitBadTimeouts);
  }
  return timeouts;
}

}  // namespace

bool ParseTimeouts(std::string_view text, Timeouts* timeouts, std::string* error) {
  Timeouts parsed = *timeouts;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    const size_t equals = item.find('=');
    const std::string_view name = Trim(item.substr(0, equals));
    const Field* field = nullptr;
    for (const Field& f : kFields) {
      if (name == f.name) field = &f;
    }
    if (!field) {
      *error = "unknown time-out \"" + std::string(name) + "\"";
      return false;
    }
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : Trim(item.substr(equals + 1));
    uint32_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
      *error = "bad value \"" + std::string(value) + "\" for " + field->name;
      return false;
    }
    parsed.*(field->member) = number;
  }
  *timeouts = parsed;
  return true;
}

Timeouts& CurrentTimeouts() {
  static Timeouts timeouts = FromEnvironment();
  return timeouts;
}

void ApplyTimeoutsFromEnvironment() { (void)CurrentTimeouts(); }

ScopedTimeouts::ScopedTimeouts(const Timeouts& replacement) : m_saved(CurrentTimeouts()) {
  CurrentTimeouts() = replacement;
}

ScopedTimeouts::~ScopedTimeouts() { CurrentTimeouts() = m_saved; }

}  // namespace qv::sys
