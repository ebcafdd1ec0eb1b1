// qvreg: reads and changes the registry from the command line, in the manner of the Windows "reg" tool.
//
//   qvreg query  <KEY> [/v <name> | /ve] [/s]
//   qvreg add    <KEY> [/v <name> | /ve] [/t <type>] [/s <separator>] [/d <data>] [/volatile] [/f]
//   qvreg delete <KEY> [/v <name> | /ve | /va] [/f]
//
// Exit status 0 on success, 1 on failure with one "ERROR: ..." line on stderr.

#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Timeouts.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qv::sys;

constexpr char kUsage[] =
    "Usage:\n"
    "  qvreg query  <KEY> [/v <name> | /ve] [/s]\n"
    "  qvreg add    <KEY> [/v <name> | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_MULTI_SZ|REG_DWORD|REG_BINARY|REG_NONE]\n"
    "               [/s <separator>] [/d <data>] [/volatile] [/f]\n"
    "  qvreg delete <KEY> [/v <name> | /ve | /va] [/f]\n"
    "KEY: HKLM, HKCU or HKCR (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT), then \\subkey...\n"
    "  /v   a value name      /ve  the default value     /va  every value of the key\n"
    "  /t   the value's type (REG_SZ when not given)   /d  its data (REG_DWORD: decimal or 0x hex;\n"
    "       REG_BINARY: hex digits; REG_MULTI_SZ: strings separated by \\0 or the /s separator)\n"
    "  /s   query: the key and all its subkeys         /volatile  a new key vanishes at restart\n"
    "  /f   no question before overwriting or deleting\n";

constexpr char kSyntax[] = "ERROR: Invalid syntax. Type \"qvreg /?\" for usage.";

struct Failure {
  std::string message;
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Message(LONG status) {
  switch (status) {
    case kErrorFileNotFound: return "ERROR: The system was unable to find the specified registry key or value.";
    case kErrorAccessDenied: return "ERROR: Access is denied.";
    case kErrorBadPathname:
    case kErrorInvalidParameter: return "ERROR: Invalid key name.";
    case kErrorChildMustBeVolatile: return "ERROR: Cannot create a stable subkey under a volatile parent key.";
    case kErrorKeyDeleted: return "ERROR: The registry key has been deleted.";
    default: return "ERROR: The registry operation failed (code=" + std::to_string(status) + ").";
  }
}

void Check(LONG status) {
  if (status != kErrorSuccess) throw Failure{Message(status)};
}

struct Command {
  std::string operation;
  HKEY root = nullptr;
  std::string rootName;  // the long name, as the output shows it
  std::string subKey;
  std::optional<std::string> valueName;  // "" for the default value
  bool allValues = false;
  std::optional<std::string> type;
  std::optional<std::string> data;
  std::optional<std::string> separator;
  bool isVolatile = false;
  bool force = false;
  bool recursive = false;

