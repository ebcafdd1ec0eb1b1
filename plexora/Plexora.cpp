#include "plexora/Plexora.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "platform/sys/File.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Profile.h"
#include "platform/sys/SharedMemory.h"
#include "plexora/MuxJob.h"
#include "plexora/MuxSharedParam.h"
#include "plexora/PlexoraManager.h"
#include "plexora/PlexoraStatus.h"
#include "stream/areas/CAllocArea.h"
#include "stream/files/qvmanFile.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace sys = qv::sys;
using qv::stream::LogError;

namespace qv::plexora {

namespace {

void Console(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void PrintStatus(int32_t status) {
  std::printf("Status = %d \n", status);
  std::fflush(stdout);
}

/// A name cut to its field would name another file: the job is refused instead.
int32_t NameTooLong(const char* key) {
  return LogError(kErrNameTooLong, "%s too long (more than %d characters)\n", key, static_cast<int>(kMuxPathSize - 1));
}

/// Copies the record's field, always terminated; false when the field holds no terminator.
bool CopyPath(const char* from, char* to) {
  std::memcpy(to, from, kMuxPathSize - 1);
  to[kMuxPathSize - 1] = '\0';  // the controller's text may fill its field without a terminator
  return std::memchr(from, '\0', kMuxPathSize) != nullptr;
}

/// The size of the video file, or false when it cannot be opened.
bool VideoFileSize(const char* path, uint64_t* size) {
  sys::FileHandle h =
      sys::CreateFileA(path, sys::GENERIC_READ, sys::FILE_SHARE_READ, sys::OPEN_EXISTING, sys::FILE_ATTRIBUTE_NORMAL);
  if (h == sys::kInvalidHandleValue) return false;
  int64_t n = 0;
  bool ok = sys::GetFileSizeEx(h, &n);
  sys::CloseHandle(h);
  *size = ok ? static_cast<uint64_t>(n) : 0;
  return ok;
}

/// A bare INI name is the current folder's file (the profile calls would look in the Windows directory).
std::string IniPathOf(const char* arg) {
  std::string path = arg;
  if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos) path = "./" + path;
  return path;
}

}  // namespace

int32_t ReadSharedJob(const MuxSharedParam& record, char (*paths)[260], STSCondition* cond) {
  *cond = STSCondition{};
  const char* fields[4] = {record.szInputVideoFileName, record.szInputAudio1FileName,
                           record.szInputAudio2FileName, record.szOutputFileName};
  const char* keys[4] = {kIniVideo, kIniAudio1, kIniAudio2, kIniOutput};
  int32_t status = 0;
  for (int i = 0; i < 4; ++i) {
    if (!CopyPath(fields[i], paths[i]) && status == 0) status = NameTooLong(keys[i]);
  }
  cond->szInputVideoFileName = paths[0];
  cond->szInputAudio1FileName = paths[1];
  cond->szInputAudio2FileName = paths[2];
  cond->szOutputFileName = paths[3];
  cond->udwTimingOfInsertPSI = record.udwTimingOfInsertPSI;
  cond->udwSystemRate = static_cast<uint32_t>(record.udwSystemRate);
  cond->uwVideoPID = record.uwVideoPID;
  cond->uwAudio1PID = record.uwAudio1PID;
  cond->uwAudio2PID = record.uwAudio2PID;
  cond->uwMapPID = record.uwMapPID;
  return status;
}

int32_t ReadIniJob(const char* iniPath, char (*paths)[260], STSCondition* cond) {
  *cond = STSCondition{};
  const char* keys[4] = {kIniVideo, kIniAudio1, kIniAudio2, kIniOutput};
  int32_t status = 0;
  for (int i = 0; i < 4; ++i) {
    // One character more than the field holds tells a name that fits from one that the read would cut.
    char value[kMuxPathSize + 1] = {};
    const uint32_t n =
        sys::GetPrivateProfileStringA(kIniSection, keys[i], kIniMissingText, value, sizeof value, iniPath);
    if (n >= kMuxPathSize && status == 0) status = NameTooLong(keys[i]);
    std::memcpy(paths[i], value, kMuxPathSize - 1);
    paths[i][kMuxPathSize - 1] = '\0';
  }
  cond->szInputVideoFileName = paths[0];
  cond->szInputAudio1FileName = paths[1];
  cond->szInputAudio2FileName = paths[2];
  cond->szOutputFileName = paths[3];
  cond->udwSystemRate = sys::GetPrivateProfileIntA(kIniSection, kIniSystemRate, -1, iniPath);
  cond->uwVideoPID = sys::GetPrivateProfileIntA(kIniSection, kIniVideoPID, -1, iniPath);
  cond->uwAudio1PID = sys::GetPrivateProfileIntA(kIniSection, kIniAudio1PID, -1, iniPath);
  cond->uwAudio2PID = sys::GetPrivateProfileIntA(kIniSection, kIniAudio2PID, -1, iniPath);
  cond->uwMapPID = sys::GetPrivateProfileIntA(kIniSection, kIniMapPID, -1, iniPath);
  cond->udwTimingOfInsertPSI = kIniPSIInterval;
  return status;
}

int ExitCodeOf(const PlexoraResult& result) {
  return result.runStatus == 0 && result.finalStatus == 0 ? kExitSuccess : kExitFailure;
}

PlexoraResult PlexoraMain(int argc, const char* const* argv) {
  PlexoraResult result;
  qv::stream::SetAllocAreaFailureWithSize(true);  // the multiplexer's line names the size
  MuxSharedParam* shared = nullptr;
  char paths[4][kMuxPathSize] = {};
  STSCondition cond{};
  int32_t nameStatus = 0;  // a job whose names do not fit is refused once its status can be stored

  std::unique_ptr<sys::SharedMemory> record = sys::SharedMemory::Open(kMuxSharedParamName, sizeof(MuxSharedParam));
  if (record) {
    shared = static_cast<MuxSharedParam*>(record->Data());
    nameStatus = ReadSharedJob(*shared, paths, &cond);
  } else if (sys::GetLastError() != sys::kErrorFileNotFound) {
    Console("Failed to File-Mapping! \n");
    result.runStatus = result.finalStatus = kErrFileMapping;
    return result;
  } else {
    if (argc != 2) {
      Console("This Program cannot be Executed alone! \n");
      result.runStatus = result.finalStatus = kErrExecutedAlone;
      return result;
    }
    std::string ini = IniPathOf(argv[1]);
    if (std::FILE* test = std::fopen(ini.c_str(), "r")) {
      std::fclose(test);
    } else {
      Console("Ini-File Open Error! \n");
      result.runStatus = result.finalStatus = kErrIniOpen;
      return result;
    }
    nameStatus = ReadIniJob(ini.c_str(), paths, &cond);
  }
  cond.fuwStreamFlags = kTSJobStreamFlags;

  auto store = [&](int32_t status) {
    if (shared) SharedWord(shared, offsetof(MuxSharedParam, dwMuxStatus)).store(static_cast<uint32_t>(status));
  };

  (void)qvmanFInit();
  int32_t rc = 0;
  auto manager = std::unique_ptr<qv::plexora::PlexoraManager>(new (std::nothrow) qv::plexora::PlexoraManager(nullptr, nullptr, &rc));
  if (!manager || rc != 0) {
    if (!manager) {
      g_LogObject.PrintError("# Error: %d : ", kErrAllocManObject);
      g_LogObject.PrintError("Cannot alloc for CManObject\n");
      rc = kErrAllocManObject;
    }
    PrintStatus(rc);
    store(rc);
    result.runStatus = result.finalStatus = rc;
    return result;
  }

  g_LogObject.PrintTrace("qvCreateEncObject start =====\n");
  g_LogObject.PrintTrace("Input arg:\n");
  g_LogObject.PrintTrace("hQV = 0x%08X (input)\n", 0);

  if (nameStatus != 0) {
    PrintStatus(nameStatus);
    store(nameStatus);
    result.runStatus = result.finalStatus = nameStatus;
    return result;
  }

  uint64_t videoSize = 0;
  if (!VideoFileSize(cond.szInputVideoFileName, &videoSize)) {
    Console("Video-File Open Error! \n");
    store(kErrVideoOpen);
    result.runStatus = result.finalStatus = kErrVideoOpen;
    return result;
  }

  g_LogObject.PrintTrace("== Mux Encode Object Create ==\n");
  qv::plexora::MuxEncObject* job = nullptr;
  int32_t status = manager->CreateEncObject(&cond, &job);
  if (status == 0) status = RunMuxJob(job, shared, videoSize);

  PrintStatus(status);
  store(status);
  g_LogObject.PrintTrace("qvCreateEncObject end =====\n");
  g_LogObject.PrintTrace("stat = %d\n", status);
  g_LogObject.PrintTrace("=====\n");

  int32_t final = job ? manager->EndEncObject(job) : status;
  record.reset();
  manager.reset();
  PrintStatus(final);
  result.runStatus = status;
  result.finalStatus = final;
  return result;
}

}  // namespace qv::plexora
