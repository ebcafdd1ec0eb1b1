#include "platform/stapl/tests/ScanChain.h"

namespace qv::stapl::test {

Tap NextTap(Tap state, bool tms) {
  switch (state) {
    case Tap::kReset: return tms ? Tap::kReset : Tap::kIdle;
    case Tap::kIdle: return tms ? Tap::kDrSelect : Tap::kIdle;
    case Tap::kDrSelect: return tms ? Tap::kIrSelect : Tap::kDrCapture;
    case Tap::kDrCapture: return tms ? Tap::kDrExit1 : Tap::kDrShift;
    case Tap::kDrShift: return tms ? Tap::kDrExit1 : Tap::kDrShift;
    case Tap::kDrExit1: return tms ? Tap::kDrUpdate : Tap::kDrPause;
    case Tap::kDrPause: return tms ? Tap::kDrExit2 : Tap::kDrPause;
    case Tap::kDrExit2: return tms ? Tap::kDrUpdate : Tap::kDrShift;
    case Tap::kDrUpdate: return tms ? Tap::kDrSelect : Tap::kIdle;
    case Tap::kIrSelect: return tms ? Tap::kReset : Tap::kIrCapture;
    case Tap::kIrCapture: return tms ? Tap::kIrExit1 : Tap::kIrShift;
    case Tap::kIrShift: return tms ? Tap::kIrExit1 : Tap::kIrShift;
    case Tap::kIrExit1: return tms ? Tap::kIrUpdate : Tap::kIrPause;
    case Tap::kIrPause: return tms ? Tap::kIrExit2 : Tap::kIrPause;
    case Tap::kIrExit2: return tms ? Tap::kIrUpdate : Tap::kIrShift;
    case Tap::kIrUpdate: return tms ? Tap::kDrSelect : Tap::kIdle;
  }
  return Tap::kReset;
}

const char* TapName(Tap state) {
  static const char* const kNames[] = {"RESET",    "IDLE",     "DRSELECT",  "DRCAPTURE", "DRSHIFT",  "DREXIT1",
                                       "DRPAUSE",  "DREXIT2",  "DRUPDATE",  "IRSELECT",  "IRCAPTURE", "IRSHIFT",
                                       "IREXIT1",  "IRPAUSE",  "IREXIT2",   "IRUPDATE"};
  return kNames[static_cast<size_t>(state)];
}

std::vector<bool> BitsOf(uint64_t value, size_t count) {
  std::vector<bool> bits(count);
  for (size_t i = 0; i < count && i < 64; ++i) bits[i] = ((value >> i) & 1) != 0;
  return bits;
}

uint64_t ValueOf(const std::vector<bool>& bits) {
  uint64_t value = 0;
  for (size_t i = 0; i < bits.size() && i < 64; ++i) value |= static_cast<uint64_t>(bits[i]) << i;
  return value;
}

ScanChain::ScanChain() : ScanChain(std::vector<ChainDevice>(1)) {}

ScanChain::ScanChain(std::vector<ChainDevice> chain) : devices(std::move(chain)) {}

bool ScanChain::JtagIo(bool tms, bool tdi, bool readTdo, bool* tdo) {
  if (failJtagAt && clocks.size() == *failJtagAt) return false;
  clocks.push_back({tms, tdi, readTdo, state});

  // TDO shows the last device's bit 0 while shifting; outside the shift states the line floats high.
  bool out = true;
  if (state == Tap::kDrShift || state == Tap::kIrShift) {
    bool carry = tdi;
    for (ChainDevice& device : devices) {
      const bool leaving = device.shift.empty() ? carry : device.shift.front();
      if (!device.shift.empty()) {
        device.shift.erase(device.shift.begin());
        device.shift.push_back(carry);
      }
      carry = leaving;
    }
    out = carry;
  } else if (state == Tap::kIrCapture) {
    for (ChainDevice& device : devices) device.shift = BitsOf(device.irCapture, device.irLength);
  } else if (state == Tap::kDrCapture) {
    for (ChainDevice& device : devices) {
      const auto it = device.registers.find(device.instruction);
      device.shift = it == device.registers.end() ? BitsOf(0, 1) : BitsOf(it->second.capture, it->second.length);
    }
  }

  state = NextTap(state, tms);
  if (state == Tap::kIrUpdate) {
    for (ChainDevice& device : devices) {
      device.instruction = ValueOf(device.shift);
      device.instructions.push_back(device.instruction);
    }
  } else if (state == Tap::kDrUpdate) {
    for (ChainDevice& device : devices) device.updates.emplace_back(device.instruction, device.shift);
  } else if (state == Tap::kReset) {
    for (ChainDevice& device : devices) device.instruction = device.resetInstruction;
  }
  if (readTdo) *tdo = out;
  return true;
}

bool ScanChain::Delay(uint32_t microseconds) {
  if (failDelay) return false;
  delays.emplace_back(clocks.size(), microseconds);
  return true;
}

std::vector<bool> ScanChain::Tms() const {
  std::vector<bool> tms;
  for (const Clock& clock : clocks) tms.push_back(clock.tms);
  return tms;
}

std::vector<bool> ScanChain::Tdi() const {
  std::vector<bool> tdi;
  for (const Clock& clock : clocks) tdi.push_back(clock.tdi);
  return tdi;
}

std::string ScanChain::TmsText(size_t from, size_t to) const {
  std::string text;
  for (size_t i = from; i < clocks.size() && i < to; ++i) text += clocks[i].tms ? '1' : '0';
  return text;
}

}  // namespace qv::stapl::test
