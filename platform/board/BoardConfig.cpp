#include "platform/board/BoardConfig.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace qv::board {

namespace {

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A decimal or 0x-hexadecimal number no larger than `max`.
bool ParseNumber(const std::string& value, uint64_t max, uint64_t* out) {
  const std::string text = Trim(value);
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  if (!std::isxdigit(static_cast<unsigned char>(*digits))) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(digits, &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || number > max) return false;
  *out = number;
  return true;
}

// Names separated by commas, each one of `names` (a bit each); an empty list is no bits.
bool ParseBits(const std::string& value, const std::vector<std::pair<const char*, uint32_t>>& names, uint32_t* out,
               std::string* bad) {
  uint32_t bits = 0;
  size_t start = 0;
  const std::string text = Lower(value);
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string name = Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (name.empty()) continue;
    bool known = false;
    for (const auto& [candidate, bit] : names) {
      if (name == candidate) {
        bits |= bit;
        known = true;
      }
    }
    if (!known) {
      *bad = name;
      return false;
    }
  }
  *out = bits;
  return true;
}

const std::vector<std::pair<const char*, uint32_t>> kAudioDeviceNames = {
    {"connect", kAudioDeviceConnected}, {"digital", kAudioDigitalIn}, {"analog", kAudioAnalogIn}};
const std::vector<std::pair<const char*, uint32_t>> kVideoDeviceNames = {
    {"connect", kVideoDeviceConnected}, {"d1", kVideoD1},
    {"svideo", kVideoSVideo},           {"composite", kVideoComposite},
    {"componentmode", kVideoComponentMode}, {"component", kVideoComponent}};

// One key: reads its value into the config, or says what is wrong with it.
using KeyReader = std::function<bool(const std::string& value, BoardConfig& config, std::string* why)>;

template <typename Field>
KeyReader Number(Field BoardConfig::*field, uint64_t max) {
  return [field, max](const std::string& value, BoardConfig& config, std::string* why) {
    uint64_t number = 0;
    if (!ParseNumber(value, max, &number)) {
      *why = "is not a number from 0 to " + std::to_string(max);
      return false;
    }
    config.*field = static_cast<Field>(number);
    return true;
  };
}

template <typename Field>
KeyReader Identity(Field kernel::PciIdentity::*field, uint64_t max) {
  return [field, max](const std::string& value, BoardConfig& config, std::string* why) {
    uint64_t number = 0;
    if (!ParseNumber(value, max, &number)) {
      *why = "is not a number from 0 to " + std::to_string(max);
      return false;
    }
    config.identity.*field = static_cast<Field>(number);
    return true;
  };
}

KeyReader Fault(uint32_t FaultKnobs::*field, uint32_t max = kMaxFaultCount) {
  return [field, max](const std::string& value, BoardConfig& config, std::string* why) {
    uint64_t number = 0;
    if (!ParseNumber(value, max, &number)) {
      *why = "is not a count from 0 to " + std::to_string(max);
      return false;
    }
    config.faults.*field = static_cast<uint32_t>(number);
    return true;
  };
}

KeyReader Devices(uint32_t BoardConfig::*field, const std::vector<std::pair<const char*, uint32_t>>& names) {
  return [field, &names](const std::string& value, BoardConfig& config, std::string* why) {
    std::string bad;
    if (!ParseBits(value, names, &(config.*field), &bad)) {
      std::string known;
      for (const auto& [name, bit] : names) known += std::string(known.empty() ? "" : ", ") + name;
      *why = "names the device \"" + bad + "\" (known: " + known + ")";
      return false;
    }
    return true;
  };
}

