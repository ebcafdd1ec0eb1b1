#include "manager/Download.h"

#include <optional>
#include <string>

#include "driver/QvMpgIoctl.h"
#include "manager/BoardDevice.h"
#include "manager/DspDownload.h"
#include "manager/FirmwareList.h"
#include "manager/FpgaStatus.h"
#include "manager/JamHost.h"
#include "manager/JamPlayerEntry.h"
#include "manager/RealBoardDevice.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::manager {

namespace {

using stream::LogError;

void Warn(const char* line) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning("%s\n", line);
}

// After a failed download the board may still be busy with it: stop it, drop what this thread has pending on the
// device, and wake the download path again for the next try. Each step is tried whatever the one before gave.
void Recover(Sqv23Handle* handle) {
  if (qv23EncAction(handle, qvmanABORT) != 0) Warn("Failed qv23EncAction( , qvmanABORT )! ");
  if (qv23EncIOCancel(handle) != 0) Warn("Failed qv23EncIOCancel()! ");
  if (qv23EncDLWakeUp(handle) != 0) Warn("Failed qv23EncDLWakeUp()! ");
}

// A failed download can leave the board's base address disturbed; the driver writes back the one it found at start.
bool RestoreBar0(Sqv23Handle* handle) {
  return qv23EncIoControl(handle->hDevice, KAICTRL_RESTORE_BAR0, nullptr, 0, nullptr, 0) == 1;
}

// A configuration program may end with success without configuring anything: the FPGA is cleared before it runs,
// so that a design it holds afterwards is the program's.
bool ClearFpga(Sqv23Handle* handle) {
  JamHost host(handle->hDevice);
  return LoadFpgaInstruction(host, kFpgaInstructionConfigure) && host.Flush();
}

// The FPGA itself says whether it holds a design. Its status is traced; a failure is logged as the player entry
// logs its own.
bool FpgaConfigured(Sqv23Handle* handle) {
  JamHost host(handle->hDevice);
  const std::optional<uint8_t> status = ReadFpgaStatus(host);
  if (!status || !host.Flush()) return false;
  g_LogObject.PrintTrace("FPGA status = %02X\n", *status);
  if ((*status & kFpgaStatusConfigured) != 0) return true;
  LogError(1, "Error: FPGA holds no configured design\n");
  return false;
}

void TraceBoardInformation(Sqv23Handle* handle) {
  SqvQVInfo info{};
  // Only a trace of the board's state before and after: a board that cannot tell still gets its download.
  (void)qv23EncGetInfo(handle, &info);
}

int32_t RunSequence(Sqv23Handle* handle, const char* oldMode, const char* newMode) {
  FirmwareFiles before;
  FirmwareFiles after;
  if (const int32_t status = ReadFirmwareList(oldMode, &before); status != 0) return status;
  if (const int32_t status = ReadFirmwareList(newMode, &after); status != 0) return status;
  TraceBoardInformation(handle);

  int32_t status = 0;
  bool woken = false;
  int failedPasses = 0;
  for (;;) {
    g_LogObject.PrintTrace("Download FPGA check\n");
    if (after.fpga != before.fpga) {
      g_LogObject.PrintTrace("Download FPGA %s\n", after.fpga);
      status = qv23EncDLWakeUp(handle);
      if (status == 0) {
        for (int attempt = 0; attempt < kFpgaTries; ++attempt) {
          status = qv23EncDownloadVPP(handle, after.fpga.c_str());
          if (status == 0) break;
          g_LogObject.PrintWarning("! Warning : ");
          g_LogObject.PrintWarning("Failed Download VPP, Retry : %d \n", attempt);
          if (!RestoreBar0(handle)) return LogError(kErrRestoreBar0Fpga, "DL wakeup\n");
        }
      }
      woken = true;
      if (status < 0) return status;
    } else if (status < 0) {
      // The wake-up of the pass before failed and there is no configuration to wake it again.
      return status;
    }

    g_LogObject.PrintTrace("Download ADSP and VDSP check\n");
    if (after.adsp == before.adsp && after.vdsp == before.vdsp && after.fpga == before.fpga) break;

    g_LogObject.PrintTrace("Download ADSP %s and VDSP %s\n", after.adsp, after.vdsp);
    if (!woken) {
      status = qv23EncDLWakeUp(handle);
      if (status < 0) continue;
      woken = true;
    }

    g_LogObject.PrintTrace("Download VDSP\n");
    status = qv23EncDownloadVDSP(handle, after.vdsp.c_str());
    if (status < 0) {
      Warn("Failed Download VDSP, Retry! ");
      if (!RestoreBar0(handle)) return LogError(kErrRestoreBar0Vdsp, "Failed DL wakeup\n");
    } else {
      g_LogObject.PrintTrace("Download ADSP\n");
      status = qv23EncDownloadADSP(handle, after.adsp.c_str());
      if (status < 0) {
        Warn("Failed Download ADSP, Retry! ");
        if (!RestoreBar0(handle)) return LogError(kErrRestoreBar0Adsp, "Failed DL wakeup\n");
      } else {
        status = qv23EncReset(handle);
        break;
      }
    }

    // A failed pass: the DSP starts the next one from a reset, up to the last pass.
    if (++failedPasses >= kDownloadPasses) break;
    status = qv23EncReset(handle);
    if (status < 0) return status;
  }
  TraceBoardInformation(handle);
  return status;
}

}  // namespace

}  // namespace qv::manager

using qv::manager::kErrAdspNullHandle;
using qv::manager::kErrDownloadNullHandle;
using qv::manager::kErrJamPlayer;
using qv::manager::kErrVdspNullHandle;
using qv::manager::kErrVppNullHandle;

int32_t qv23EncDownload(Sqv23Handle* handle, const char* oldMode, const char* newMode) {
  if (!handle) return kErrDownloadNullHandle;
  const int32_t status = qv::manager::RunSequence(handle, oldMode, newMode);
  if (status < 0) qv::stream::LogError(status, "Download\n");
  return status;
}

int32_t qv23EncDownloadVPP(Sqv23Handle* handle, const char* fpgaFile) {
  if (!handle) return kErrVppNullHandle;
  if (qv::manager::ClearFpga(handle) &&
      qv::manager::RunJamPlayer(qv::manager::CurrentJamPlayer(), handle->hDevice, fpgaFile) == 0 &&
      qv::manager::FpgaConfigured(handle)) {
    return 0;
  }
  qv::stream::LogError(kErrJamPlayer, "Failed JamPlayer Download! \n");
  qv::manager::Recover(handle);
  return kErrJamPlayer;
}

int32_t qv23EncDownloadVDSP(Sqv23Handle* handle, const char* vdspFile) {
  if (!handle) return kErrVdspNullHandle;
  const int32_t status = qv::manager::DownloadVdspProgram(handle, vdspFile);
  if (status < 0) qv::manager::Recover(handle);
  return status;
}

int32_t qv23EncDownloadADSP(Sqv23Handle* handle, const char* adspFile) {
  if (!handle) return kErrAdspNullHandle;
  const int32_t status = qv::manager::DownloadAdspProgram(handle, adspFile);
  if (status < 0) qv::manager::Recover(handle);
  return status;
}
