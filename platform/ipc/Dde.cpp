/*
 * Offers DDEML-style calls between processes over local sockets, for both the server and the
 * client role. An instance holds the strings, listeners and conversations of one thread, while
 * data objects sit in a global table. The thread's hook reports socket events to AcceptAll and
 * Serve; Serve runs Pump, which decodes frames and hands them to ServerHandle or ClientHandle, and
 * these call the application's callback. A client transaction goes round the hook: WaitFor polls
 * its one socket and runs the same Pump until the reply is claimed. Callbacks may re-enter these
 * functions, so conversation state is checked again after them.
 */
#include "platform/ipc/Dde.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/DdeProtocol.h"
#include "platform/ipc/FdHook.h"
#include "platform/ipc/Transport.h"
#include "platform/sys/Timeouts.h"

namespace qv::ipc {
namespace {

using dde::Message;
using Clock = std::chrono::steady_clock;

constexpr char kFolder[] = "dde";

// Folds only the ASCII letters A to Z, whatever the locale; bytes outside that range stay as they
// are, so accented letters in two names must match exactly.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// The object behind an HDDEDATA. The handle is the object's address, and it counts as valid only
// while that address is in g_data.
struct DataObject {
  // Lets DdeUninitialize find and delete what this instance still holds.
  uint32_t instance = 0;
  uint32_t format = 0;
  // When set, TakeData leaves the object alive after copying it, so a callback can return the same
  // handle again; it then lives until DdeFreeDataHandle or DdeUninitialize.
  bool appOwned = false;
  std::vector<uint8_t> bytes;
};

// Item and format together identify a link: one item wanted in two formats makes two links, and a
// post asks the callback for each.
struct Link {
  std::string item;  // as the client named it
  uint32_t format = 0;
};

// One end of a connection. It is held by shared_ptr because a callback may end the conversation
// and drop it from the instance's map while functions further up the stack still use it.
struct Conversation {
  uint32_t id = 0;
  // Decides which handler Pump uses, and whether End keeps the entry as a dead handle or erases
  // it.
  bool client = false;
  std::unique_ptr<Connection> conn;  // null once the conversation has ended
  std::string service, topic;
  bool confirmed = false;            // the connect was accepted
  std::vector<Link> links;           // a server's hot links
  unsigned watched = 0;              // the events asked of the hook
};
using ConversationPtr = std::shared_ptr<Conversation>;

// An interned name in the spelling of its first user, with a count of the holds on it; it goes
// when the count reaches zero.
struct StringEntry {
  std::string text;
  int refs = 0;
};

// All state of one DdeInitialize. Functions further up the stack hold plain references to it
// during callbacks and waits, so it must not be destroyed while callbackDepth is above zero or
// waiting is set.
struct Instance {
  uint32_t id = 0;
  std::thread::id thread;
  PFNCALLBACK callback = nullptr;
  uint32_t flags = 0;
  uint32_t lastError = DMLERR_NO_ERROR;
  // Borrowed, not owned: it has to outlive the instance, since DdeUninitialize still calls Unwatch
  // through it.
  FdHook* hook = nullptr;
  std::map<uint32_t, StringEntry> strings;
  std::map<std::string, uint32_t> stringIds;  // by the text in lower case
  uint32_t nextString = 1;
  std::map<std::string, std::unique_ptr<Listener>> services;  // by the name in lower case
  std::map<uint32_t, ConversationPtr> conversations;
  uint32_t nextConversation = 1;
  uint32_t nextTransaction = 1;
  bool waiting = false;       // a client transaction waits
  int callbackDepth = 0;
};

std::mutex g_mutex;  // guards the two tables; an instance itself is touched by its own thread only
std::map<uint32_t, std::unique_ptr<Instance>> g_instances;
// Membership here is what makes a data handle valid; the pointer is looked up before it is
// dereferenced.
std::set<DataObject*> g_data;
uint32_t g_nextInstance = 1;

/// The instance `id` when the calling thread owns it.
Instance* Owned(uint32_t id) {
  // The lock covers the lookup alone. The pointer stays good after it because the owning thread is
  // the one that can remove the instance, and that is the caller.
  std::lock_guard lock(g_mutex);
  auto it = g_instances.find(id);
  if (it == g_instances.end() || it->second->thread != std::this_thread::get_id()) return nullptr;
  return it->second.get();
}

// Packs the instance id into the high half and a per-instance number into the low half, so a
// handle alone leads back to its instance: instance 2 and number 5 give 0x0000000200000005. This
// needs 64-bit pointers. Both counters start at 1, so a null handle splits into instance 0, which
// Owned does not find.
uint64_t Token(uint32_t instance, uint32_t local) { return (static_cast<uint64_t>(instance) << 32) | local; }
uint32_t InstanceOf(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) >> 32); }
uint32_t LocalOf(const void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

HCONV ConvHandle(const Instance& inst, const Conversation& conv) {
  return reinterpret_cast<HCONV>(static_cast<uintptr_t>(Token(inst.id, conv.id)));
}

// --- string handles ---

HSZ Intern(Instance& inst, const std::string& text) {
  // Names that differ only in case share one entry and so one handle: "Prices" and then "PRICES"
  // give the same HSZ with two references, and its text stays "Prices". Numbers come from a rising
  // counter, so a freed handle does not come to mean a newer string.
  auto [it, added] = inst.stringIds.try_emplace(Lower(text), 0);
  if (added) {
    it->second = inst.nextString++;
    inst.strings[it->second].text = text;
  }
  ++inst.strings[it->second].refs;
  return reinterpret_cast<HSZ>(static_cast<uintptr_t>(Token(inst.id, it->second)));
}

StringEntry* FindString(Instance& inst, HSZ hsz) {
  if (!hsz || InstanceOf(hsz) != inst.id) return nullptr;
  auto it = inst.strings.find(LocalOf(hsz));
  return it == inst.strings.end() ? nullptr : &it->second;
}

bool Release(Instance& inst, HSZ hsz) {
  StringEntry* entry = FindString(inst, hsz);
  if (!entry) return false;
  // The index entry is erased first because its key is computed from entry->text, and erasing from
  // strings destroys that entry.
  if (--entry->refs == 0) {
    inst.stringIds.erase(Lower(entry->text));
    inst.strings.erase(LocalOf(hsz));
  }
  return true;
}

/// A string handle for the length of one callback.
class ScopedName {
 public:
  // Takes one reference for the callback's arguments and the destructor gives it back. A callback
  // that wants to keep the handle longer must add its own with DdeKeepStringHandle.
  ScopedName(Instance& inst, const std::string& text) : m_inst(inst), m_hsz(Intern(inst, text)) {}
  ~ScopedName() { Release(m_inst, m_hsz); }
  ScopedName(const ScopedName&) = delete;
  ScopedName& operator=(const ScopedName&) = delete;
  HSZ get() const { return m_hsz; }

 private:
  Instance& m_inst;
  HSZ m_hsz;
};

// --- data handles ---

HDDEDATA NewData(uint32_t instance, uint32_t format, std::vector<uint8_t> bytes, bool appOwned = false) {
  // Ownership passes to the table and the handle's holder: the object lives until FreeData or
  // DdeUninitialize deletes it.
  auto* data = new DataObject{instance, format, appOwned, std::move(bytes)};
  std::lock_guard lock(g_mutex);
  g_data.insert(data);
  return reinterpret_cast<HDDEDATA>(data);
}

/// The data object behind `h`, when it is one (a callback may return any value).
DataObject* FindData(HDDEDATA h) {
  auto* data = reinterpret_cast<DataObject*>(h);
  std::lock_guard lock(g_mutex);
  // Compares the address only, so values such as 1, or the flags an execute returns, can be tested
  // without being read as an object.
  return g_data.count(data) ? data : nullptr;
}

void FreeData(DataObject* data) {
  {
    std::lock_guard lock(g_mutex);
    // Removal from the table decides who deletes: a second call for the same pointer erases
    // nothing and returns, so the object is deleted once.
    if (!g_data.erase(data)) return;
  }
  delete data;
}

/// Takes what a callback returned as data: its bytes and format, freed unless the application owns it.
bool TakeData(HDDEDATA h, Message& out) {
  DataObject* data = FindData(h);
  if (!data) return false;
  out.hasData = true;
  // The object's own format wins over the one asked for, so a callback may answer in another
  // format and the peer learns which.
  out.format = data->format;
  out.data = data->bytes;
  if (!data->appOwned) FreeData(data);
  return true;
}

// --- callbacks and the hook ---

HDDEDATA Call(Instance& inst, uint32_t type, uint32_t fmt, HCONV hconv, HSZ hsz1, HSZ hsz2, HDDEDATA hdata,
              uintptr_t d1 = 0, uintptr_t d2 = 0) {
  // The depth makes DdeUninitialize refuse while the application's callback runs; without it the
  // instance could vanish before the decrement below.
  ++inst.callbackDepth;
  HDDEDATA result = inst.callback(type, fmt, hconv, hsz1, hsz2, hdata, d1, d2);
  --inst.callbackDepth;
  return result;
}

// Declared ahead because UpdateWatch hands it to the hook and it calls UpdateWatch in turn.
void Serve(uint32_t instanceId, const std::weak_ptr<Conversation>& weak, unsigned events);

void UpdateWatch(Instance& inst, const ConversationPtr& conv) {
  if (!conv->conn) return;
  // Writability is asked for only while output is queued. A socket with room is writable nearly
  // all the time, so a constant request would keep waking the loop with nothing to send.
  const unsigned want = kFdReadable | (conv->conn->HasQueued() ? unsigned{kFdWritable} : 0u);
  if (want == conv->watched) return;
  conv->watched = want;
  const uint32_t id = inst.id;
  // The hook's closure keeps an id and a weak pointer, not the objects, so it does not prolong the
  // conversation's life, and Serve can tell when either is gone.
  std::weak_ptr<Conversation> weak = conv;
  inst.hook->Watch(conv->conn->fd(), want, [id, weak](unsigned events) { Serve(id, weak, events); });
}

/// Ends a conversation: its socket and links go; a client's conversation stays as a dead handle until
/// DdeDisconnect. With `notify` the callback hears XTYP_DISCONNECT.
void End(Instance& inst, const ConversationPtr& conv, bool notify) {
  // The null connection marks an ended conversation. It is cleared before the callback below runs,
  // so a nested End returns here and XTYP_DISCONNECT is not sent twice.
  if (!conv->conn) return;
  // Unwatch needs the descriptor, so it comes before the connection is destroyed.
  inst.hook->Unwatch(conv->conn->fd());
  conv->conn.reset();
  conv->links.clear();
  // This may drop the map's reference while conv is used below, so callers must pass a shared
  // pointer of their own and not a reference to the map's element.
  if (!conv->client) inst.conversations.erase(conv->id);
  // A conversation that was never confirmed ends silently, since the application has not been told
  // that it exists.
  if (notify && conv->confirmed) {
    Call(inst, XTYP_DISCONNECT, 0, ConvHandle(inst, *conv), nullptr, nullptr, nullptr);
  }
}

/// Queues a message; a conversation whose peer is gone or does not keep up ends here (its callback is told).
bool SendMessage(Instance& inst, const ConversationPtr& conv, const Message& message) {
  if (!conv->conn) return false;
  if (!conv->conn->Send(message.kind, dde::EncodePayload(message))) {
    End(inst, conv, true);
    return false;
  }
  // Send may have left bytes queued, and the hook must then watch for room to write them.
  UpdateWatch(inst, conv);
  return true;
}

Message Reply(uint32_t txn, uint32_t status) {
  Message reply;
  reply.kind = dde::kReply;
  reply.txn = txn;
  reply.status = status;
  return reply;
}

std::vector<Link>::iterator FindLink(Conversation& conv, const std::string& item, uint32_t format) {
  // The returned iterator is good only until links changes, and a callback can change it; search
  // again after calling one.
  return std::find_if(conv.links.begin(), conv.links.end(),
                      [&](const Link& l) { return l.format == format && SameName(l.item, item); });
}

/// A server's handling of one message. False when the message has no place here (bad input).
bool ServerHandle(Instance& inst, const ConversationPtr& conv, const Message& m) {
  // Built up front from the ids alone, so it needs no lookup once a callback has run.
  const HCONV hconv = ConvHandle(inst, *conv);
  if (!conv->confirmed) {
    // The first message must be a connect; anything else makes Pump end the conversation.
    if (m.kind != dde::kConnect) return false;
    bool accepted = false;
    // Only a registered service is offered to the callback, as the name service would route it.
    if (inst.services.count(Lower(m.service))) {
      ScopedName topic(inst, m.topic), service(inst, m.service);
      accepted = Call(inst, XTYP_CONNECT, 0, nullptr, topic.get(), service.get(), nullptr) != nullptr;
    }
    Message reply;
    reply.kind = dde::kConnectReply;
    reply.status = accepted ? 1 : 0;
    // confirmed is still false here, so neither a failed send nor a refusal brings the callback an
    // XTYP_DISCONNECT for a conversation it never had.
    if (!SendMessage(inst, conv, reply) || !accepted) {
      End(inst, conv, false);
      return true;
    }
    conv->confirmed = true;
    conv->service = m.service;
    conv->topic = m.topic;
    ScopedName topic(inst, m.topic), service(inst, m.service);
    Call(inst, XTYP_CONNECT_CONFIRM, 0, hconv, topic.get(), service.get(), nullptr);
    return true;
  }
  ScopedName topic(inst, conv->topic);
  switch (m.kind) {
    case dde::kExecute: {
      HDDEDATA hdata = NewData(inst.id, 0, m.data);
      // The callback answers with flags in the place of a handle. DDE_FACK (0x8000) fits in 16
      // bits and is passed on; a larger value, such as a real pointer, is sent as 0, which is
      // DDE_FNOTPROCESSED.
      const auto result = reinterpret_cast<uintptr_t>(Call(inst, XTYP_EXECUTE, 0, hconv, topic.get(), nullptr, hdata));
      // The callback may have freed the handle already, hence the lookup before freeing.
      if (DataObject* data = FindData(hdata)) FreeData(data);
      SendMessage(inst, conv, Reply(m.txn, result <= 0xFFFF ? static_cast<uint32_t>(result) : 0));
      return true;
    }
    case dde::kRequest: {
      ScopedName item(inst, m.item);
      Message reply = Reply(m.txn, 0);
      if (TakeData(Call(inst, XTYP_REQUEST, m.format, hconv, topic.get(), item.get(), nullptr), reply)) {
        reply.status = 1;
      }
      // A reply goes out even when there is no data, so the client fails at once instead of
      // waiting for its time-out.
      SendMessage(inst, conv, reply);
      return true;
    }
    case dde::kAdviseStart: {
      ScopedName item(inst, m.item);
      const bool accepted = Call(inst, XTYP_ADVSTART, m.format, hconv, topic.get(), item.get(), nullptr) != nullptr;
      // The link is made only now, after the callback: a post from inside it reaches no one.
      if (accepted && conv->conn && FindLink(*conv, m.item, m.format) == conv->links.end()) {
        conv->links.push_back({m.item, m.format});
      }
      SendMessage(inst, conv, Reply(m.txn, accepted ? 1 : 0));
      return true;
    }
    case dde::kAdviseStop: {
      bool stopped = false;
      if (FindLink(*conv, m.item, m.format) != conv->links.end()) {
        ScopedName item(inst, m.item);
        stopped = Call(inst, XTYP_ADVSTOP, m.format, hconv, topic.get(), item.get(), nullptr) != nullptr;
        if (stopped) {
          // Searched again because the callback may have ended the conversation, which clears
          // links and invalidates earlier iterators. If the callback returned null, the link stays
          // and the client gets status 0.
          auto it = FindLink(*conv, m.item, m.format);
          if (it != conv->links.end()) conv->links.erase(it);
        }
      }
      SendMessage(inst, conv, Reply(m.txn, stopped ? 1 : 0));
      return true;
    }
    default:
      // An unknown kind, or a second connect on a confirmed conversation, counts as bad input and
      // ends it.
      return false;
  }
}

/// A client's handling of advise data, and of replies that come too late. False for bad input.
bool ClientHandle(Instance& inst, const ConversationPtr& conv, const Message& m) {
  if (m.kind == dde::kReply) return true;  // a transaction that timed out: nobody waits for it any more
  if (m.kind != dde::kAdviseData || !m.hasData) return false;
  ScopedName topic(inst, conv->topic), item(inst, m.item);
  HDDEDATA hdata = NewData(inst.id, m.format, m.data);
  Call(inst, XTYP_ADVDATA, m.format, ConvHandle(inst, *conv), topic.get(), item.get(), hdata);
  // Freed here unless the callback did so itself, so an application that wants the data later must
  // copy it inside the callback.
  if (DataObject* data = FindData(hdata)) FreeData(data);
  return true;
}

/// Reads what the socket holds and handles each whole message; `take` may claim a message first (a waiting
/// transaction's reply). False when the conversation ended here.
template <typename Take>
bool Pump(Instance& inst, const ConversationPtr& conv, bool readable, Take take) {
  auto result = Connection::ReadResult::kOk;
  if (readable) result = conv->conn->ReadAvailable();
  Frame frame;
  // Only bad input stops the loop from the start. If the peer closed after sending, the whole
  // messages already received are still handled and the conversation ends afterwards.
  bool bad = result == Connection::ReadResult::kBadInput;
  // The connection is tested on each round because the handler's callback may have called
  // DdeDisconnect.
  while (!bad && conv->conn && conv->conn->NextFrame(frame)) {
    Message m;
    if (!dde::Decode(frame, m)) {
      bad = true;
      break;
    }
    if (take(m)) continue;
    if (!(conv->client ? ClientHandle(inst, conv, m) : ServerHandle(inst, conv, m))) bad = true;
  }
  // Ended during the handling above, so there is nothing left to close or to report.
  if (!conv->conn) return false;
  if (bad || conv->conn->Bad() || result != Connection::ReadResult::kOk) {
    End(inst, conv, true);
    return false;
  }
  return true;
}

void Serve(uint32_t instanceId, const std::weak_ptr<Conversation>& weak, unsigned events) {
  Instance* inst = Owned(instanceId);
  ConversationPtr conv = weak.lock();
  // The event may be for an instance or conversation that has ended since the watch was set; it is
  // then ignored.
  if (!inst || !conv || !conv->conn) return;
  if ((events & kFdWritable) && !conv->conn->Flush()) {
    End(*inst, conv, true);
    return;
  }
  if (events & kFdReadable) {
    // Nobody waits for a reply on this path, so the filter claims nothing and all messages go to
    // the normal handlers.
    if (!Pump(*inst, conv, true, [](const Message&) { return false; })) return;
  }
  // Drops the write watch once the queue is flushed, or adds it if the handlers queued replies.
  UpdateWatch(*inst, conv);
}

void AcceptAll(uint32_t instanceId, Listener* listener) {
  Instance* inst = Owned(instanceId);
  if (!inst) return;
  // Accepts until no connection is pending, since one event may stand for several. Each new
  // conversation stays unconfirmed until its connect message arrives.
  while (sys::UniqueFd fd = listener->Accept()) {
    auto conv = std::make_shared<Conversation>();
    conv->id = inst->nextConversation++;
    conv->conn = std::make_unique<Connection>(std::move(fd), dde::kMaxKind);
    inst->conversations[conv->id] = conv;
    UpdateWatch(*inst, conv);
  }
}

/// Waits for one message that `take` claims, serving only this conversation; advise data reaches the callback
/// meanwhile. kDone, kTimeout, or kEnded when the conversation ended.
enum class WaitResult { kDone, kTimeout, kEnded };
template <typename Take>
WaitResult WaitFor(Instance& inst, const ConversationPtr& conv, uint32_t timeoutMs, Take take) {
  // The deadline is fixed once on the steady clock, so a stream of advise data cannot stretch the
  // wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  bool done = false;
  auto claim = [&](const Message& m) {
    // Claims one message at most; frames behind it in the same read go to ClientHandle as usual.
    if (done || !take(m)) return false;
    done = true;
    return true;
  };
  bool readable = false;
  for (;;) {
    // The first round has readable false and handles frames left in the buffer by an earlier read,
    // for which poll would not wake. If the reply was claimed before the conversation ended, the
    // result is still kDone, so callers must test conn themselves.
    if (!Pump(inst, conv, readable, claim)) return done ? WaitResult::kDone : WaitResult::kEnded;
    if (done) return WaitResult::kDone;
    // Whole milliseconds, rounded down: with 0.6 ms left this gives 0 and the wait ends. A
    // time-out of 0 therefore handles only what is already buffered.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return WaitResult::kTimeout;
    // Output is watched too, because the request itself may still be partly queued and no reply
    // can come before it is sent.
    pollfd pfd{conv->conn->fd(), static_cast<short>(POLLIN | (conv->conn->HasQueued() ? POLLOUT : 0)), 0};
    // poll takes an int, while timeoutMs can reach 4294967294. Capped at 1073741824 ms per call,
    // such a wait simply takes several rounds.
    const int n = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    // Hang-up and error count as readable so that the next read finds the end of the connection.
    // On a time-out or an interrupted poll it stays false, and the loop checks the deadline again.
    readable = n > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
    if (n > 0 && (pfd.revents & POLLOUT) && !conv->conn->Flush()) {
      End(inst, conv, true);
      return WaitResult::kEnded;
    }
  }
}

/// Marks a client transaction under way for its scope.
class Waiting {
 public:
  // Being tied to a scope, the flag is cleared however the wait ends. While it is set, new
  // connects and transactions fail with DMLERR_REENTRANCY and DdeUninitialize refuses.
  explicit Waiting(Instance& inst) : m_inst(inst) { m_inst.waiting = true; }
  ~Waiting() { m_inst.waiting = false; }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  Instance& m_inst;
};

// Records the error and gives null so that a caller can fail in one statement; functions with
// another return type add their value after a comma, as DdeDisconnect does with 0. Success does
// not reset the error, so it means something only after a failure.
HDDEDATA Fail(Instance& inst, uint32_t error) {
  inst.lastError = error;
  return nullptr;
}

ConversationPtr FindConversation(Instance& inst, HCONV hconv) {
  // Uses the low half of the handle only; the callers have already found the instance from the
  // high half.
  auto it = inst.conversations.find(LocalOf(hconv));
  return it == inst.conversations.end() ? nullptr : it->second;
}

}  // namespace

