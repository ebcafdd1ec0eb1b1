#include "manager/jobs/VOBNavigation.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "manager/CEncObject.h"
#include "platform/sys/WinPath.h"
#include "stream/areas/CAllocArea.h"
#include "stream/files/CNFileStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "stream/mux/CVOBUList.h"

using qv::stream::LogError;

namespace {

std::atomic<uint64_t> g_splitPartSize{kVOBSplitPartSize};

constexpr uint32_t kNone = 0x3FFFFFFF;
constexpr uint32_t kPack = 2048;

struct SearchEntry {
  uint32_t offset, flag31, flag30;
  uint32_t Word() const { return offset | (flag31 ? 0x80000000u : 0) | (flag30 ? 0x40000000u : 0); }
};

/// 0.5 s steps 1..15, then 10, 30, 60 and 120 s.
uint32_t StepTicks(uint32_t step) {
  static constexpr uint32_t kLong[4] = {900000, 2700000, 5400000, 10800000};
  return step < 15 ? 45000 * (step + 1) : kLong[step - 15];
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool IsNamedPipe(const char* name) {
  if (qv::sys::IsLocalPipeName(name)) return true;
  struct stat st {};
  const std::string path = qv::sys::ToNativePath(name);
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

/// The VOBU search table of VOBU i, written into the pack at its DSI positions.
void FillSearchEntries(const std::vector<SVOBUInfo>& v, uint32_t startPTM, uint32_t i, uint8_t* pack) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  auto S = [&](uint32_t k) { return k == 0 ? startPTM : v[k - 1].udwEndPTM; };
  auto A = [&](uint32_t k) { return v[k].udwNV_PCKAddress; };
  const SearchEntry none{kNone, 0, 0};

  SearchEntry next = i + 1 < n ? SearchEntry{A(i + 1) - A(i), v[i + 1].isVideo, 0} : none;
  SearchEntry prev = i > 0 ? SearchEntry{A(i) - A(i - 1), v[i - 1].isVideo, 0} : none;
  SearchEntry nextVideo{kNone, 1, 0}, prevVideo{kNone, 1, 0};
  for (uint32_t k = i + 1; k < n; ++k)
    if (v[k].isVideo) { nextVideo.offset = A(k) - A(i); break; }
  for (uint32_t k = i; k-- > 0;)
    if (v[k].isVideo) { prevVideo.offset = A(i) - A(k); break; }

  SearchEntry fwd[19], bwd[19];
  // Forward: one cursor that only moves forward across the steps.
  uint32_t k = i;
  bool past = false;
  for (uint32_t step = 0; step < 19; ++step) {
    const int64_t t = StepTicks(step);
    uint32_t videoPassed = 0;
    while (!past && int64_t{v[k].udwEndPTM} - int64_t{S(i)} <= t) {
      if (k + 1 >= n) {
        past = true;
        break;
      }
      ++k;
      if (v[k].isVideo) ++videoPassed;
    }
    const uint32_t flag30 = step < 15 ? 0 : videoPassed;
    fwd[step] = past ? SearchEntry{kNone, 0, flag30} : SearchEntry{A(k) - A(i), v[k].isVideo, flag30};
  }
  // Backward: a second cursor that only moves backward.
  int64_t b = i;
  for (uint32_t step = 0; step < 19; ++step) {
    const int64_t t = StepTicks(step);
    uint32_t videoPassed = 0;
    while (b >= 0 && int64_t{S(i)} - int64_t{S(static_cast<uint32_t>(b))} <= t) {
      --b;
      if (b >= 0 && v[b].isVideo) ++videoPassed;
    }
    const uint32_t flag30 = step < 15 ? 0 : videoPassed;
    if (b < 0) {
      bwd[step] = SearchEntry{kNone, 0, flag30};
    } else {
      const uint32_t kb = static_cast<uint32_t>(b);
      bwd[step] = SearchEntry{A(i) - A(kb), v[kb].isVideo, flag30};
    }
  }

  PutU32(pack + 1265, nextVideo.Word());
  for (uint32_t j = 0; j < 4; ++j) PutU32(pack + 1269 + 4 * j, fwd[18 - j].Word());   // 240, 120, 60, 20
  for (uint32_t j = 0; j < 15; ++j) PutU32(pack + 1285 + 4 * j, fwd[14 - j].Word());  // 15 down to 1
  PutU32(pack + 1345, next.Word());
  PutU32(pack + 1349, prev.Word());
  for (uint32_t j = 0; j < 15; ++j) PutU32(pack + 1353 + 4 * j, bwd[j].Word());       // 1 up to 15
  for (uint32_t j = 0; j < 4; ++j) PutU32(pack + 1413 + 4 * j, bwd[15 + j].Word());   // 20, 60, 120, 240
  PutU32(pack + 1429, prevVideo.Word());
}

}  // namespace

namespace qv::stream {

uint64_t VOBSplitPartSize() { return g_splitPartSize.load(); }

ScopedVOBSplitPartSize::ScopedVOBSplitPartSize(uint64_t size) : m_saved(g_splitPartSize.exchange(size)) {}
ScopedVOBSplitPartSize::~ScopedVOBSplitPartSize() { g_splitPartSize.store(m_saved); }

}  // namespace qv::stream

int32_t GetSplitFileSize(const CEncParam* param, uint32_t limit[2]) {
  SqvVOBParam vob{};
  const int32_t status = param->GetVOBParam(&vob);
  if (status < 0) return status;
  if (vob.isUserParam && !vob.isSplitFile) {
    g_LogObject.PrintTrace("No split VOB mode\n");
    return GetNoSplitFileSize(limit);
  }
  qv::stream::SplitWords(qv::stream::VOBSplitPartSize(), limit);
  return 0;
}

int32_t GetNoSplitFileSize(uint32_t limit[2]) {
  qv::stream::SplitWords(kFileStreamNoSplit, limit);
  return 0;
}

int32_t VOBNavigationWrite(const CEncParam* param, const CVOBUList* list) {
  uint16_t outType = 0;
  int32_t status = param->GetOutType(&outType);
  if (status < 0) return status;
  void* out = nullptr;
  status = param->GetOutPointer(&out, 0);
  if (status < 0) return status;
  const char* name = nullptr;
  uint32_t start[2] = {0, 0};
  if (outType == kQvOutTypeTarget) {
    const auto* target = static_cast<const SqvOutTarget*>(out);
    name = target->szFileName;
    start[0] = target->udwStartPosHigh;
    start[1] = target->udwStartPosLow;
  } else {
    name = static_cast<const char*>(out);
  }
  if (!name) return LogError(kErrVOBNavNothingData, "VOBNavigationWriteFile Nothing Data\n");
  // A pipe's reader has the packs already; there is nothing to read back.
  if (IsNamedPipe(name)) {
    g_LogObject.PrintTrace("VOB output is a named pipe: no navigation write-back\n");
    return 0;
  }
  uint32_t limit[2] = {};
  status = GetSplitFileSize(param, limit);
  if (status < 0) return status;
  std::unique_ptr<CNFileStream> file(new (std::nothrow) CNFileStream);
  if (!file) return LogError(kErrVOBNavStreamAlloc, "Can't create CNFileStream\n");
  status = file->Open(name, limit, kFileStreamUpdate, 0);
  if (status < 0) return status;
  status = VOBNavigationWriteFile(list, file.get(), start);
  file->Close();
  return status;
}

int32_t VOBNavigationWriteFile(const CVOBUList* list, CStream* stream, const uint32_t start[2]) {
  if (!list) return LogError(kErrVOBNavNothingData, "VOBNavigationWriteFile Nothing Data\n");
  uint32_t count = 0, endPTM = 0, startPTM = 0;
  int32_t status = list->GetCount(&count);
  if (status < 0) return status;
  status = list->GetVOB_V_E_PTM(&endPTM);
  if (status < 0) return status;
  g_LogObject.PrintTrace("udwVOB_V_E_PTM %d\n", endPTM);
  status = list->GetVOBStartPTM(&startPTM);
  if (status < 0) return status;
  if (count == 0) return 0;

  std::vector<SVOBUInfo> records(count);
  for (uint32_t i = 0; i < count; ++i) {
    status = list->Get(i, &records[i]);
    if (status < 0) return status;
  }
  const uint64_t base = qv::stream::JoinWords(start);
  for (uint32_t i = 0; i < count; ++i) {
    const SVOBUInfo& r = records[i];
    {
      const uint32_t a = r.udwNV_PCKAddress, e = r.udwEndPTM, se = r.udwSeqEndPTM, ea = r.uwVOBU_EA,
                     r1 = r.uw1stRefEA, r2 = r.uw2ndRefEA, r3 = r.uw3rdRefEA, sync = r.uwA_SYNCA, vid = r.isVideo;
      g_LogObject.PrintTrace("Navigation Pack %d", i);
      for (uint32_t value : {a, e, se, ea, r1, r2, r3, sync}) g_LogObject.PrintTrace(" %d ", value);
      g_LogObject.PrintTrace(" %d\n", vid);
    }
    uint32_t pos[2];
    qv::stream::SplitWords(base + uint64_t{r.udwNV_PCKAddress} * kPack, pos);
    status = stream->Seek(kStreamSeekBegin, pos);
    if (status < 0) return status;
    CPluralArea* read = nullptr;
    uint32_t got = 0, end = 0;
    status = stream->Read(&read, kPack, &got, &end);
    if (status < 0) return status;
    std::unique_ptr<CPluralArea> readOwner(read);
    std::unique_ptr<CAllocArea> copy(new (std::nothrow) CAllocArea);
    if (!copy || copy->Open(kPack) < 0) return LogError(kErrVOBNavAreaAlloc, "Can't allocate NV_PCK area\n");
    if (!read || got != kPack) return LogError(kErrFileStreamLackOfData, "Can't read NV_PCK %d\n", i);
    status = copy->Copy(read);
    if (status < 0) return status;
    readOwner.reset();
    uint8_t* pack = nullptr;
    uint32_t size = 0;
    status = copy->Index(0, &pack, &size);
    if (status < 0) return status;

    FillSearchEntries(records, startPTM, i, pack);
    PutU32(pack + 61, r.udwEndPTM);
    PutU32(pack + 65, r.udwSeqEndPTM);
    PutU32(pack + 1039, r.uwVOBU_EA);
    PutU32(pack + 1043, r.uw1stRefEA);
    PutU32(pack + 1047, r.uw2ndRefEA);
    PutU32(pack + 1051, r.uw3rdRefEA);
    PutU32(pack + 1079, endPTM);
    pack[1433] = static_cast<uint8_t>(r.uwA_SYNCA >> 8);
    pack[1434] = static_cast<uint8_t>(r.uwA_SYNCA);
    {
      const uint32_t ea = r.uwVOBU_EA;
      g_LogObject.PrintTrace("VOBU_EA %d\n", ea);
    }

    uint32_t back[2];
    qv::stream::SplitWords(static_cast<uint64_t>(-int64_t{kPack}), back);
    status = stream->Seek(kStreamSeekCurrent, back);
    if (status < 0) return status;
    status = stream->Write(copy.get(), 0x0800);
    if (status < 0) return status;
    copy.release();  // the stream took it
  }
  return 0;
}
