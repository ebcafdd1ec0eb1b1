#include "manager/JamPlayerEntry.h"

#include <atomic>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "manager/DelayLoop.h"
#include "manager/FirmwareFile.h"
#include "manager/JamHost.h"
#include "manager/StaplJamPlayer.h"
#include "platform/stapl/PlayerStatus.h"
#include "platform/sys/File.h"
#include "platform/sys/TickCount.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::manager {

namespace {

std::atomic<JamPlayer*> g_player{nullptr};  // null: the STAPL player

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// The codes the entry logs its failures with: its own result for the host's failures, -1 for the program's.
constexpr int32_t kEntryFailure = 1;
constexpr int32_t kProgramFailure = -1;

// The texts of the program's exit codes and of the player's statuses are the player's (platform/stapl); they
// are string literals, so their data is terminated.
const char* ExitCodeText(int32_t code) { return stapl::ExitCodeText(code).data(); }

const char* StatusText(int32_t status) {
  const std::string_view text = stapl::PlayerStatusText(status);
  return text.empty() ? nullptr : text.data();
}

void TraceCrc(const JamCrcResult& crc) {
  switch (crc.outcome) {
    case JamCrcResult::Outcome::kMatched:
      g_LogObject.PrintTrace("CRC matched: CRC value = %04X\n", crc.actual);
      break;
    case JamCrcResult::Outcome::kNotFound:
      g_LogObject.PrintTrace("Expected CRC not found, actual CRC value = %04X\n", crc.actual);
      break;
    case JamCrcResult::Outcome::kMismatch:
      g_LogObject.PrintTrace("CRC mismatch: expected %04X, actual %04X\n", crc.expected, crc.actual);
      break;
    case JamCrcResult::Outcome::kError:
      g_LogObject.PrintTrace("CRC function returned error code %d\n", crc.errorCode);
      break;
  }
}

// Reads the whole file; on failure logs why and returns false.
bool ReadProgram(const char* path, std::unique_ptr<uint8_t[]>* image, uint32_t* size) {
  if (!path || !sys::FileExists(path, nullptr)) {
    stream::LogError(kEntryFailure, "Error: can't access file \"%s\"\n", path ? path : "");
    return false;
  }
  FirmwareFile file;
  int64_t length = 0;
  if (!file.Open(path) || !file.Size(&length)) {
    stream::LogError(kEntryFailure, "Error: can't open file \"%s\"\n", path);
    return false;
  }
  // The image is held whole in memory and handed over as one span: a file past 2^32 - 1 bytes cannot be.
  if (length > UINT32_MAX) {
    stream::LogError(kEntryFailure, "Error: can't allocate memory (%d Kbytes)\n", length / 1024);
    return false;
  }
  *size = static_cast<uint32_t>(length);
  image->reset(new (std::nothrow) uint8_t[*size == 0 ? 1 : *size]);
  if (!*image) {
    stream::LogError(kEntryFailure, "Error: can't allocate memory (%d Kbytes)\n", *size / 1024);
    return false;
  }
  if (!file.ReadExactly(image->get(), *size)) {
    stream::LogError(kEntryFailure, "Error reading file \"%s\"\n", path);
    return false;
  }
  return true;
}

}  // namespace

void SetJamPlayer(JamPlayer* player) { g_player.store(player); }

JamPlayer* CurrentJamPlayer() {
  JamPlayer* player = g_player.load();
  return player != nullptr ? player : &StaplJamPlayer::Instance();
}

int RunJamPlayer(JamPlayer* player, sys::DeviceHandle device, const char* path) {
  std::unique_ptr<uint8_t[]> image;
  uint32_t size = 0;
  if (!ReadProgram(path, &image, &size)) return kFailure;
  if (!player) {
    stream::LogError(kEntryFailure, "Error: no STAPL player\n");
    return kFailure;
  }
  const std::span<const uint8_t> program(image.get(), size);

  (void)CalibrateDelayLoop();
  TraceCrc(player->CheckCrc(program));
  for (const auto& [key, value] : player->NoteFields(program)) {
    g_LogObject.PrintTrace("NOTE \"%s\" = \"%s\"\n", key, value);
  }

  JamHost host(device);
  const std::vector<std::string> initList{"DO_CONFIGURE=1"};
  const uint32_t started = sys::GetTickCount();
  const JamRunResult run = player->Execute(program, initList, host);
  const uint32_t seconds = (sys::GetTickCount() - started) / 1000;

  int result = kFailure;
  if (run.status == 0) {
    if (run.exitCode == 0) {
      g_LogObject.PrintTrace("Exit code = %d... %s\n", run.exitCode, ExitCodeText(run.exitCode));
      result = kSuccess;
    } else {
      stream::LogError(kProgramFailure, "Exit code = %d... %s\n", run.exitCode, ExitCodeText(run.exitCode));
    }
  } else if (const char* text = StatusText(run.status)) {
    g_LogObject.PrintTrace("Error at address %ld: %s.\nProgram terminated.\n", run.errorAddress, text);
  } else {
    g_LogObject.PrintTrace("Unknown error code %ld\n", run.status);
  }
  g_LogObject.PrintTrace("Elapsed time = %02u:%02u:%02u\n", seconds / 3600, seconds / 60 % 60, seconds % 60);

  // The program's last clocks may still wait in the buffer: the configuration is only done once they are sent.
  if (host.Pending() > 0 && !host.Flush()) result = kFailure;
  return result;
}

}  // namespace qv::manager