  std::string FullName() const { return subKey.empty() ? rootName : rootName + "\\" + subKey; }
};

void ParseKey(std::string_view text, Command* cmd) {
  size_t slash = text.find('\\');
  std::string_view root = text.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  struct Root {
    const char* shortName;
    const char* longName;
    HKEY key;
  };
  const Root roots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                        {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                        {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
  for (const Root& r : roots) {
    if (EqualNoCase(root, r.shortName) || EqualNoCase(root, r.longName)) {
      cmd->root = r.key;
      cmd->rootName = r.longName;
    }
  }
  if (!cmd->root) throw Failure{"ERROR: Invalid key name."};
  while (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
  cmd->subKey = rest;
}

Command Parse(int argc, char** argv) {
  if (argc < 3) throw Failure{kSyntax};
  Command cmd;
  cmd.operation = argv[1];
  for (const char* op : {"query", "add", "delete"})
    if (EqualNoCase(cmd.operation, op)) cmd.operation = op;
  if (cmd.operation != "query" && cmd.operation != "add" && cmd.operation != "delete") throw Failure{kSyntax};
  ParseKey(argv[2], &cmd);
  const bool add = cmd.operation == "add", query = cmd.operation == "query", del = cmd.operation == "delete";
  for (int i = 3; i < argc; ++i) {
    std::string_view opt = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw Failure{kSyntax};
      return argv[++i];
    };
    auto once = [&](bool taken) {
      if (taken) throw Failure{kSyntax};
    };
    if (EqualNoCase(opt, "/v")) {
      once(cmd.valueName.has_value() || cmd.allValues);
      cmd.valueName = next();
    } else if (EqualNoCase(opt, "/ve")) {
      once(cmd.valueName.has_value() || cmd.allValues);
      cmd.valueName = "";
    } else if (EqualNoCase(opt, "/va") && del) {
      once(cmd.valueName.has_value() || cmd.allValues);
      cmd.allValues = true;
    } else if (EqualNoCase(opt, "/t") && add) {
      once(cmd.type.has_value());
      cmd.type = next();
    } else if (EqualNoCase(opt, "/d") && add) {
      once(cmd.data.has_value());
      cmd.data = next();
    } else if (EqualNoCase(opt, "/s") && add) {
      once(cmd.separator.has_value());
      cmd.separator = next();
    } else if (EqualNoCase(opt, "/s") && query) {
      cmd.recursive = true;
    } else if (EqualNoCase(opt, "/volatile") && add) {
      cmd.isVolatile = true;
    } else if (EqualNoCase(opt, "/f") && (add || del)) {
      cmd.force = true;
    } else {
      throw Failure{kSyntax};
    }
  }
  return cmd;
}

// ---- query

struct Entry {
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

const char* TypeName(uint32_t type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_NONE: return "REG_NONE";
    default: return nullptr;
  }
}

std::string Hex(const std::vector<uint8_t>& data) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : data) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string Show(const Entry& e) {
  std::string name = e.name.empty() ? "(Default)" : e.name;
  const char* typeName = TypeName(e.type);
  std::string type = typeName ? typeName : "REG_0x" + std::to_string(e.type);
  std::string shown;
  const char* text = reinterpret_cast<const char*>(e.data.data());
  switch (e.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: shown.assign(text, strnlen(text, e.data.size())); break;
    case REG_MULTI_SZ:
      for (size_t pos = 0; pos < e.data.size() && e.data[pos] != 0;) {
        size_t len = strnlen(text + pos, e.data.size() - pos);
        if (!shown.empty()) shown += "\\0";
        shown.append(text + pos, len);
        pos += len + 1;
      }
      break;
    case REG_DWORD:
      if (e.data.size() == 4) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x",
                      e.data[0] | e.data[1] << 8 | e.data[2] << 16 | static_cast<uint32_t>(e.data[3]) << 24);
        shown = buf;
        break;
      }
      [[fallthrough]];
    default: shown = Hex(e.data);
  }
  return "    " + name + "    " + type + "    " + shown;
}

// Reads one value by name, or the index-th value when name is null.
LONG ReadEntry(HKEY key, const char* name, uint32_t index, Entry* out) {
  for (;;) {
    uint32_t size = 0;
    LONG rc;
    char nameBuf[16384];
    uint32_t cch = sizeof nameBuf;
    rc = name ? RegQueryValueExA(key, name, nullptr, nullptr, &size)
              : RegEnumValueA(key, index, nameBuf, &cch, nullptr, nullptr, &size);
    if (rc != kErrorSuccess) return rc;
    out->data.assign(size, 0);
    cch = sizeof nameBuf;
    rc = name ? RegQueryValueExA(key, name, &out->type, out->data.data(), &size)
              : RegEnumValueA(key, index, nameBuf, &cch, &out->type, out->data.data(), &size);
    if (rc == kErrorMoreData) continue;  // it grew between the two reads
    if (rc != kErrorSuccess) return rc;
    out->data.resize(size);
    out->name = name ? name : std::string(nameBuf, cch);
    return rc;
  }
}

