#include "platform/sys/DemandHook.h"

#include <atomic>

namespace qv::sys {
namespace {

std::atomic<DemandHook> g_hook{nullptr};

char Fold(char c) {
  if (c == '/') return '\\';
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool SetDemandHook(DemandHook hook) {
  DemandHook expected = nullptr;
  return g_hook.compare_exchange_strong(expected, hook) || expected == hook;
}

void RunDemandHook() {
  if (const DemandHook hook = g_hook.load(std::memory_order_acquire)) hook();
}

bool IsServiceKeyPath(std::string_view machinePath) {
  constexpr std::string_view kServices = "system\\currentcontrolset\\services\\";
  if (machinePath.size() <= kServices.size()) return false;
  for (size_t i = 0; i < kServices.size(); ++i) {
    if (Fold(machinePath[i]) != kServices[i]) return false;
  }
  // Something must name a service: "Services\" followed only by separators does not.
  for (size_t i = kServices.size(); i < machinePath.size(); ++i) {
    if (Fold(machinePath[i]) != '\\') return true;
  }
  return false;
}

}  // namespace qv::sys
