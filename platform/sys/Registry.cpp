#include "platform/sys/Registry.h"

#include "platform/sys/DebugOutput.h"
#include "platform/sys/DemandHook.h"
#include "platform/sys/LastError.h"
#include "platform/sys/OpenLockFile.h"
#include "platform/sys/Paths.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"
#include "platform/sys/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Hive file format, one record a line, fields separated by tabs, text fields percent-escaped:
//   QVREG 1                                              header
//   K <id hex> <path>                                    a key; path components separated by '\'
//   V <path> <name> <type> s:<text> | x:<hex bytes>      a value of the key at path ("" = the hive's root)
// A line that does not parse is skipped, so a damaged file loses only what is on its damaged lines. A line whose path
// names a key that cannot exist (an empty name, a NUL in a name, more levels than a key may have) is skipped too,
// with a warning on the debugger output, and the next write of the hive leaves it out.

namespace qv::sys {

enum class HiveId : uint8_t { kMachine, kUser };

struct RegKeyObject {
  HiveId hive;
  bool predefined;
  bool classesRoot;
  uint32_t sam;
  uint64_t id;                     // the key's identity: a deleted and re-created key has another
  std::vector<std::string> path;   // from the hive's root, as the key names are stored
};

namespace {

constinit RegKeyObject g_classesRoot{HiveId::kMachine, true, true, KEY_ALL_ACCESS, 0, {}};
constinit RegKeyObject g_currentUser{HiveId::kUser, true, false, KEY_ALL_ACCESS, 0, {}};
constinit RegKeyObject g_localMachine{HiveId::kMachine, true, false, KEY_ALL_ACCESS, 0, {}};

constexpr const char* kClassesPath[] = {"SOFTWARE", "Classes"};
constexpr size_t kMaxKeyNameLength = 255;
// Windows refuses keys more than 512 levels below a hive's root.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxValueNameLength = 16383;
constexpr uint32_t kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kGenericAll = 0x10000000,
                   kMaximumAllowed = 0x02000000;

constexpr LONG Ok = kErrorSuccess;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Subkeys are kept in the order of their upper-cased names, the order in which they are enumerated.
bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(Upper(x)) < static_cast<unsigned char>(Upper(y));
  });
}

