#pragma once
// The multiplexer program's manager object: its own shared manager record "Plex-Ora Manager Parameter", distinct
// from the encoder manager library's, and the encoder objects of its transport-stream jobs.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "manager/EncObjectReaper.h"
#include "plexora/MuxEncObject.h"

namespace qv::sys {
class SharedMemory;
}

class CManParam;
class CManStatus;

namespace qv::plexora {

constexpr const char kPlexoraManagerMapName[] = "Plex-Ora Manager Parameter";
constexpr const char kPlexoraKeyPath[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\Plexora";
constexpr size_t kPlexoraManagerRecordSize = 1184;
constexpr size_t kPlexoraStatusOffset = 904;
/// The version record the first process writes into the status part.
constexpr const char kPlexoraManagerVersion[] = "1.00 for Windows";
constexpr uint32_t kPlexoraMinorVersion = 0;
constexpr uint32_t kPlexoraMajorVersion = 1;
constexpr uint32_t kPlexoraCompileNo = 1;

/// One per process. The first process that creates the record fills the parameter part from the registry key
/// (kPlexoraKeyPath by default) and the status part with the version record and 4 board and 4 encoder-object
/// slots; later processes use the record as they find it. The accessors take no lock.
class PlexoraManager {
 public:
  /// *status 0, -11105 ("Mapped file open failed (%d)"), -12103, -11104, -31161 or an allocation failure; the
  /// caller deletes an object whose construction failed. Null names mean the program's own.
  PlexoraManager(const char* mapName, const char* keyPath, int32_t* status);
  ~PlexoraManager();
  PlexoraManager(const PlexoraManager&) = delete;
  PlexoraManager& operator=(const PlexoraManager&) = delete;

  /// Makes the job's encoder object (no board) and registers it in the first empty slot ("CManStatus::There is
  /// no space to regist Enc Object", -31180). On failure nothing is left and *out is null.
  [[nodiscard]] int32_t CreateEncObject(const STSCondition* cond, MuxEncObject** out);
  /// Unregisters the object ("CManStatus::Illegal Enc Object", -31182, leaves it) and deletes it; the framework's
  /// encoder object inside goes at once, or once a thread of it that still runs has ended.
  [[nodiscard]] int32_t EndEncObject(MuxEncObject* object);

  CManParam* Param() const { return m_pParam.get(); }
  CManStatus* Status() const { return m_pStatus.get(); }
  /// The mapped record (kPlexoraManagerRecordSize bytes), or null.
  const uint8_t* Record() const;
  bool IsFirst() const { return m_isFirst; }

 private:
  int32_t CreateViews(uint8_t* view, const char* key, bool first);

  std::unique_ptr<qv::sys::SharedMemory> m_hMappedFile;
  std::unique_ptr<CManParam> m_pParam;
  std::unique_ptr<CManStatus> m_pStatus;
  bool m_isFirst = false;
  qv::manager::EncObjectReaper m_reaper;  // drained before the record goes: kept objects read views of it
};

}  // namespace qv::plexora
