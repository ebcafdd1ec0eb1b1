#pragma once
// What the driver's tests share: a kernel on a manual clock, PCI bus 0 with two boards ready to plug (lines 0x0B and
// 0x0A), the driver object and its service key in the test's own registry, and the event-log entries read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/KaiDeviceState.h"
#include "driver/KaiStartup.h"
#include "ScriptedBoard.h"
#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/ManualClock.h"
#include "platform/kernel/PciBus.h"
#include "platform/sys/Registry.h"
#include "tests/support/TestRoot.h"

namespace qv::driver::testing {

inline constexpr char16_t kServiceKey[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\QvMpg";
inline constexpr char kServiceKeyWin32[] = "System\\CurrentControlSet\\Services\\QvMpg";

/// One event-log entry as the driver filled it.
struct LoggedEvent {
  ULONG code = 0;
  std::string text;
  std::vector<UCHAR> dump;
  UCHAR major = 0;          // the major function code the driver gave
  ULONG ioControlCode = 0;  // the control code the driver gave
};

/// The entries logged so far, oldest first.
inline std::vector<LoggedEvent> Events() {
  std::vector<LoggedEvent> events;
  for (const std::vector<UCHAR>& entry : qv::kernel::ErrorLog::Instance().Entries()) {
    IO_ERROR_LOG_PACKET packet{};
    std::memcpy(&packet, entry.data(), std::min(entry.size(), sizeof packet));
    LoggedEvent event;
    event.code = static_cast<ULONG>(packet.ErrorCode);
    event.major = packet.MajorFunctionCode;
    event.ioControlCode = packet.IoControlCode;
    const size_t dump = offsetof(IO_ERROR_LOG_PACKET, DumpData);
    event.dump.assign(entry.begin() + dump, entry.begin() + dump + packet.DumpDataSize);
    for (size_t at = packet.StringOffset; at + 1 < entry.size() && (entry[at] | entry[at + 1]) != 0; at += 2) {
      event.text.push_back(static_cast<char>(entry[at]));
    }
    events.push_back(std::move(event));
  }
  return events;
}

/// The texts of the entries logged so far, oldest first.
inline std::vector<std::string> EventTexts() {
  std::vector<std::string> texts;
  for (const LoggedEvent& event : Events()) texts.push_back(event.text);
  return texts;
}

/// How many entries carry `text`.
inline size_t CountEvents(const std::string& text) {
  const std::vector<std::string> texts = EventTexts();
  return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

/// The first entry with `text`; a failure when there is none.
inline LoggedEvent FindEvent(const std::string& text) {
  for (LoggedEvent& event : Events()) {
    if (event.text == text) return event;
  }
  ADD_FAILURE() << "no event \"" << text << "\"";
  return {};
}

/// A 32-bit dump, as the driver dumps its words.
inline std::vector<UCHAR> DumpOf(ULONG value) {
  std::vector<UCHAR> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

/// Words dumped one after the other.
inline std::vector<UCHAR> DumpOfWords(const std::vector<ULONG>& words) {
  std::vector<UCHAR> bytes(words.size() * sizeof(ULONG));
  if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

/// The PCI slot number of device `device`, function 0.
inline ULONG SlotOf(ULONG device) {
  PCI_SLOT_NUMBER slot{};
  slot.u.bits.DeviceNumber = device;
  return slot.u.AsULONG;
}

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() {
    qv::kernel::ErrorLog::Instance().Clear();
    RtlInitUnicodeString(&m_registryPath, kServiceKey);
    // Installing the driver made its service key.
    qv::sys::RegKey service;
    EXPECT_EQ(0, service.Create(qv::sys::HKEY_LOCAL_MACHINE, kServiceKeyWin32));
  }
  ~DriverTest() override {
    Unload();
    for (auto& [bus, device] : m_plugged) bus->Unplug(device);
    qv::kernel::ErrorLog::Instance().Clear();
  }

  void Plug(qv::kernel::PciBus& bus, ULONG device, qv::kernel::PciDeviceModel& board) {
    bus.Plug(device, board);
    m_plugged.emplace_back(&bus, device);
  }

  /// Another PCI bus, which lives as long as the test.
  qv::kernel::PciBus& NewBus(ULONG number) {
    return *m_buses.emplace_back(std::make_unique<qv::kernel::PciBus>(number));
  }
  /// Another board, which lives as long as the test; no two live boards may share an interrupt line.
  ScriptedBoard& NewBoard(UCHAR interruptLine, const qv::kernel::PciIdentity& identity = kBoardIdentity) {
    return *m_boards.emplace_back(std::make_unique<ScriptedBoard>(interruptLine, identity));
  }
  /// Another device model, which lives as long as the test (past the driver's unload and its unplugging).
  template <typename Model, typename... Args>
  Model& NewModel(Args&&... args) {
    auto model = std::make_unique<Model>(std::forward<Args>(args)...);
    Model& made = *model;
    m_models.push_back(std::move(model));
    return made;
  }

  /// Creates the service key's "DebugLog" subkey, which makes the driver verbose.
  void EnableDebugLog() {
    qv::sys::RegKey key;
    ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, (std::string(kServiceKeyWin32) + "\\DebugLog").c_str()));
  }

  NTSTATUS Load() {
    const NTSTATUS status = DriverEntry(&m_driver, &m_registryPath);
    m_loaded = NT_SUCCESS(status);
    return status;
  }

  void Unload() {
    if (!m_loaded) return;
    m_loaded = false;
    qv::kernel::UnpublishDriver(&m_driver);
    m_driver.DriverUnload(&m_driver);
  }

  /// The device of board `number`, or null.
  PDEVICE_OBJECT Device(ULONG number) {
    for (PDEVICE_OBJECT device = m_driver.DeviceObject; device != nullptr; device = device->NextDevice) {
      if (StateOf(device)->DeviceNumber == number) return device;
    }
    return nullptr;
  }
  PKAI_DEVICE_STATE State(ULONG number) {
    PDEVICE_OBJECT device = Device(number);
    return device != nullptr ? StateOf(device) : nullptr;
  }

  /// "NumOfCard" as the manager reads it; nullopt when it cannot.
  static std::optional<uint32_t> NumOfCard() {
    qv::sys::RegKey key;
    if (key.Open(qv::sys::HKEY_LOCAL_MACHINE, (std::string(kServiceKeyWin32) + "\\Parameters").c_str()) != 0) {
      return std::nullopt;
    }
    uint32_t count = 0;
    if (qv::sys::RegGetDword(key.Get(), "NumOfCard", &count) != 0) return std::nullopt;
    return count;
  }

  qv::test::TempRoot m_root;
  qv::kernel::ManualClock m_clock;
  qv::kernel::Kernel m_kernel{m_clock};
  qv::kernel::PciBus m_bus0{0};
  ScriptedBoard m_board3{0x0B};
  ScriptedBoard m_board9{0x0A};
  std::vector<std::unique_ptr<qv::kernel::PciBus>> m_buses;
  std::vector<std::unique_ptr<ScriptedBoard>> m_boards;
  std::vector<std::unique_ptr<qv::kernel::PciDeviceModel>> m_models;
  DRIVER_OBJECT m_driver{};
  UNICODE_STRING m_registryPath{};
  bool m_loaded = false;
  std::vector<std::pair<qv::kernel::PciBus*, ULONG>> m_plugged;
};

}  // namespace qv::driver::testing