const std::map<std::string, KeyReader>& Readers() {
  static const std::map<std::string, KeyReader> readers = {
      {"vendorid", Identity(&kernel::PciIdentity::vendorId, 0xFFFF)},
      {"deviceid", Identity(&kernel::PciIdentity::deviceId, 0xFFFF)},
      {"subsystemvendorid", Identity(&kernel::PciIdentity::subsystemVendorId, 0xFFFF)},
      {"subsystemid", Identity(&kernel::PciIdentity::subsystemId, 0xFFFF)},
      {"revisionid", Identity(&kernel::PciIdentity::revisionId, 0xFF)},
      {"interruptline",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         uint64_t number = 0;
         // 0xFF means "no line" in PCI configuration space.
         if (!ParseNumber(value, 0xFE, &number)) {
           *why = "is not an interrupt line from 0 to 254";
           return false;
         }
         config.interruptLine = static_cast<uint8_t>(number);
         return true;
       }},
      {"typecode", Number(&BoardConfig::typeCode, UINT32_MAX)},
      {"serialnumber", Number(&BoardConfig::serialNumber, UINT32_MAX)},
      {"audiodevices", Devices(&BoardConfig::audioDevices, kAudioDeviceNames)},
      {"videodevices", Devices(&BoardConfig::videoDevices, kVideoDeviceNames)},
      {"aifrevision", Number(&BoardConfig::aifRevision, 3)},
      {"sram",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         uint64_t number = 0;
         if (!ParseNumber(value, 2, &number) || number == 0) {
           *why = "is not 1 or 2";
           return false;
         }
         config.sramBanks = static_cast<uint32_t>(number);
         return true;
       }},
      {"receivebufferkb", Number(&BoardConfig::receiveBufferKBytes, 0xFF)},
      {"pacing",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         const std::string text = Lower(Trim(value));
         if (text == "realtime") {
           config.pacing = Pacing::kRealTime;
         } else if (text == "unpaced") {
           config.pacing = Pacing::kUnpaced;
         } else if (text == "manual") {
           config.pacing = Pacing::kManual;
         } else {
           *why = "is not \"realtime\", \"unpaced\" or \"manual\"";
           return false;
         }
         return true;
       }},
      {"livesource",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         const std::string text = Trim(value);
         if (text.empty()) {
           *why = "names no source (\"pattern\" or a media file)";
           return false;
         }
         config.liveSource = Lower(text) == "pattern" ? "" : text;
         return true;
       }},
      {"livetimecode",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         const std::string text = Trim(value);
         if (Lower(text) == "none") {
           config.liveHasTimeCode = false;
           config.liveTimeCode.reset();
           return true;
         }
         // hh:mm:ss:ff, each two digits; whether the frame exists at the job's rate is the start's to say.
         const auto digits = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
         bool good = text.size() == 11;
         for (size_t i = 0; good && i < text.size(); ++i) {
           good = i % 3 == 2 ? text[i] == ':' : std::isdigit(static_cast<unsigned char>(text[i])) != 0;
         }
         if (!good || digits(0) >= 24 || digits(3) >= 60 || digits(6) >= 60 || digits(9) >= 30) {
           *why = "is neither a time code hh:mm:ss:ff nor \"none\"";
           return false;
         }
         config.liveHasTimeCode = true;
         config.liveTimeCode = TimeCode{static_cast<uint8_t>(digits(0)), static_cast<uint8_t>(digits(3)),
                                        static_cast<uint8_t>(digits(6)), static_cast<uint8_t>(digits(9))};
         return true;
       }},
      {"livedropframe",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         const std::string text = Lower(Trim(value));
         if (text != "yes" && text != "no") {
           *why = "is not \"yes\" or \"no\"";
           return false;
         }
         config.liveDropFrame = text == "yes";
         return true;
       }},
      {"transmitstall",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         if (Lower(Trim(value)) == "hold") {
           config.faults.transmitStallReads = kStallUntilReleased;
           return true;
         }
         uint64_t number = 0;
         if (!ParseNumber(value, kMaxFaultCount, &number)) {
           *why = "is neither a count of status reads from 0 to " + std::to_string(kMaxFaultCount) + " nor \"hold\"";
           return false;
         }
         config.faults.transmitStallReads = static_cast<uint32_t>(number);
         return true;
       }},
      {"transmitstallafter", Fault(&FaultKnobs::transmitStallAfterWords, kMaxStallAfterWords)},
      {"ackdelay", Fault(&FaultKnobs::ackDelayMs, kMaxAckDelayMs)},
      {"ackdrop", Fault(&FaultKnobs::dropAcks)},
      {"wrongletter", Fault(&FaultKnobs::wrongLetterAcks)},
      {"badsync", Fault(&FaultKnobs::badSyncAcks)},
      {"errorstatuscount", Fault(&FaultKnobs::errorStatusCommands)},
      {"errorstatus",
       [](const std::string& value, BoardConfig& config, std::string* why) {
         uint64_t number = 0;
         if (!ParseNumber(value, 0xFFFF, &number) || number == 0) {
           // The host carries a board status in the low 16 bits of its last status word.
           *why = "is not a board status from 1 to 65535";
           return false;
         }
         config.faults.errorStatus = static_cast<uint32_t>(number);
         return true;
       }},
      {"oversizeack", Fault(&FaultKnobs::oversizeAcks)},
      {"oversizewords", Fault(&FaultKnobs::oversizeWords, kMaxOversizeWords)},
      {"truncatedack", Fault(&FaultKnobs::truncatedAcks)},
      {"truncatedwords", Fault(&FaultKnobs::truncatedWords, kMaxOversizeWords)},
      {"dmaunmapped", Fault(&FaultKnobs::unmappedDmaLists)},
      {"resetafterblocks", Fault(&FaultKnobs::resetRequestAfterBlocks)},
      {"failafterblocks", Fault(&FaultKnobs::failureAfterBlocks)},
      {"stormafterblocks", Fault(&FaultKnobs::stormAfterBlocks)},
      {"storminterrupts", Fault(&FaultKnobs::stormInterrupts)},
      {"stuckafterblocks", Fault(&FaultKnobs::stuckLineAfterBlocks)},
      {"strayafterblocks", Fault(&FaultKnobs::strayAckAfterBlocks)},
  };
  return readers;
}

}  // namespace

bool ParseBoardConfig(const std::map<std::string, std::string>& keys, BoardConfig* out, std::string* error) {
  BoardConfig config;
  for (const auto& [key, value] : keys) {
    if (key == "slot") continue;  // the machine description's
    const auto reader = Readers().find(key);
    if (reader == Readers().end()) {
      if (error) *error = key + " = \"" + value + "\": not a key of a board";
      return false;
    }
    std::string why;
    if (!reader->second(value, config, &why)) {
      if (error) *error = key + " = \"" + value + "\": the value " + why;
      return false;
    }
  }
  // "errorstatus" alone refuses one command; with "errorstatuscount" that many.
  if (keys.count("errorstatus") && !keys.count("errorstatuscount")) config.faults.errorStatusCommands = 1;
  *out = config;
  return true;
}

}  // namespace qv::board
