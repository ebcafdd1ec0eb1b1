#include "tests/support/Oracles.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "tests/support/Shell.h"

namespace qv::test {
namespace {

/// Each tool is looked up once per process: several tests of a binary ask for the same ones.
bool Available(std::string_view tool) {
  static std::mutex lock;
  static std::map<std::string, bool, std::less<>> known;
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = known.find(tool); it != known.end()) return it->second;
  const std::string name(tool);
  const std::string probe = name == "crcmod" ? "/usr/bin/python3 -c 'import crcmod' >/dev/null 2>&1"
                                             : "command -v '" + name + "' >/dev/null 2>&1";
  const bool found = RunShell(probe) == 0;
  known.emplace(name, found);
  return found;
}

}  // namespace

bool OraclesRequired() {
  const char* value = std::getenv("QV_REQUIRE_ORACLES");
  return value && std::string_view(value) == "1";
}

std::string MissingOracles(std::initializer_list<std::string_view> tools) {
  std::string missing;
  for (std::string_view tool : tools) {
    if (Available(tool)) continue;
    if (!missing.empty()) missing += ' ';
    missing += tool;
  }
  return missing;
}

bool HaveOracle(std::string_view tool) {
  if (Available(tool)) return true;
  if (OraclesRequired()) {
    ADD_FAILURE() << "missing (QV_REQUIRE_ORACLES=1): " << tool;
  } else {
    std::fprintf(stderr, "[  NOTE    ] %.*s is missing: its check was left out\n", static_cast<int>(tool.size()),
                 tool.data());
  }
  return false;
}

}  // namespace qv::test