std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  for (uint32_t i = 0;; ++i) {
    char buf[256];
    uint32_t cch = sizeof buf;
    LONG rc = RegEnumKeyExA(key, i, buf, &cch);
    if (rc == kErrorNoMoreItems) break;
    Check(rc);
    names.emplace_back(buf, cch);
  }
  return names;
}

// The value's name as it was created, which may differ in case from the one asked for.
std::string StoredValueName(HKEY key, const std::string& asked) {
  for (uint32_t i = 0;; ++i) {
    char buf[16384];
    uint32_t cch = sizeof buf;
    if (RegEnumValueA(key, i, buf, &cch, nullptr, nullptr, nullptr) != kErrorSuccess) return asked;
    if (EqualNoCase(std::string_view(buf, cch), asked)) return std::string(buf, cch);
  }
}

void QueryKey(HKEY key, const std::string& fullName, bool recursive) {
  std::cout << "\n" << fullName << "\n";
  for (uint32_t i = 0;; ++i) {
    Entry e;
    LONG rc = ReadEntry(key, nullptr, i, &e);
    if (rc == kErrorNoMoreItems) break;
    Check(rc);
    std::cout << Show(e) << "\n";
  }
  std::vector<std::string> subkeys = SubkeyNames(key);
  if (!recursive) {
    if (!subkeys.empty()) std::cout << "\n";
    for (const auto& s : subkeys) std::cout << fullName << "\\" << s << "\n";
    return;
  }
  for (const auto& s : subkeys) {
    RegKey sub;
    Check(sub.Open(key, s.c_str(), KEY_READ));
    QueryKey(sub.Get(), fullName + "\\" + s, true);
  }
}

void Query(const Command& cmd) {
  RegKey key;
  Check(key.Open(cmd.root, cmd.subKey.c_str(), KEY_READ));
  if (cmd.valueName) {
    Entry e;
    Check(ReadEntry(key.Get(), cmd.valueName->c_str(), 0, &e));
    e.name = StoredValueName(key.Get(), e.name);
    std::cout << "\n" << cmd.FullName() << "\n" << Show(e) << "\n\n";
    return;
  }
  QueryKey(key.Get(), cmd.FullName(), cmd.recursive);
  std::cout << "\n";
}

// ---- add and delete

bool Confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::cout << "\n";
    return false;
  }
  return EqualNoCase(answer, "y") || EqualNoCase(answer, "yes");
}

void Canceled() { throw Failure{"ERROR: The operation was canceled by the user."}; }

uint32_t ParseType(const std::optional<std::string>& text) {
  if (!text) return REG_SZ;
  for (uint32_t t : {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, REG_NONE})
    if (EqualNoCase(*text, TypeName(t))) return t;
  throw Failure{"ERROR: Invalid type \"" + *text + "\"."};
}

std::vector<uint8_t> ParseData(uint32_t type, const std::string& text, const std::string& separator) {
  std::vector<uint8_t> data;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      data.assign(text.begin(), text.end());
      data.push_back(0);
      return data;
    case REG_MULTI_SZ: {
      if (separator.empty()) throw Failure{kSyntax};
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end == start) throw Failure{"ERROR: Invalid syntax. Empty strings are not allowed in REG_MULTI_SZ."};
        data.insert(data.end(), text.begin() + start, text.begin() + end);
        data.push_back(0);
        start = end + separator.size();
      }
      data.push_back(0);
      return data;
    }
    case REG_DWORD: {
      const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
      std::string_view digits = hex ? std::string_view(text).substr(2) : std::string_view(text);
      uint64_t v = 0;
      bool ok = !digits.empty() && digits.size() <= (hex ? 8u : 10u);
      for (char c : digits) {
        int d = (c >= '0' && c <= '9') ? c - '0'
                : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                : -1;
        if (d < 0) ok = false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d < 0 ? 0 : d);
      }
      if (!ok || v > UINT32_MAX) throw Failure{"ERROR: Invalid syntax. Specify a valid numeric value for '/d'."};
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
      return data;
    }
    default: {
      std::string digits = text.size() % 2 ? "0" + text : text;
      for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        std::string pair = digits.substr(i, 2);
        unsigned long b = std::strtoul(pair.c_str(), &end, 16);
        if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0])))
          throw Failure{"ERROR: Invalid syntax. Specify hexadecimal digits for '/d'."};
        data.push_back(static_cast<uint8_t>(b));
      }
      return data;
    }
  }
}

