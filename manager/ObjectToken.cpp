#include "manager/ObjectToken.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace qv::manager {
namespace {

constexpr uint32_t kLocalBits = 10;
constexpr uint32_t kLocalMask = (1u << kLocalBits) - 1;

struct Table {
  std::mutex lock;
  std::map<const void*, uint32_t> tokens;
  uint32_t next = 1;
};

Table& TheTable() {
  static Table* table = new Table;  // lives until exit: objects may be released from static destructors
  return *table;
}

uint32_t ProcessBits() { return (static_cast<uint32_t>(::getpid()) & 0x3FFFFF) << kLocalBits; }

}  // namespace

uint32_t AcquireToken(const void* object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.lock);
  if (auto it = t.tokens.find(object); it != t.tokens.end()) return it->second;
  for (uint32_t tries = 0; tries < kLocalMask; ++tries) {
    uint32_t local = t.next;
    t.next = t.next % kLocalMask + 1;
    uint32_t token = ProcessBits() | local;
    bool used = false;
    for (const auto& [obj, tok] : t.tokens) used = used || tok == token;
    if (!used) {
      t.tokens.emplace(object, token);
      return token;
    }
  }
  return 0;
}

uint32_t TokenOf(const void* object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.tokens.find(object);
  return it == t.tokens.end() ? 0 : it->second;
}

const void* ObjectOf(uint32_t token) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.lock);
  for (const auto& [obj, tok] : t.tokens) {
    if (tok == token) return obj;
  }
  return nullptr;
}

void ReleaseToken(const void* object) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.lock);
  t.tokens.erase(object);
}

bool TokenOwnerAlive(uint32_t token) {
  if (token == 0) return false;
  pid_t pid = static_cast<pid_t>(token >> kLocalBits);
  if ((token & ~kLocalMask) == ProcessBits()) return true;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace qv::manager
