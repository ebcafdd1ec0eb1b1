#pragma once
// The navigation write-back of a finished VOB file: every NV_PCK recorded in the VOBU table is read back and the
// fields known only once the VOB was complete (VOBU end times and last pack, reference-picture ends, A_SYNCA, the
// VOB's end time and the VOBU search table) are filled in place. Also the part size of split VOB files.

#include <cstdint>

class CEncParam;
class CStream;
class CVOBUList;

enum VOBNavigationStatus : int32_t {
  kErrVOBNavStreamAlloc = -21234,
  kErrVOBNavAreaAlloc = -21235,
  kErrVOBNavNothingData = -31790,
};

/// Size of each part of a split VOB file: 2048 bytes short of 1 GiB.
constexpr uint64_t kVOBSplitPartSize = 0x3FFFF800;

/// The part limit of the job's VOB output (two words, high first): kVOBSplitPartSize (or the size a test set
/// through qv::stream::ScopedVOBSplitPartSize), or no split when the job's VOB parameters are the user's and
/// ask for no split. The job's own failure codes pass through.
[[nodiscard]] int32_t GetSplitFileSize(const CEncParam* param, uint32_t limit[2]);
/// The limit of an output that is never split. Always 0.
int32_t GetNoSplitFileSize(uint32_t limit[2]);

/// The whole write-back for one job whose VOB went to a file (output type 2 or 3): opens the file (its parts)
/// again for update, rewrites every NV_PCK of the table and closes it. A named pipe cannot be read back: the
/// write-back then does nothing and returns 0. Any failure is returned (logged where it happened).
[[nodiscard]] int32_t VOBNavigationWrite(const CEncParam* param, const CVOBUList* list);

/// The per-pack loop over an open stream whose VOB starts at byte `start` (two words, high first).
/// kErrVOBNavNothingData without a table; the stream's and the table's failures pass through.
[[nodiscard]] int32_t VOBNavigationWriteFile(const CVOBUList* list, CStream* stream, const uint32_t start[2]);

namespace qv::stream {

/// The part size split VOB outputs get now (kVOBSplitPartSize unless a test changed it).
uint64_t VOBSplitPartSize();

/// Lets a test split VOB files into small parts for its scope. Set it only while no encode runs.
class ScopedVOBSplitPartSize {
 public:
  explicit ScopedVOBSplitPartSize(uint64_t size);
  ~ScopedVOBSplitPartSize();
  ScopedVOBSplitPartSize(const ScopedVOBSplitPartSize&) = delete;
  ScopedVOBSplitPartSize& operator=(const ScopedVOBSplitPartSize&) = delete;

 private:
  uint64_t m_saved;
};

}  // namespace qv::stream