bool IsText(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

uint32_t MapAccess(uint32_t sam) {
  if (sam & (kGenericAll | kMaximumAllowed)) sam |= KEY_ALL_ACCESS;
  if (sam & kGenericRead) sam |= KEY_READ;
  if (sam & kGenericWrite) sam |= KEY_WRITE;
  return sam;
}

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Identities of new keys must not repeat across processes: a random seed per process, the process id (a forked
// child shares the seed) and a counter.
uint64_t NewKeyId() {
  static const uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
  }();
  static std::atomic<uint64_t> counter{0};
  uint64_t id = SplitMix(SplitMix(seed ^ static_cast<uint64_t>(::getpid())) + counter.fetch_add(1));
  return id ? id : 1;
}

// A key whose own line was lost gets an identity derived from its path, so every reader agrees on it. The hash
// runs along the path one name at a time, so a walk down a path derives each level's identity in one step.
constexpr uint64_t kPathHashStart = 0xCBF29CE484222325ull;

uint64_t PathHashStep(uint64_t h, std::string_view name) {
  for (char c : name) h = (h ^ static_cast<unsigned char>(Upper(c))) * 0x100000001B3ull;
  return (h ^ '\\') * 0x100000001B3ull;
}

uint64_t DerivedKeyId(uint64_t pathHash) {
  const uint64_t h = SplitMix(pathHash);
  return h ? h : 1;
}

struct Value {
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

struct Node {
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node() { DropChildren(); }

  std::string name;
  uint64_t id = 0;
  bool isVolatile = false;
  bool derived = false;  // made up while loading for a key that had values or subkeys but no line of its own
  std::vector<Value> values;
  std::vector<std::unique_ptr<Node>> children;

  Node* Child(std::string_view n) const {
    auto it = std::lower_bound(children.begin(), children.end(), n,
                               [](const std::unique_ptr<Node>& c, std::string_view k) { return LessNoCase(c->name, k); });
    return (it != children.end() && EqualNoCase((*it)->name, n)) ? it->get() : nullptr;
  }
  Node* AddChild(std::string n, uint64_t childId, bool childVolatile) {
    auto node = std::make_unique<Node>();
    node->name = std::move(n);
    node->id = childId;
    node->isVolatile = childVolatile;
    auto it = std::lower_bound(children.begin(), children.end(), node->name,
                               [](const std::unique_ptr<Node>& c, const std::string& k) { return LessNoCase(c->name, k); });
    return children.insert(it, std::move(node))->get();
  }
  void RemoveChild(const Node* child) {
    std::erase_if(children, [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  }
  Value* FindValue(std::string_view n) {
    auto it = m_valueIndex.find(UpperName(n));
    return it == m_valueIndex.end() ? nullptr : &values[it->second];
  }
  void SetValue(Value v) {
    if (Value* old = FindValue(v.name)) {
      old->type = v.type;
      old->data = std::move(v.data);  // the name keeps the case it was created with
    } else {
      m_valueIndex.emplace(UpperName(v.name), values.size());
      values.push_back(std::move(v));
    }
  }
  bool EraseValue(std::string_view n) {
    Value* v = FindValue(n);
    if (!v) return false;
    values.erase(values.begin() + (v - values.data()));
    m_valueIndex.clear();
    for (size_t i = 0; i < values.size(); ++i) m_valueIndex.emplace(UpperName(values[i].name), i);
    return true;
  }
  void Clear() {
    values.clear();
    m_valueIndex.clear();
    DropChildren();
  }
  /// Deletes the subtree a level at a time: a chain of keys thousands of levels deep must not recurse.
  void DropChildren() {
    std::vector<std::unique_ptr<Node>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
      std::unique_ptr<Node> n = std::move(pending.back());
      pending.pop_back();
      for (auto& c : n->children) pending.push_back(std::move(c));
      n->children.clear();
    }
  }

 private:
  static std::string UpperName(std::string_view n) {
    std::string u(n);
    for (char& c : u) c = Upper(c);
    return u;
  }
  // A hive may hold keys with many values: finding one by name must not walk them all.
  std::unordered_map<std::string, size_t> m_valueIndex;
};

// ---- text of the hive files

std::string Escape(std::string_view in) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size());
  for (char ch : in) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      *out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool ParseHex(std::string_view in, std::vector<uint8_t>* out) {
  if (in.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < in.size(); i += 2) {
    int hi = HexDigit(in[i]), lo = HexDigit(in[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// A key the hive names but that no key can be: the line is dropped, and the debugger output says so. Every call
// reads the hive again, so each such path is reported once a process (and no more than a few dozen in all).
bool RefusedPath(const char* why, std::string_view field) {
  static std::mutex mutex;
  static std::unordered_set<std::string> reported;
  constexpr size_t kMaxReported = 64;
  std::string text = std::string("registry: a hive line names ") + why + "; the line is skipped: ";
  text.append(field.substr(0, 80));
  text += '\n';
  {
    std::lock_guard lock(mutex);
    if (reported.size() >= kMaxReported || !reported.insert(text).second) return false;
  }
  OutputDebugStringA(text.c_str());
  return false;
}

bool ParsePath(std::string_view field, std::vector<std::string>* parts) {
  parts->clear();
  std::string text;
  if (!Unescape(field, &text)) return false;
  if (text.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\\', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A NUL would end the name where callers read it, so an enumeration could lead back to the key itself.
    if (part.empty()) return RefusedPath("a key with an empty name", field);
    if (part.find('\0') != std::string::npos) return RefusedPath("a key with a NUL in its name", field);
    if (part.size() > kMaxKeyNameLength) return false;
    parts->push_back(std::move(part));
    if (parts->size() > kMaxKeyDepth) return RefusedPath("a key more than 512 levels deep", field);
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t end = line.find('\t', start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

bool ParseUnsigned(std::string_view text, int base, uint64_t* out) {
  if (text.empty() || text.size() > 20) return false;
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, base);
  if (errno || *end || s[0] == '-' || s[0] == '+' || s[0] == ' ') return false;
  *out = v;
  return true;
}

// The key at `parts`, with the keys above it, made up where they are missing.
Node* EnsurePath(Node& root, const std::vector<std::string>& parts, size_t count, bool isVolatile) {
  Node* n = &root;
  uint64_t hash = kPathHashStart;
  for (size_t i = 0; i < count; ++i) {
    hash = PathHashStep(hash, parts[i]);
    Node* c = n->Child(parts[i]);
    if (!c) {
      c = n->AddChild(parts[i], DerivedKeyId(hash), isVolatile || n->isVolatile);
      c->derived = true;
    }
    n = c;
  }
  return n;
}

// Consecutive value lines usually name the same key: its path is parsed once.
struct LastKey {
  std::string_view field;
  Node* node = nullptr;
};

void ParseLine(std::string_view line, bool isVolatile, Node& root, LastKey& last) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> f = SplitFields(line);
  std::vector<std::string> parts;
  if (f[0] == "K" && f.size() == 3) {
    uint64_t id = 0;
    if (!ParseUnsigned(f[1], 16, &id) || id == 0 || !ParsePath(f[2], &parts) || parts.empty()) return;
    Node* parent = EnsurePath(root, parts, parts.size() - 1, isVolatile);
    if (Node* existing = parent->Child(parts.back())) {
      if (existing->derived) {
        existing->id = id;
        existing->derived = false;
      }
      return;  // a repeated line: the first one stands
    }
    parent->AddChild(parts.back(), id, isVolatile || parent->isVolatile);
  } else if (f[0] == "V" && f.size() == 5) {
    Value v;
    uint64_t type = 0;
    if (!Unescape(f[2], &v.name) || v.name.size() > kMaxValueNameLength || !ParseUnsigned(f[3], 10, &type) ||
        type > UINT32_MAX)
      return;
    v.type = static_cast<uint32_t>(type);
    std::string_view payload = f[4];
    if (payload.starts_with("s:")) {
      std::string text;
      if (!Unescape(payload.substr(2), &text)) return;
      v.data.assign(text.begin(), text.end());
      v.data.push_back(0);
    } else if (!payload.starts_with("x:") || !ParseHex(payload.substr(2), &v.data)) {
      return;
    }
    if (!last.node || last.field != f[1]) {
      if (!ParsePath(f[1], &parts)) return;
      last = {f[1], EnsurePath(root, parts, parts.size(), isVolatile)};
    }
    last.node->SetValue(std::move(v));
  }
}

void ParseHive(const std::string& text, bool isVolatile, Node& root) {
  LastKey last;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ParseLine(std::string_view(text).substr(start, end - start), isVolatile, root, last);
    start = end + 1;
  }
}

void WriteValues(const Node& node, const std::string& path, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const Value& v : node.values) {
    *out += "V\t" + path + "\t" + Escape(v.name) + "\t" + std::to_string(v.type) + "\t";
    const auto& d = v.data;
    bool plainText = (v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !d.empty() && d.back() == 0 &&
                     std::find(d.begin(), d.end() - 1, 0) == d.end() - 1;
    if (plainText) {
      *out += "s:" + Escape(std::string_view(reinterpret_cast<const char*>(d.data()), d.size() - 1));
    } else {
      *out += "x:";
      for (uint8_t b : d) {
        *out += kHex[b >> 4];
        *out += kHex[b & 15];
      }
    }
    *out += '\n';
  }
}

// Keys in depth-first order, parents before their children, walked with a stack of its own rather than recursion.
void WriteTree(const Node& root, bool isVolatile, std::string* out) {
  std::vector<std::pair<const Node*, std::string>> stack;
  stack.emplace_back(&root, std::string());
  while (!stack.empty()) {
    auto [node, path] = std::move(stack.back());
    stack.pop_back();
    if (node->isVolatile == isVolatile) {
      if (!path.empty()) {
        char id[20];
        std::snprintf(id, sizeof id, "%llx", static_cast<unsigned long long>(node->id));
        *out += std::string("K\t") + id + "\t" + path + "\n";
      }
      WriteValues(*node, path, out);
    }
    for (auto c = node->children.rbegin(); c != node->children.rend(); ++c)
      stack.emplace_back(c->get(), path.empty() ? Escape((*c)->name) : path + "\\" + Escape((*c)->name));
  }
}

// ---- files and locks

// One call's view of a hive: loaded under the hive's lock, which is held until the call ends.
class Session {
 public:
  Session(HiveId hive, bool exclusive) : m_paths(PathsOf(hive)) {
    if (OpenLockFile(m_paths.lock, exclusive ? LOCK_EX : LOCK_SH, &m_lock) != 0) {
      m_status = kErrorRegistryIoFailed;
      return;
    }
    std::string text;
    if (!ReadHive(m_paths.persistent, &text)) {
      m_status = kErrorRegistryIoFailed;
      return;
    }
    ParseHive(text, false, m_root);
    if (hive == HiveId::kMachine) {
      // the classes root always exists, as the predefined key that names it
      uint64_t hash = kPathHashStart;
      for (Node* n = &m_root; const char* part : kClassesPath) {
        hash = PathHashStep(hash, part);
        Node* c = n->Child(part);
        n = c ? c : n->AddChild(part, DerivedKeyId(hash), false);
      }
    }
    if (!ReadHive(m_paths.volatileFile, &text)) {
      m_status = kErrorRegistryIoFailed;
      return;
    }
    ParseHive(text, true, m_root);
  }

  LONG Status() const { return m_status; }
  Node& Root() { return m_root; }
  void Touch(bool isVolatile) { (isVolatile ? m_dirtyVolatile : m_dirtyPersistent) = true; }

  /// Writes the files that changed.
  LONG Commit() {
    for (bool isVolatile : {false, true}) {
      if (!(isVolatile ? m_dirtyVolatile : m_dirtyPersistent)) continue;
      std::string text = "QVREG\t1\n";
      WriteTree(m_root, isVolatile, &text);
      // Readers see the old hive or the new one, never a part; the hive stays the user's alone (0600).
      if (ReplaceFileAtomically(isVolatile ? m_paths.volatileFile : m_paths.persistent, text, 0600, false) != 0)
        return kErrorRegistryIoFailed;
    }
    m_dirtyPersistent = m_dirtyVolatile = false;
    return Ok;
  }

 private:
  struct HivePaths {
    std::string persistent, volatileFile, lock;
  };
  static HivePaths PathsOf(HiveId hive) {
    const char* stem = hive == HiveId::kMachine ? "HKLM" : "HKCU";
    std::string persistentDir = qv::sys::Root() + "/registry";
    std::string volatileDir = RuntimeDir() + "/registry";
    MakeDirs(persistentDir);
    MakeDirs(volatileDir);
    return {persistentDir + "/" + stem + ".hive", volatileDir + "/" + stem + ".hive",
            persistentDir + "/" + stem + ".lock"};
  }

  // A hive that does not exist yet reads as empty.
  static bool ReadHive(const std::string& path, std::string* text) {
    const int err = ReadWholeFile(path, text);
    return err == 0 || err == ENOENT;
  }

  HivePaths m_paths;
  UniqueFd m_lock;
  Node m_root;
  LONG m_status = Ok;
  bool m_dirtyPersistent = false, m_dirtyVolatile = false;
};

// ---- handles

struct HandleTable {
  std::mutex mutex;
  std::unordered_set<const RegKeyObject*> live;
};

// Never destroyed: keys may be closed by objects destroyed after this file's statics.
HandleTable& Handles() {
  static auto* table = new HandleTable;
  return *table;
}

bool IsPredefined(HKEY key) { return key == &g_classesRoot || key == &g_currentUser || key == &g_localMachine; }

/// A copy of what a handle names, taken under the table's lock so that a concurrent close cannot pull it away.
LONG Lookup(HKEY key, RegKeyObject* out) {
  if (!key) return kErrorInvalidHandle;
  if (IsPredefined(key)) {
    *out = *key;
    if (key->classesRoot) out->path.assign(std::begin(kClassesPath), std::end(kClassesPath));
    return Ok;
  }
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  if (!t.live.contains(key)) return kErrorInvalidHandle;
  *out = *key;
  return Ok;
}

HKEY NewHandle(HiveId hive, std::vector<std::string> path, uint64_t id, uint32_t sam) {
  auto* key = new RegKeyObject{hive, false, false, MapAccess(sam), id, std::move(path)};
  HandleTable& t = Handles();
  std::lock_guard lock(t.mutex);
  t.live.insert(key);
  return key;
}

/// A key more levels below its hive's root than Windows allows is refused, as Windows refuses it.
LONG CheckDepth(const RegKeyObject& ref, const std::vector<std::string>& parts) {
  return ref.path.size() + parts.size() > kMaxKeyDepth ? static_cast<LONG>(kErrorInvalidParameter) : Ok;
}

LONG SplitSubKey(const char* subKey, std::vector<std::string>* parts) {
  parts->clear();
  if (!subKey) return Ok;
  std::string_view s(subKey);
  if (!s.empty() && s.back() == '\\') s.remove_suffix(1);  // one trailing separator is tolerated
  if (s.empty()) return Ok;
  if (s.front() == '\\') return kErrorBadPathname;
  size_t start = 0;
  while (true) {
    size_t end = s.find('\\', start);
    std::string_view part = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return kErrorBadPathname;
    if (part.size() > kMaxKeyNameLength) return kErrorInvalidParameter;
    parts->emplace_back(part);
    if (end == std::string_view::npos) return Ok;
    start = end + 1;
  }
}

/// The key a handle names in the loaded hive; ERROR_KEY_DELETED when it is gone or was replaced by another key
/// of the same name.
Node* Resolve(Session& s, const RegKeyObject& ref, LONG* status) {
  Node* n = &s.Root();
  for (const auto& part : ref.path) {
    n = n->Child(part);
    if (!n) break;
  }
  if (!n || (!ref.predefined && n->id != ref.id)) {
    *status = kErrorKeyDeleted;
    return nullptr;
  }
  return n;
}

/// Walks `parts` below `n`; the stored names are appended to `path` when given.
Node* Walk(Node* n, const std::vector<std::string>& parts, Node** parent, std::vector<std::string>* path) {
  for (const auto& part : parts) {
    if (parent) *parent = n;
    n = n->Child(part);
    if (!n) return nullptr;
    if (path) path->push_back(n->name);
  }
  return n;
}

LONG CopyOut(const Value& v, uint32_t* type, uint8_t* data, uint32_t* cbData) {
  if (type) *type = v.type;
  bool text = IsText(v.type);
  size_t needed = v.data.size();
  if (text && (v.data.empty() || v.data.back() != 0)) ++needed;  // a string is always handed out terminated
  if (!cbData) return Ok;
  if (!data) {
    *cbData = static_cast<uint32_t>(needed);
    return Ok;
  }
  if (*cbData < needed) {
    if (text) std::memset(data, 0, std::min<uint32_t>(*cbData, 2));
    *cbData = static_cast<uint32_t>(needed);
    return kErrorMoreData;
  }
  if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
  if (needed > v.data.size()) data[v.data.size()] = 0;
  *cbData = static_cast<uint32_t>(needed);
  return Ok;
}

LONG ReadValue(HKEY key, const char* valueName, Value* out) {
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  if (!(ref.sam & KEY_QUERY_VALUE)) return kErrorAccessDenied;
  Session s(ref.hive, false);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  Value* v = n->FindValue(valueName ? valueName : "");
  if (!v) return kErrorFileNotFound;
  *out = std::move(*v);
  return Ok;
}

std::vector<uint8_t> NormalizeData(uint32_t type, const uint8_t* data, uint32_t cbData) {
  std::vector<uint8_t> d(data, data + cbData);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    auto nul = std::find(d.begin(), d.end(), 0);
    if (nul == d.end()) d.push_back(0);
    else d.erase(nul + 1, d.end());
  } else if (type == REG_MULTI_SZ) {
    if (d.empty() || d.back() != 0) d.push_back(0);
    if (d.size() >= 2 && d[d.size() - 2] != 0) d.push_back(0);
  }
  return d;
}

// A service's key is loaded on first use: the hook runs before the key is looked up.
void DemandServiceKey(const RegKeyObject& ref, const char* subKey) {
  if (ref.hive != HiveId::kMachine) return;
  std::string path;
  for (const auto& part : ref.path) path += part + "\\";
  if (subKey) path += subKey;
  if (IsServiceKeyPath(path)) RunDemandHook();
}

}  // namespace

HKEY const HKEY_CLASSES_ROOT = &g_classesRoot;
HKEY const HKEY_CURRENT_USER = &g_currentUser;
HKEY const HKEY_LOCAL_MACHINE = &g_localMachine;

LONG RegOpenKeyExA(HKEY key, const char* subKey, uint32_t /*options*/, uint32_t samDesired, HKEY* result) {
  if (!result) return kErrorInvalidParameter;
  *result = nullptr;
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  std::vector<std::string> parts;
  if (LONG e = SplitSubKey(subKey, &parts)) return e;
  if (LONG e = CheckDepth(ref, parts)) return e;
  DemandServiceKey(ref, subKey);
  Session s(ref.hive, false);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  std::vector<std::string> path = ref.path;
  n = Walk(n, parts, nullptr, &path);
  if (!n) return kErrorFileNotFound;
  *result = NewHandle(ref.hive, std::move(path), n->id, samDesired);
  return Ok;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t samDesired, HKEY* result,
                     uint32_t* disposition) {
  if (!result) return kErrorInvalidParameter;
  *result = nullptr;
  if (options & ~REG_OPTION_VOLATILE) return kErrorInvalidParameter;
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  std::vector<std::string> parts;
  if (LONG e = SplitSubKey(subKey, &parts)) return e;
  if (LONG e = CheckDepth(ref, parts)) return e;
  DemandServiceKey(ref, subKey);
  Session s(ref.hive, true);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  const bool isVolatile = options & REG_OPTION_VOLATILE;
  std::vector<std::string> path = ref.path;
  bool created = false;
  for (const auto& part : parts) {
    Node* c = n->Child(part);
    if (!c) {
      if (n->isVolatile && !isVolatile) return kErrorChildMustBeVolatile;
      c = n->AddChild(part, NewKeyId(), isVolatile);
      s.Touch(isVolatile);
      created = true;
    }
    n = c;
    path.push_back(n->name);
  }
  if (created)
    if (LONG e = s.Commit()) return e;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(ref.hive, std::move(path), n->id, samDesired);
  return Ok;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* cbData) {
  if (data && !cbData) return kErrorInvalidParameter;
  Value v;
  if (LONG e = ReadValue(key, valueName, &v)) return e;
  return CopyOut(v, type, data, cbData);
}

LONG RegSetValueExA(HKEY key, const char* valueName, uint32_t type, const uint8_t* data, uint32_t cbData) {
  if (cbData && !data) return kErrorInvalidParameter;
  Value v;
  v.name = valueName ? valueName : "";
  if (v.name.size() > kMaxValueNameLength) return kErrorInvalidParameter;
  v.type = type;
  v.data = NormalizeData(type, data, cbData);
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  if (!(ref.sam & KEY_SET_VALUE)) return kErrorAccessDenied;
  Session s(ref.hive, true);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  n->SetValue(std::move(v));
  s.Touch(n->isVolatile);
  return s.Commit();
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  if (!(ref.sam & KEY_SET_VALUE)) return kErrorAccessDenied;
  Session s(ref.hive, true);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  if (!n->EraseValue(valueName ? valueName : "")) return kErrorFileNotFound;
  s.Touch(n->isVolatile);
  return s.Commit();
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  if (!subKey) return kErrorInvalidParameter;
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  std::vector<std::string> parts;
  if (LONG e = SplitSubKey(subKey, &parts)) return e;
  if (LONG e = CheckDepth(ref, parts)) return e;
  // An empty subkey names the key itself; a hive's root and the predefined keys cannot go.
  if (parts.empty() && (ref.predefined || ref.path.empty())) return kErrorAccessDenied;
  Session s(ref.hive, true);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  if (!Resolve(s, ref, &status)) return status;
  std::vector<std::string> full = ref.path;
  full.insert(full.end(), parts.begin(), parts.end());
  Node* parent = nullptr;
  Node* target = Walk(&s.Root(), full, &parent, nullptr);
  if (!target) return kErrorFileNotFound;
  if (!target->children.empty()) return kErrorAccessDenied;
  s.Touch(target->isVolatile);
  parent->RemoveChild(target);
  return s.Commit();
}

LONG RegDeleteTreeA(HKEY key, const char* subKey) {
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  std::vector<std::string> parts;
  if (LONG e = SplitSubKey(subKey, &parts)) return e;
  if (LONG e = CheckDepth(ref, parts)) return e;
  Session s(ref.hive, true);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  if (parts.empty()) {
    n->Clear();
  } else {
    Node* parent = nullptr;
    Node* target = Walk(n, parts, &parent, nullptr);
    if (!target) return kErrorFileNotFound;
    parent->RemoveChild(target);
  }
  s.Touch(false);
  s.Touch(true);
  return s.Commit();
}

LONG RegEnumKeyExA(HKEY key, uint32_t index, char* name, uint32_t* cchName) {
  if (!name || !cchName) return kErrorInvalidParameter;
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  if (!(ref.sam & KEY_ENUMERATE_SUB_KEYS)) return kErrorAccessDenied;
  Session s(ref.hive, false);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  if (index >= n->children.size()) return kErrorNoMoreItems;
  const std::string& found = n->children[index]->name;
  if (*cchName <= found.size()) return kErrorMoreData;
  std::memcpy(name, found.c_str(), found.size() + 1);
  *cchName = static_cast<uint32_t>(found.size());
  return Ok;
}

LONG RegEnumValueA(HKEY key, uint32_t index, char* name, uint32_t* cchName, uint32_t* type, uint8_t* data,
                   uint32_t* cbData) {
  if (!name || !cchName || (data && !cbData)) return kErrorInvalidParameter;
  RegKeyObject ref;
  if (LONG e = Lookup(key, &ref)) return e;
  if (!(ref.sam & KEY_QUERY_VALUE)) return kErrorAccessDenied;
  Session s(ref.hive, false);
  if (LONG e = s.Status()) return e;
  LONG status = Ok;
  Node* n = Resolve(s, ref, &status);
  if (!n) return status;
  if (index >= n->values.size()) return kErrorNoMoreItems;
  const Value& v = n->values[index];
  if (*cchName <= v.name.size()) return kErrorMoreData;
  std::memcpy(name, v.name.c_str(), v.name.size() + 1);
  *cchName = static_cast<uint32_t>(v.name.size());
  return CopyOut(v, type, data, cbData);
}

LONG RegCloseKey(HKEY key) {
  if (!key) return kErrorInvalidHandle;
  if (IsPredefined(key)) return Ok;
  HandleTable& t = Handles();
  {
    std::lock_guard lock(t.mutex);
    if (t.live.erase(key) == 0) return kErrorInvalidHandle;
  }
  delete key;
  return Ok;
}

LONG RegGetString(HKEY key, const char* valueName, std::string* out) {
  if (!out) return kErrorInvalidParameter;
  Value v;
  if (LONG e = ReadValue(key, valueName, &v)) return e;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return kErrorUnsupportedType;
  auto nul = std::find(v.data.begin(), v.data.end(), 0);
  out->assign(v.data.begin(), nul);
  return Ok;
}

LONG RegGetDword(HKEY key, const char* valueName, uint32_t* out) {
  if (!out) return kErrorInvalidParameter;
  Value v;
  if (LONG e = ReadValue(key, valueName, &v)) return e;
  if (v.type != REG_DWORD) return kErrorUnsupportedType;
  if (v.data.size() != sizeof(uint32_t)) return kErrorInvalidData;
  std::memcpy(out, v.data.data(), sizeof(uint32_t));
  return Ok;
}

LONG RegSetString(HKEY key, const char* valueName, std::string_view text, uint32_t type) {
  std::string data(text);
  return RegSetValueExA(key, valueName, type, reinterpret_cast<const uint8_t*>(data.c_str()),
                        static_cast<uint32_t>(data.size() + 1));
}

LONG RegSetDword(HKEY key, const char* valueName, uint32_t value) {
  uint8_t data[sizeof value];
  std::memcpy(data, &value, sizeof value);
  return RegSetValueExA(key, valueName, REG_DWORD, data, sizeof data);
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    Close();
    m_key = other.Release();
  }
  return *this;
}

// The held handle is closed only after the call, since it may be the parent.
LONG RegKey::Open(HKEY parent, const char* subKey, uint32_t samDesired) {
  HKEY opened = nullptr;
  LONG status = RegOpenKeyExA(parent, subKey, 0, samDesired, &opened);
  *this = RegKey(opened);
  return status;
}

LONG RegKey::Create(HKEY parent, const char* subKey, uint32_t options, uint32_t samDesired, uint32_t* disposition) {
  HKEY created = nullptr;
  LONG status = RegCreateKeyExA(parent, subKey, options, samDesired, &created, disposition);
  *this = RegKey(created);
  return status;
}

LONG RegKey::Close() {
  if (!m_key) return Ok;
  return RegCloseKey(Release());
}

}  // namespace qv::sys
