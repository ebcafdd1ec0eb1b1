#include "manager/FirmwareList.h"

#include "manager/Download.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::manager {

namespace {

constexpr char kListFile[] = "KrMpgFm.mod";
// A value may fill a Windows path buffer: up to 260 characters.
constexpr uint32_t kMaxValue = 260;

}  // namespace

int32_t ReadFirmwareList(const char* mode, FirmwareFiles* out) {
  // A null mode would ask the profile for its section names: read it as a mode with no section.
  if (!mode) mode = "";
  const std::string windows = sys::WindowsDir();
  const std::string list = windows + "\\" + kListFile;
  g_LogObject.PrintTrace("IniFileName %s\n", list);
  struct Key {
    const char* name;
    int32_t missing;
    std::string FirmwareFiles::*file;
  };
  static constexpr Key kKeys[] = {
      {"ADSP", kErrNoKeyADSP, &FirmwareFiles::adsp},
      {"VDSP", kErrNoKeyVDSP, &FirmwareFiles::vdsp},
      {"FPGA", kErrNoKeyFPGA, &FirmwareFiles::fpga},
      {"MPG", kErrNoKeyMPG, &FirmwareFiles::mpg},
  };
  FirmwareFiles files;
  for (const Key& key : kKeys) {
    // One character more than a name may hold, so that a longer name is refused rather than cut into the name
    // of another file.
    char value[kMaxValue + 2] = {};
    const uint32_t length = sys::GetPrivateProfileStringA(mode, key.name, "", value, sizeof value, list.c_str());
    if (length == 0) return stream::LogError(key.missing, "Nothing Key %s %s\n", key.name, mode);
    if (length > kMaxValue) return stream::LogError(key.missing, "Too long Key %s %s\n", key.name, mode);
    files.*key.file = windows + "\\" + value;
    g_LogObject.PrintTrace("%s %s\n", key.name, files.*key.file);
  }
  *out = std::move(files);
  return 0;
}

}  // namespace qv::manager
