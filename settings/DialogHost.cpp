#include "settings/DialogHost.h"

#include <atomic>
#include <cstring>

#include "settings/MessageTable.h"
#include "settings/QtDialogHost.h"

namespace qv::settings {
namespace {

QtDialogHost g_builtInHost;
// The exports run on one caller thread at a time; the atomic only keeps an installation from a test's main
// thread well defined.
std::atomic<DialogHost*> g_host{nullptr};

}  // namespace

DialogHost& CurrentDialogHost() {
  DialogHost* host = g_host.load(std::memory_order_acquire);
  return host ? *host : g_builtInHost;
}

void SetDialogHost(DialogHost* host) { g_host.store(host, std::memory_order_release); }

std::optional<uint32_t> CaptionMessage(DialogId id) {
  switch (id) {
    case DialogId::kAdvancedInput:
      return 9000;
    case DialogId::kAdvancedVideo:
      return 9003;
    case DialogId::kDolbyDigital:
      return 9005;
    case DialogId::kMpegAudio:
      return 9007;
    case DialogId::kSystemTs:
      return 9008;
    case DialogId::kSystemPs:
      return 9009;
    case DialogId::kMain:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> DialogCaption(DialogId id, const SqvUiCustom& request) {
  // The caller's title need not be terminated within its 32 bytes.
  const size_t length = strnlen(request.szTitle, sizeof(request.szTitle));
  if (length > 0) return std::string(request.szTitle, length);
  if (const auto number = CaptionMessage(id)) {
    if (const auto text = FindMessage(*number)) return std::string(*text);
  }
  return std::nullopt;
}

}  // namespace qv::settings