const char* DdeErrorName(uint32_t error) {
  switch (error) {
    case DMLERR_NO_ERROR: return "DMLERR_NO_ERROR";
    case DMLERR_ADVACKTIMEOUT: return "DMLERR_ADVACKTIMEOUT";
    case DMLERR_BUSY: return "DMLERR_BUSY";
    case DMLERR_DATAACKTIMEOUT: return "DMLERR_DATAACKTIMEOUT";
    case DMLERR_DLL_NOT_INITIALIZED: return "DMLERR_DLL_NOT_INITIALIZED";
    case DMLERR_DLL_USAGE: return "DMLERR_DLL_USAGE";
    case DMLERR_EXECACKTIMEOUT: return "DMLERR_EXECACKTIMEOUT";
    case DMLERR_INVALIDPARAMETER: return "DMLERR_INVALIDPARAMETER";
    case DMLERR_MEMORY_ERROR: return "DMLERR_MEMORY_ERROR";
    case DMLERR_NOTPROCESSED: return "DMLERR_NOTPROCESSED";
    case DMLERR_NO_CONV_ESTABLISHED: return "DMLERR_NO_CONV_ESTABLISHED";
    case DMLERR_REENTRANCY: return "DMLERR_REENTRANCY";
    case DMLERR_SERVER_DIED: return "DMLERR_SERVER_DIED";
    case DMLERR_SYS_ERROR: return "DMLERR_SYS_ERROR";
    case DMLERR_UNADVACKTIMEOUT: return "DMLERR_UNADVACKTIMEOUT";
    default: return nullptr;
  }
}

