#include "platform/media/AviFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/media/AviFileObject.h"
#include "platform/media/AviStreamObject.h"
#include "platform/media/FrameDecoder.h"
#include "platform/sys/WinPath.h"

namespace qv::media {

struct AviFileHandle {
  std::shared_ptr<const AviFileObject> file;
};
struct AviStreamHandle {
  AviStreamObject stream;
};
struct GetFrameHandle {
  std::unique_ptr<FrameDecoder> decoder;
};

namespace {

std::atomic<int> g_initCount{0};

/// The handles of one kind that are open, so that a stale or foreign handle is refused instead of followed.
template <typename T>
class OpenHandles {
 public:
  T* Add(std::unique_ptr<T> handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_open.insert(handle.get());
    return handle.release();
  }
  bool IsOpen(const T* handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    return handle && m_open.count(handle) != 0;
  }
  /// Removes the handle and hands it back for destruction; null when it is not open.
  std::unique_ptr<T> Remove(T* handle) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!handle || m_open.erase(handle) == 0) return nullptr;
    return std::unique_ptr<T>(handle);
  }

 private:
  std::mutex m_lock;
  std::unordered_set<const T*> m_open;
};

OpenHandles<AviFileHandle>& Files() {
  static OpenHandles<AviFileHandle> files;
  return files;
}
OpenHandles<AviStreamHandle>& Streams() {
  static OpenHandles<AviStreamHandle> streams;
  return streams;
}
OpenHandles<GetFrameHandle>& Decoders() {
  static OpenHandles<GetFrameHandle> decoders;
  return decoders;
}

HRESULT CopyRecord(const void* record, size_t size, void* out, int32_t outSize) {
  if (!out || outSize < 0) return AVIERR_BADPARAM;
  std::memset(out, 0, static_cast<size_t>(outSize));
  std::memcpy(out, record, std::min(size, static_cast<size_t>(outSize)));
  return AVIERR_OK;
}

}  // namespace

void AVIFileInit() { g_initCount.fetch_add(1); }

void AVIFileExit() { g_initCount.fetch_sub(1); }

HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* szFile, uint32_t uMode, const void* pclsidHandler) {
  if (!ppfile) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (!szFile || pclsidHandler) return AVIERR_BADPARAM;
  if (uMode & (OF_WRITE | OF_READWRITE | OF_CREATE)) return AVIERR_READONLY;
  const std::string path = qv::sys::ToNativePath(szFile);
  if (path.empty()) return AVIERR_FILEOPEN;
  try {
    auto handle = std::make_unique<AviFileHandle>();
    if (HRESULT rc = AviFileObject::Open(path, &handle->file); rc != AVIERR_OK) return rc;
    *ppfile = Files().Add(std::move(handle));
    return AVIERR_OK;
  } catch (const std::bad_alloc&) {
    return AVIERR_MEMORY;
  }
}

HRESULT AVIFileInfoA(PAVIFILE pfile, AVIFILEINFOA* pfi, int32_t lSize) {
  if (!Files().IsOpen(pfile)) return AVIERR_BADHANDLE;
  return CopyRecord(&pfile->file->Info(), sizeof(AVIFILEINFOA), pfi, lSize);
}

HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, FOURCC fccType, int32_t lParam) {
  if (!ppavi) return AVIERR_BADPARAM;
  *ppavi = nullptr;
  if (!Files().IsOpen(pfile)) return AVIERR_BADHANDLE;
  const auto& streams = pfile->file->Streams();
  int32_t seen = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    if (fccType != 0 && streams[i].info.fccType != fccType) continue;
    if (seen++ != lParam) continue;
    try {
      *ppavi = Streams().Add(
          std::make_unique<AviStreamHandle>(AviStreamHandle{AviStreamObject(pfile->file, static_cast<int>(i))}));
      return AVIERR_OK;
    } catch (const std::bad_alloc&) {
      return AVIERR_MEMORY;
    }
  }
  return AVIERR_NODATA;
}

uint32_t AVIFileRelease(PAVIFILE pfile) {
  Files().Remove(pfile);
  return 0;
}

HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, int32_t lSize) {
  if (!Streams().IsOpen(pavi)) return AVIERR_BADHANDLE;
  return CopyRecord(&pavi->stream.Facts().info, sizeof(AVISTREAMINFOA), psi, lSize);
}

HRESULT AVIStreamReadFormat(PAVISTREAM pavi, int32_t /*lPos*/, void* lpFormat, int32_t* lpcbFormat) {
  if (!Streams().IsOpen(pavi)) return AVIERR_BADHANDLE;
  if (!lpcbFormat) return AVIERR_BADPARAM;
  const auto& format = pavi->stream.Facts().format;
  if (!lpFormat) {
    *lpcbFormat = static_cast<int32_t>(format.size());
    return AVIERR_OK;
  }
  if (*lpcbFormat < 0) return AVIERR_BADPARAM;
  const size_t n = std::min(format.size(), static_cast<size_t>(*lpcbFormat));
  std::memcpy(lpFormat, format.data(), n);
  *lpcbFormat = static_cast<int32_t>(n);
  return AVIERR_OK;
}

HRESULT AVIStreamRead(PAVISTREAM pavi, int32_t lStart, int32_t lSamples, void* lpBuffer, int32_t cbBuffer,
                      int32_t* plBytes, int32_t* plSamples) {
  if (!Streams().IsOpen(pavi)) return AVIERR_BADHANDLE;
  try {
    return pavi->stream.Read(lStart, lSamples, lpBuffer, cbBuffer, plBytes, plSamples);
  } catch (const std::bad_alloc&) {
    return AVIERR_MEMORY;
  }
}

uint32_t AVIStreamRelease(PAVISTREAM pavi) {
  Streams().Remove(pavi);
  return 0;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted) {
  if (!Streams().IsOpen(pavi)) return nullptr;
  try {
    auto decoder = FrameDecoder::Open(pavi->stream.File(), pavi->stream.Index(), lpbiWanted);
    if (!decoder) return nullptr;
    return Decoders().Add(std::make_unique<GetFrameHandle>(GetFrameHandle{std::move(decoder)}));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* AVIStreamGetFrame(PGETFRAME pg, int32_t lPos) {
  if (!Decoders().IsOpen(pg)) return nullptr;
  return const_cast<BITMAPINFOHEADER*>(pg->decoder->GetFrame(lPos));
}

HRESULT AVIStreamGetFrameClose(PGETFRAME pg) {
  return Decoders().Remove(pg) ? AVIERR_OK : AVIERR_BADHANDLE;
}

}  // namespace qv::media
