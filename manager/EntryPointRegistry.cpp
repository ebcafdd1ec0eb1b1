#include "manager/EntryPointRegistry.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <unordered_map>

namespace {

struct Registered {
  const SqvTimeCode* list;
  size_t capacity;
};

class Registry {
 public:
  uint32_t Register(const SqvTimeCode* list, size_t capacity) {
    if (!list || capacity == 0) return 0;
    std::lock_guard lock(m_lock);
    for (auto& [token, entry] : m_lists) {
      if (entry.list == list) {
        entry.capacity = capacity;
        return token;
      }
    }
    uint32_t token;
    do {
      token = static_cast<uint32_t>(m_random());
    } while (token == 0 || m_lists.contains(token));
    m_lists.emplace(token, Registered{list, capacity});
    return token;
  }

  std::span<const SqvTimeCode> Resolve(uint32_t token) {
    if (token == 0) return {};
    std::lock_guard lock(m_lock);
    auto it = m_lists.find(token);
    if (it == m_lists.end()) return {};
    return {it->second.list, it->second.capacity};
  }

  void Unregister(uint32_t token) {
    std::lock_guard lock(m_lock);
    m_lists.erase(token);
  }

 private:
  std::mutex m_lock;
  std::unordered_map<uint32_t, Registered> m_lists;
  std::mt19937 m_random{std::random_device{}()};
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

uint32_t qvRegisterEntryPoints(const SqvTimeCode* list, size_t capacity) {
  return TheRegistry().Register(list, capacity);
}

std::span<const SqvTimeCode> qvResolveEntryPoints(uint32_t token) { return TheRegistry().Resolve(token); }

void qvUnregisterEntryPoints(uint32_t token) { TheRegistry().Unregister(token); }

std::span<const SqvTimeCode> qvEntryPointsOf(const SqvEncParam& param) {
  if (param.wNumData <= 0) return {};
  auto list = qvResolveEntryPoints(param.ptcIns);
  return list.first(std::min(list.size(), static_cast<size_t>(param.wNumData)));
}