uint32_t DdeInitialize(uint32_t* pidInst, PFNCALLBACK pfnCallback, uint32_t afCmd, uint32_t /*ulRes*/) {
  if (!pidInst || !pfnCallback) return DMLERR_INVALIDPARAMETER;
  if (*pidInst != 0) {
    // A second call for an existing instance changes its flags only.
    Instance* inst = Owned(*pidInst);
    // The callback passed here must not be null, but it is not stored: the first one stays in use.
    if (!inst) return DMLERR_INVALIDPARAMETER;
    inst->flags = afCmd;
    return DMLERR_NO_ERROR;
  }
  FdHook* hook = ThreadHook();
  // Without a hook, no socket event would ever reach the instance.
  if (!hook) return DMLERR_DLL_USAGE;
  auto inst = std::make_unique<Instance>();
  inst->thread = std::this_thread::get_id();
  inst->callback = pfnCallback;
  inst->flags = afCmd;
  inst->hook = hook;
  std::lock_guard lock(g_mutex);
  inst->id = g_nextInstance++;
  *pidInst = inst->id;
  g_instances[inst->id] = std::move(inst);
  return DMLERR_NO_ERROR;
}

int DdeUninitialize(uint32_t idInst) {
  Instance* inst = Owned(idInst);
  if (!inst) return 0;
  // Functions below on the stack still hold references to the instance, so it cannot be freed
  // here; the caller has to try again after they return.
  if (inst->callbackDepth > 0 || inst->waiting) {
    inst->lastError = DMLERR_REENTRANCY;
    return 0;
  }
  // Closes the connections directly instead of through End, which would erase server entries from
  // the map during this loop. The instance's own callback hears no XTYP_DISCONNECT.
  for (auto& [id, conv] : inst->conversations) {
    if (conv->conn) inst->hook->Unwatch(conv->conn->fd());
    conv->conn.reset();
  }
  for (auto& [name, listener] : inst->services) inst->hook->Unwatch(listener->fd());
  // Collected first and erased afterwards, because erasing inside the range loop would invalidate
  // its iterator.
  std::vector<DataObject*> mine;
  std::unique_ptr<Instance> owned;
  {
    std::lock_guard lock(g_mutex);
    for (DataObject* data : g_data) {
      if (data->instance == idInst) mine.push_back(data);
    }
    for (DataObject* data : mine) g_data.erase(data);
    auto it = g_instances.find(idInst);
    // Moved out under the lock but destroyed at the end of the function, so its listeners close
    // without g_mutex held.
    owned = std::move(it->second);
    g_instances.erase(it);
  }
  for (DataObject* data : mine) delete data;
  return 1;
}

