// qvdde: a DDE client for scripts and tests. In one conversation with SERVICE and TOPIC it runs the steps in
// order and prints each reply and each advise as it arrives, one line each:
//   qvdde [-t MS] SERVICE TOPIC STEP...
//   execute TEXT        -> "execute TEXT: ack"
//   request ITEM        -> "request ITEM: VALUE"
//   advise ITEM         -> "advise ITEM: started"; then every advise on it: "data ITEM: VALUE"
//   unadvise ITEM       -> "unadvise ITEM: stopped"
//   wait ITEM VALUE MS  -> "wait ITEM: VALUE" once an advise of that value has arrived (one received since the
//                          previous wait counts), or a failure after MS milliseconds
// -t MS is each transaction's time-out (9999 by default). A failure prints "qvdde: <step>: failed: <error>" on
// standard error and exits 1; a refused connect exits 2; bad arguments exit 3.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/ipc/Dde.h"
#include "platform/ipc/PollLoop.h"

using namespace qv::ipc;

namespace {

uint32_t g_inst = 0;
std::deque<std::pair<std::string, std::string>> g_advised;  // (item, value) not yet matched by a wait
bool g_disconnected = false;

std::string Name(HSZ hsz) {
  char text[256] = "";
  DdeQueryStringA(g_inst, hsz, text, sizeof text, CP_WINANSI);
  return text;
}

std::string Text(HDDEDATA data) {
  uint32_t size = 0;
  const uint8_t* bytes = DdeAccessData(data, &size);
  std::string text(reinterpret_cast<const char*>(bytes), size);
  DdeUnaccessData(data);
  return text.substr(0, text.find('\0'));
}

HDDEDATA Callback(uint32_t type, uint32_t, HCONV, HSZ, HSZ hsz2, HDDEDATA data, uintptr_t, uintptr_t) {
  if (type == XTYP_ADVDATA) {
    const std::string item = Name(hsz2), value = Text(data);
    std::printf("data %s: %s\n", item.c_str(), value.c_str());
    std::fflush(stdout);
    g_advised.emplace_back(item, value);
    return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FACK));
  }
  if (type == XTYP_DISCONNECT) {
    std::printf("disconnected\n");
    std::fflush(stdout);
    g_disconnected = true;
  }
  return nullptr;
}

std::string ErrorText(uint32_t error) {
  const char* name = DdeErrorName(error);
  char text[64];
  std::snprintf(text, sizeof text, "%s (0x%x)", name ? name : "unknown error", error);
  return text;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qvdde [-t MS] SERVICE TOPIC STEP...\n"
               "steps: execute TEXT | request ITEM | advise ITEM | unadvise ITEM | wait ITEM VALUE MS\n");
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  uint32_t timeout = 9999;
  if (args.size() >= 2 && args[0] == "-t") {
    timeout = static_cast<uint32_t>(std::strtoul(args[1].c_str(), nullptr, 10));
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2) return Usage();

  PollLoop loop;
  ScopedThreadHook hook(loop);
  if (DdeInitialize(&g_inst, Callback, APPCMD_CLIENTONLY | CBF_SKIP_REGISTRATIONS, 0) != DMLERR_NO_ERROR) {
    std::fprintf(stderr, "qvdde: cannot start DDE\n");
    return 1;
  }
  HSZ service = DdeCreateStringHandleA(g_inst, args[0].c_str(), CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(g_inst, args[1].c_str(), CP_WINANSI);
  HCONV conv = DdeConnect(g_inst, service, topic, nullptr);
  if (!conv) {
    std::fprintf(stderr, "qvdde: connect %s %s: failed: %s\n", args[0].c_str(), args[1].c_str(),
                 ErrorText(DdeGetLastError(g_inst)).c_str());
    DdeUninitialize(g_inst);
    return 2;
  }

  int result = 0;
  for (size_t i = 2; i < args.size() && result == 0;) {
    const std::string verb = args[i];
    const size_t operands = verb == "wait" ? 3 : 1;
    const bool known = verb == "execute" || verb == "request" || verb == "advise" || verb == "unadvise" || verb == "wait";
    if (!known || i + operands >= args.size()) {
      result = Usage();
      break;
    }
    const std::string operand = args[i + 1];
    std::string step = verb + " " + operand;
    bool ok = false;
    if (verb == "execute") {
      ok = DdeClientTransaction(reinterpret_cast<const uint8_t*>(operand.c_str()),
                                static_cast<uint32_t>(operand.size() + 1), conv, nullptr, 0, XTYP_EXECUTE, timeout,
                                nullptr) != nullptr;
      if (ok) std::printf("%s: ack\n", step.c_str());
    } else if (verb == "wait") {
      const std::string value = args[i + 2];
      step += " " + value;
      const auto limit = std::chrono::milliseconds(std::strtoul(args[i + 3].c_str(), nullptr, 10));
      auto arrived = [&] {
        while (!g_advised.empty()) {
          const auto front = g_advised.front();
          g_advised.pop_front();
          if (SameText(front.first, operand) && front.second == value) return true;
        }
        return false;
      };
      ok = loop.RunUntil([&] { return arrived() || g_disconnected; }, limit) && !g_disconnected;
      if (ok) {
        std::printf("wait %s: %s\n", operand.c_str(), value.c_str());
      } else {
        std::fprintf(stderr, "qvdde: %s: failed: %s\n", step.c_str(),
                     g_disconnected ? "the server has gone" : "no such advise within the time");
        result = 1;
      }
    } else {
      HSZ item = DdeCreateStringHandleA(g_inst, operand.c_str(), CP_WINANSI);
      const uint32_t type = verb == "request" ? XTYP_REQUEST : (verb == "advise" ? XTYP_ADVSTART : XTYP_ADVSTOP);
      HDDEDATA reply = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, type, timeout, nullptr);
      ok = reply != nullptr;
      if (ok && type == XTYP_REQUEST) {
        std::printf("%s: %s\n", step.c_str(), Text(reply).c_str());
        DdeFreeDataHandle(reply);
      } else if (ok) {
        std::printf("%s: %s\n", step.c_str(), type == XTYP_ADVSTART ? "started" : "stopped");
      }
      DdeFreeStringHandle(g_inst, item);
    }
    std::fflush(stdout);
    if (!ok && result == 0) {
      std::fprintf(stderr, "qvdde: %s: failed: %s\n", step.c_str(), ErrorText(DdeGetLastError(g_inst)).c_str());
      result = 1;
    }
    i += operands + 1;
  }
  DdeDisconnect(conv);
  DdeUninitialize(g_inst);
  return result;
}
