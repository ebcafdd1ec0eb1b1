#include "platform/mci/DeckConfig.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "platform/mci/TapeRecord.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"

namespace qv::mci {
namespace {

constexpr const char* kCommandNames[] = {"open", "close", "play",  "seek", "stop",   "pause",
                                         "set",  "status", "ff",   "rw",   "shuttle"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool ParseUnsigned(const std::string& text, uint32_t low, uint32_t high, uint32_t* out) {
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  const uint32_t value = static_cast<uint32_t>(std::stoul(text));
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

bool ParseSigned(const std::string& text, int32_t limit, int32_t* out) {
  const bool negative = !text.empty() && text[0] == '-';
  uint32_t magnitude = 0;
  if (!ParseUnsigned(negative ? text.substr(1) : text, 0, static_cast<uint32_t>(limit), &magnitude)) return false;
  *out = negative ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude);
  return true;
}

bool ParseFlag(const std::string& text, bool* out) {
  const std::string v = Lower(text);
  if (v == "1" || v == "on" || v == "yes") {
    *out = true;
  } else if (v == "0" || v == "off" || v == "no") {
    *out = false;
  } else {
    return false;
  }
  return true;
}

// "hh:mm:ss:ff", 25 frames at most (a PAL deck's) are checked when the tape is made.
bool ParseTimeCode(const std::string& text, uint32_t* out) {
  unsigned h, m, s, f;
  char end;
  if (text.size() != 11 || std::sscanf(text.c_str(), "%2u:%2u:%2u:%2u%c", &h, &m, &s, &f, &end) != 4) return false;
  if (h > 23 || m > 59 || s > 59 || f > 29) return false;
  *out = PackTimeCode(h, m, s, f);
  return true;
}

bool ParseCommand(const std::string& text, std::string* out) {
  const std::string v = Lower(text);
  if (!v.empty() && std::find(std::begin(kCommandNames), std::end(kCommandNames), v) == std::end(kCommandNames)) {
    return false;
  }
  *out = v;
  return true;
}

}  // namespace

DeckConfig ReadDeckConfig() {
  const std::string path = sys::Root() + "/machine.ini";
  DeckConfig config;
  std::vector<char> names(8192);
  (void)sys::GetPrivateProfileSectionNamesA(names.data(), static_cast<uint32_t>(names.size()), path.c_str());
  bool present = false;
  for (const char* name = names.data(); *name != '\0'; name += std::char_traits<char>::length(name) + 1) {
    present = present || Lower(name) == "deck";
  }
  if (!present) return config;  // no deck connected
  config.power = true;
  std::vector<char> keys(8192);
  (void)sys::GetPrivateProfileStringA("Deck", nullptr, "", keys.data(), static_cast<uint32_t>(keys.size()),
                                      path.c_str());

  using Parser = std::function<bool(const std::string&)>;
  const std::map<std::string, Parser> parsers = {
      {"power", [&](const std::string& v) { return ParseFlag(v, &config.power); }},
      {"remote", [&](const std::string& v) { return ParseFlag(v, &config.remote); }},
      {"tape",
       [&](const std::string& v) {
         const std::string l = Lower(v);
         if (l != "in" && l != "out") return false;
         config.tapeIn = l == "in";
         return true;
       }},
      {"tapestart", [&](const std::string& v) { return ParseTimeCode(v, &config.tapeStart); }},
      {"tapeminutes", [&](const std::string& v) { return ParseUnsigned(v, 1, 600, &config.tapeMinutes); }},
      {"dropframe", [&](const std::string& v) { return ParseFlag(v, &config.dropFrame); }},
      {"windspeed", [&](const std::string& v) { return ParseUnsigned(v, 1, 100, &config.windSpeed); }},
      {"timescale", [&](const std::string& v) { return ParseUnsigned(v, 1, 1000, &config.timeScale); }},
      {"notready", [&](const std::string& v) { return ParseFlag(v, &config.notReady); }},
      {"seekoffframes", [&](const std::string& v) { return ParseSigned(v, 100'000, &config.seekOffFrames); }},
      {"seekoffonceframes", [&](const std::string& v) { return ParseSigned(v, 100'000, &config.seekOffOnceFrames); }},
      {"failcommand", [&](const std::string& v) { return ParseCommand(v, &config.failCommand); }},
      {"failtries", [&](const std::string& v) { return ParseUnsigned(v, 0, 1'000'000, &config.failTries); }},
      {"failerror", [&](const std::string& v) { return ParseUnsigned(v, 257, 65535, &config.failError); }},
      {"slowcommand", [&](const std::string& v) { return ParseCommand(v, &config.slowCommand); }},
      {"slowms", [&](const std::string& v) { return ParseUnsigned(v, 0, 3'600'000, &config.slowMs); }},
  };
  const sys::ProfileFile file(path.c_str());
  for (const char* key = keys.data(); *key != '\0'; key += std::char_traits<char>::length(key) + 1) {
    char value[256];
    (void)file.GetString("Deck", key, "", value, sizeof value);
    const auto parser = parsers.find(Lower(key));
    if (parser == parsers.end() || !parser->second(value)) {
      const std::string line = std::string("[Deck] ") + key + "=" + value + ": " +
                               (parser == parsers.end() ? "not a key of the deck" : "bad value") +
                               "; the deck counts as switched off\n";
      sys::OutputDebugStringA(line.c_str());
      DeckConfig off;
      off.power = false;
      return off;
    }
  }
  return config;
}

}  // namespace qv::mci