uint32_t DdeGetLastError(uint32_t idInst) {
  Instance* inst = Owned(idInst);
  if (!inst) return DMLERR_DLL_NOT_INITIALIZED;
  const uint32_t error = inst->lastError;
  inst->lastError = DMLERR_NO_ERROR;
  return error;
}

HSZ DdeCreateStringHandleA(uint32_t idInst, const char* psz, int iCodePage) {
  Instance* inst = Owned(idInst);
  if (!inst) return nullptr;
  // The text is stored byte for byte, without conversion; code page 0 is taken like CP_WINANSI.
  if (!psz || (iCodePage != CP_WINANSI && iCodePage != 0)) return Fail(*inst, DMLERR_INVALIDPARAMETER), nullptr;
  return Intern(*inst, psz);
}

int DdeFreeStringHandle(uint32_t idInst, HSZ hsz) {
  Instance* inst = Owned(idInst);
  return inst && Release(*inst, hsz) ? 1 : 0;
}

int DdeKeepStringHandle(uint32_t idInst, HSZ hsz) {
  Instance* inst = Owned(idInst);
  StringEntry* entry = inst ? FindString(*inst, hsz) : nullptr;
  if (!entry) return 0;
  ++entry->refs;
  return 1;
}

uint32_t DdeQueryStringA(uint32_t idInst, HSZ hsz, char* psz, uint32_t cchMax, int /*iCodePage*/) {
  Instance* inst = Owned(idInst);
  StringEntry* entry = inst ? FindString(*inst, hsz) : nullptr;
  if (!entry) return 0;
  const std::string& text = entry->text;
  if (!psz) return static_cast<uint32_t>(text.size());
  if (cchMax == 0) return 0;
  // One place is kept for the zero: "Status" with cchMax 4 gives "Sta" and returns 3. The test
  // above keeps cchMax - 1 from wrapping when cchMax is 0.
  const size_t n = std::min<size_t>(text.size(), cchMax - 1);
  std::memcpy(psz, text.data(), n);
  psz[n] = '\0';
  return static_cast<uint32_t>(n);
}