void Add(const Command& cmd) {
  if (!cmd.valueName && (cmd.type || cmd.data || cmd.separator)) throw Failure{kSyntax};
  uint32_t type = ParseType(cmd.type);
  std::vector<uint8_t> data = ParseData(type, cmd.data.value_or(""), cmd.separator.value_or("\\0"));
  RegKey key;
  Check(key.Create(cmd.root, cmd.subKey.c_str(), cmd.isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                   KEY_ALL_ACCESS));
  if (cmd.valueName) {
    const char* name = cmd.valueName->c_str();
    bool exists = RegQueryValueExA(key.Get(), name, nullptr, nullptr, nullptr) == kErrorSuccess;
    if (exists && !cmd.force &&
        !Confirm("Value " + (cmd.valueName->empty() ? std::string("(Default)") : *cmd.valueName) +
                 " exists, overwrite"))
      Canceled();
    Check(RegSetValueExA(key.Get(), name, type, data.data(), static_cast<uint32_t>(data.size())));
  }
  std::cout << "The operation completed successfully.\n";
}

void Delete(const Command& cmd) {
  if (!cmd.valueName && !cmd.allValues) {
    if (cmd.subKey.empty()) throw Failure{Message(kErrorAccessDenied)};
    RegKey probe;
    Check(probe.Open(cmd.root, cmd.subKey.c_str(), KEY_READ));
    if (!cmd.force && !Confirm("Permanently delete the registry key " + cmd.FullName())) Canceled();
    Check(RegDeleteTreeA(cmd.root, cmd.subKey.c_str()));
  } else {
    RegKey key;
    Check(key.Open(cmd.root, cmd.subKey.c_str(), KEY_READ | KEY_SET_VALUE));
    std::vector<std::string> names;
    if (cmd.allValues) {
      for (uint32_t i = 0;; ++i) {
        char buf[16384];
        uint32_t cch = sizeof buf;
        LONG rc = RegEnumValueA(key.Get(), i, buf, &cch, nullptr, nullptr, nullptr);
        if (rc == kErrorNoMoreItems) break;
        Check(rc);
        names.emplace_back(buf, cch);
      }
    } else {
      Check(RegQueryValueExA(key.Get(), cmd.valueName->c_str(), nullptr, nullptr, nullptr));
      names.push_back(*cmd.valueName);
    }
    std::string question = cmd.allValues ? "Delete all values under the registry key " + cmd.FullName()
                                         : "Delete the registry value " +
                                               (names[0].empty() ? std::string("(Default)") : names[0]);
    if (!cmd.force && !Confirm(question)) Canceled();
    for (const auto& n : names) Check(RegDeleteValueA(key.Get(), n.c_str()));
  }
  std::cout << "The operation completed successfully.\n";
}

int Run(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "/?" || std::string_view(argv[1]) == "-?" ||
                    std::string_view(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  try {
    Command cmd = Parse(argc, argv);
    if (cmd.operation == "query") Query(cmd);
    else if (cmd.operation == "add") Add(cmd);
    else Delete(cmd);
    return 0;
  } catch (const Failure& f) {
    std::cout << std::flush;
    std::cerr << f.message << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qv::sys::ApplyTimeoutsFromEnvironment();
  return Run(argc, argv);
}