int DdeCmpStringHandles(HSZ hsz1, HSZ hsz2) {
  // Within one instance, equal names already share a handle; the text comparison below gives the
  // order, and matches names across two instances of the same thread. Null sorts first, and a
  // handle the thread cannot resolve compares as empty text.
  if (hsz1 == hsz2) return 0;
  if (!hsz1) return -1;
  if (!hsz2) return 1;
  auto text = [](HSZ h) -> std::string {
    Instance* inst = Owned(InstanceOf(h));
    StringEntry* entry = inst ? FindString(*inst, h) : nullptr;
    return entry ? Lower(entry->text) : std::string();
  };
  const int c = text(hsz1).compare(text(hsz2));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

HDDEDATA DdeCreateDataHandle(uint32_t idInst, const uint8_t* pSrc, uint32_t cb, uint32_t cbOff, HSZ /*hszItem*/,
                             uint32_t wFmt, uint32_t afCmd) {
  Instance* inst = Owned(idInst);
  if (!inst) return nullptr;
  if (cb > kMaxFramePayload) return Fail(*inst, DMLERR_MEMORY_ERROR);
  // The source lands after cbOff zero bytes: cbOff 4 and cb 10 make 14 bytes. With pSrc null the
  // buffer stays zeroed, to be filled through DdeAccessData.
  std::vector<uint8_t> bytes(static_cast<size_t>(cbOff) + cb);
  if (pSrc && cb) std::memcpy(bytes.data() + cbOff, pSrc, cb);
  return NewData(idInst, wFmt, std::move(bytes), (afCmd & HDATA_APPOWNED) != 0);
}

uint32_t DdeGetData(HDDEDATA hData, uint8_t* pDst, uint32_t cbMax, uint32_t cbOff) {
  DataObject* data = FindData(hData);
  if (!data || cbOff > data->bytes.size()) return 0;
  // Counted from the offset: 14 bytes with cbOff 4 leave 10, so cbMax 6 copies 6. An offset equal
  // to the size gives 0.
  const size_t left = data->bytes.size() - cbOff;
  if (!pDst) return static_cast<uint32_t>(left);
  const size_t n = std::min<size_t>(left, cbMax);
  std::memcpy(pDst, data->bytes.data() + cbOff, n);
  return static_cast<uint32_t>(n);
}

uint8_t* DdeAccessData(HDDEDATA hData, uint32_t* pcbDataSize) {
  DataObject* data = FindData(hData);
  if (!data) return nullptr;
  if (pcbDataSize) *pcbDataSize = static_cast<uint32_t>(data->bytes.size());
  // Points into the object itself, not at a copy, so it is valid only until the handle is freed.
  return data->bytes.data();
}

// No access count is kept, so this only reports whether the handle is known.
int DdeUnaccessData(HDDEDATA hData) { return FindData(hData) ? 1 : 0; }

int DdeFreeDataHandle(HDDEDATA hData) {
  DataObject* data = FindData(hData);
  if (!data) return 0;
  // Frees application-owned data as well; that flag only holds back TakeData.
  FreeData(data);
  return 1;
}

HDDEDATA DdeNameService(uint32_t idInst, HSZ hsz1, HSZ /*hsz2*/, uint32_t afCmd) {
  Instance* inst = Owned(idInst);
  if (!inst) return nullptr;
  StringEntry* name = FindString(*inst, hsz1);
  if (afCmd & DNS_REGISTER) {
    if (!name) return Fail(*inst, DMLERR_INVALIDPARAMETER);
    if (inst->flags & APPCMD_CLIENTONLY) return Fail(*inst, DMLERR_DLL_USAGE);
    const std::string folder = SocketFolder(kFolder, nullptr);
    if (folder.empty()) return Fail(*inst, DMLERR_SYS_ERROR);
    auto listener = Listener::Listen(SocketPath(folder, name->text), nullptr);
    if (!listener) return Fail(*inst, DMLERR_SYS_ERROR);
    // The raw pointer stays valid when the unique_ptr moves into services. The closure relies on
    // it, so Unwatch must always come before a listener is destroyed.
    Listener* raw = listener.get();
    const uint32_t id = inst->id;
    inst->hook->Watch(raw->fd(), kFdReadable, [id, raw](unsigned) { AcceptAll(id, raw); });
    inst->services[Lower(name->text)] = std::move(listener);
    return reinterpret_cast<HDDEDATA>(1);
  }
  if (afCmd & DNS_UNREGISTER) {
    // Only a null handle means every service. An unknown one fails below instead of ending them
    // all.
    if (!hsz1) {
      for (auto& [key, listener] : inst->services) inst->hook->Unwatch(listener->fd());
      inst->services.clear();
      return reinterpret_cast<HDDEDATA>(1);
    }
    auto it = name ? inst->services.find(Lower(name->text)) : inst->services.end();
    if (it == inst->services.end()) return Fail(*inst, DMLERR_INVALIDPARAMETER);
    // Stops new connects only; confirmed conversations on this service carry on.
    inst->hook->Unwatch(it->second->fd());
    inst->services.erase(it);
    return reinterpret_cast<HDDEDATA>(1);
  }
  return Fail(*inst, DMLERR_INVALIDPARAMETER);
}

HCONV DdeConnect(uint32_t idInst, HSZ hszService, HSZ hszTopic, const void* /*pCC*/) {
  Instance* inst = Owned(idInst);
  if (!inst) return nullptr;
  StringEntry* service = FindString(*inst, hszService);
  StringEntry* topic = FindString(*inst, hszTopic);
  if (!service || !topic) return Fail(*inst, DMLERR_INVALIDPARAMETER), nullptr;
  if (inst->waiting) return Fail(*inst, DMLERR_REENTRANCY), nullptr;
  const std::string folder = SocketFolder(kFolder, nullptr);
  if (folder.empty()) return Fail(*inst, DMLERR_NO_CONV_ESTABLISHED), nullptr;
  sys::UniqueFd fd = ConnectTo(SocketPath(folder, service->text));
  if (!fd) return Fail(*inst, DMLERR_NO_CONV_ESTABLISHED), nullptr;

  auto conv = std::make_shared<Conversation>();
  conv->id = inst->nextConversation++;
  conv->client = true;
  conv->service = service->text;
  conv->topic = topic->text;
  conv->conn = std::make_unique<Connection>(std::move(fd), dde::kMaxKind);
  inst->conversations[conv->id] = conv;
  Message hello;
  hello.kind = dde::kConnect;
  hello.service = conv->service;
  hello.topic = conv->topic;
  bool accepted = false;
  // Sent directly and not through SendMessage, so the hook is not asked to watch the socket during
  // the handshake; WaitFor polls it alone.
  if (conv->conn->Send(hello.kind, dde::EncodePayload(hello))) {
    Waiting waiting(*inst);
    const auto result = WaitFor(*inst, conv, sys::CurrentTimeouts().ddeConnectMs, [&](const Message& m) {
      if (m.kind != dde::kConnectReply) return false;
      accepted = m.status == 1;
      return true;
    });
    // The server may accept and close within the same read, which leaves kDone with no connection,
    // so all three are needed.
    accepted = accepted && result == WaitResult::kDone && conv->conn;
  }
  if (!accepted) {
    if (conv->conn) inst->hook->Unwatch(conv->conn->fd());
    inst->conversations.erase(conv->id);
    return Fail(*inst, DMLERR_NO_CONV_ESTABLISHED), nullptr;
  }
  // Set only now, so an end during the handshake shows as a null result and not as
  // XTYP_DISCONNECT.
  conv->confirmed = true;
  UpdateWatch(*inst, conv);
  return ConvHandle(*inst, *conv);
}

int DdeDisconnect(HCONV hConv) {
  Instance* inst = Owned(InstanceOf(hConv));
  if (!inst) return 0;
  ConversationPtr conv = FindConversation(*inst, hConv);
  if (!conv) return Fail(*inst, DMLERR_NO_CONV_ESTABLISHED), 0;
  // The caller's own callback is not told. For a client conversation that has already ended this
  // does nothing, and the erase below retires its handle.
  End(*inst, conv, false);
  inst->conversations.erase(conv->id);
  return 1;
}

HDDEDATA DdeClientTransaction(const uint8_t* pData, uint32_t cbData, HCONV hConv, HSZ hszItem, uint32_t wFmt,
                              uint32_t wType, uint32_t dwTimeout, uint32_t* pdwResult) {
  Instance* inst = Owned(InstanceOf(hConv));
  if (!inst) return nullptr;
  if (pdwResult) *pdwResult = 0;
  if (inst->waiting) return Fail(*inst, DMLERR_REENTRANCY);
  ConversationPtr conv = FindConversation(*inst, hConv);
  if (!conv || !conv->client) return Fail(*inst, DMLERR_NO_CONV_ESTABLISHED);
  if (!conv->conn) return Fail(*inst, DMLERR_SERVER_DIED);
  if (dwTimeout == TIMEOUT_ASYNC) return Fail(*inst, DMLERR_INVALIDPARAMETER);

  Message m;
  // A fresh number for each transaction lets the wait tell its reply from a late one: if number 7
  // timed out, its reply is not taken as the answer to number 8.
  m.txn = inst->nextTransaction++;
  m.format = wFmt;
  uint32_t timeoutError = 0;
  switch (wType) {
    case XTYP_EXECUTE: {
      m.kind = dde::kExecute;
      m.hasData = true;
      // This length marks pData as a data handle. It is consumed here, application-owned or not,
      // even if the transaction fails later.
      if (cbData == 0xFFFFFFFF) {
        DataObject* data = FindData(reinterpret_cast<HDDEDATA>(const_cast<uint8_t*>(pData)));
        if (!data) return Fail(*inst, DMLERR_INVALIDPARAMETER);
        m.data = data->bytes;
        FreeData(data);
      } else {
        if (!pData && cbData) return Fail(*inst, DMLERR_INVALIDPARAMETER);
        m.data.assign(pData, pData + cbData);
      }
      timeoutError = DMLERR_EXECACKTIMEOUT;
      break;
    }
    case XTYP_REQUEST:
    case XTYP_ADVSTART:
    case XTYP_ADVSTOP: {
      StringEntry* item = FindString(*inst, hszItem);
      if (!item) return Fail(*inst, DMLERR_INVALIDPARAMETER);
      m.item = item->text;
      m.kind = wType == XTYP_REQUEST ? dde::kRequest : (wType == XTYP_ADVSTART ? dde::kAdviseStart : dde::kAdviseStop);
      timeoutError = wType == XTYP_REQUEST ? DMLERR_DATAACKTIMEOUT
                                           : (wType == XTYP_ADVSTART ? DMLERR_ADVACKTIMEOUT : DMLERR_UNADVACKTIMEOUT);
      break;
    }
    default:
      return Fail(*inst, DMLERR_INVALIDPARAMETER);  // warm links, pokes and asynchronous transactions: not offered
  }
  // Checked before sending, so an oversized request fails alone; a failed Send would end the whole
  // conversation.
  if (m.data.size() + m.item.size() > kMaxFramePayload - 64) return Fail(*inst, DMLERR_MEMORY_ERROR);
  if (!SendMessage(*inst, conv, m)) return Fail(*inst, DMLERR_SERVER_DIED);

  Message reply;
  WaitResult result;
  {
    Waiting waiting(*inst);
    result = WaitFor(*inst, conv, dwTimeout, [&](const Message& r) {
      if (r.kind != dde::kReply || r.txn != m.txn) return false;
      reply = r;
      return true;
    });
  }
  // The wait may have flushed the queue itself, so the hook's write watch is brought up to date.
  if (conv->conn) UpdateWatch(*inst, conv);
  // The conversation stays open after a time-out; ClientHandle drops the reply if it still comes.
  if (result == WaitResult::kTimeout) return Fail(*inst, timeoutError);
  if (result == WaitResult::kEnded) return Fail(*inst, DMLERR_SERVER_DIED);
  switch (wType) {
    case XTYP_EXECUTE:
      if (pdwResult) *pdwResult = reply.status;
      // The acknowledge bit is tested first: 0x8000 succeeds, 0x4000 gives DMLERR_BUSY and 0 gives
      // DMLERR_NOTPROCESSED.
      if (reply.status & DDE_FACK) return reinterpret_cast<HDDEDATA>(1);
      return Fail(*inst, (reply.status & DDE_FBUSY) ? DMLERR_BUSY : DMLERR_NOTPROCESSED);
    case XTYP_REQUEST:
      if (!reply.hasData) return Fail(*inst, DMLERR_NOTPROCESSED);
      return NewData(inst->id, reply.format, std::move(reply.data));
    default:
      if (reply.status != 1) return Fail(*inst, DMLERR_NOTPROCESSED);
      return reinterpret_cast<HDDEDATA>(1);
  }
}

int DdePostAdvise(uint32_t idInst, HSZ hszTopic, HSZ hszItem) {
  Instance* inst = Owned(idInst);
  if (!inst) return 0;
  StringEntry* topicEntry = FindString(*inst, hszTopic);
  StringEntry* itemEntry = FindString(*inst, hszItem);
  if (!topicEntry || !itemEntry) return Fail(*inst, DMLERR_INVALIDPARAMETER), 0;
  // Copied because a callback below may free these string handles and destroy the entries.
  const std::string topicText = topicEntry->text, itemText = itemEntry->text;

  // The links live now; a callback may change them as the data is built.
  struct Target {
    ConversationPtr conv;
    Link link;
  };
  // A snapshot, since callbacks and failed sends can change both the map and the link lists; the
  // shared pointers keep ended conversations valid until the loop is done.
  std::vector<Target> targets;
  for (auto& [id, conv] : inst->conversations) {
    if (conv->client || !conv->conn || !SameName(conv->topic, topicText)) continue;
    for (const Link& link : conv->links) {
      if (SameName(link.item, itemText)) targets.push_back({conv, link});
    }
  }
  // Passed to the callback as dwData1, the number of targets still to come: three links see 2, 1
  // and 0. A skipped target counts too, so if the second has ended the callback sees 2 and then 0.
  uintptr_t left = targets.size();
  for (const Target& t : targets) {
    --left;
    // An earlier callback in this loop may have ended the conversation or removed the link.
    if (!t.conv->conn || FindLink(*t.conv, t.link.item, t.link.format) == t.conv->links.end()) continue;
    ScopedName topic(*inst, t.conv->topic), item(*inst, t.link.item);
    Message data;
    data.kind = dde::kAdviseData;
    data.item = t.link.item;
    // A callback that returns no data skips this client only; the others are still served, and the
    // function returns 1 regardless.
    if (!TakeData(Call(*inst, XTYP_ADVREQ, t.link.format, ConvHandle(*inst, *t.conv), topic.get(), item.get(),
                       nullptr, left),
                  data)) {
      continue;
    }
    SendMessage(*inst, t.conv, data);  // a client that does not keep up loses its conversation
  }
  return 1;
}

}  // namespace qv::ipc
