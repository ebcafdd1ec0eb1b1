#pragma once
// The AVIFile interface of Video for Windows, for reading: open an AVI (or WAV) file and describe it, take its
// streams, describe each (AVISTREAMINFO and format block), read PCM samples from any sample position, and get
// decompressed frames as packed bottom-up RGB DIBs. Built on FFmpeg's libavformat, libavcodec and libswscale, so
// any codec that Debian's FFmpeg decodes is read, and the results and error values are those of AVIFile.
//
// Handles are checked: a handle that is not open (never was, or was released) gives AVIERR_BADHANDLE, or null
// from the calls that return a pointer. A handle is meant for one thread at a time; different handles may be
// used on different threads.
//
// Differences from Windows, deliberate:
// - Files open for reading only (OF_READ, with any share flags); the handler class must be null.
// - AVIStreamRead reads PCM sound only (the samples of any other stream are compressed data that no caller here
//   wants); other streams give AVIERR_UNSUPPORTED.
// - AVIStreamGetFrameOpen offers uncompressed 24- and 32-bit RGB of the stream's own size, the formats a
//   decompressor of these streams offers; other requests are refused (null).
// - Calls that return a pointer (AVIStreamGetFrameOpen, AVIStreamGetFrame) give no error value, as on Windows.

#include <cstdint>

#include "platform/media/Vfw.h"

namespace qv::media {

class AviFileObject;
class AviStreamObject;
class FrameDecoder;

struct AviFileHandle;
struct AviStreamHandle;
struct GetFrameHandle;
using PAVIFILE = AviFileHandle*;
using PAVISTREAM = AviStreamHandle*;
using PGETFRAME = GetFrameHandle*;

/// Counted: there is nothing to start or end on this platform, but calls are paired as on Windows.
void AVIFileInit();
void AVIFileExit();

/// Opens `szFile` (a Windows-style or Linux name, ToNativePath) and describes it. AVIERR_FILEOPEN when it
/// cannot be opened, AVIERR_BADFORMAT when it is neither AVI nor WAV, AVIERR_READONLY for a mode that writes,
/// AVIERR_BADPARAM for a null argument or a handler class.
[[nodiscard]] HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* szFile, uint32_t uMode, const void* pclsidHandler);
/// Copies up to `lSize` bytes of the file's AVIFILEINFOA.
[[nodiscard]] HRESULT AVIFileInfoA(PAVIFILE pfile, AVIFILEINFOA* pfi, int32_t lSize);
/// The `lParam`-th stream (from 0) of type `fccType` (0: of any type). AVIERR_NODATA when there is none. The
/// stream handle keeps the file open until it is released.
[[nodiscard]] HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, FOURCC fccType, int32_t lParam);
/// Releases the handle; returns the references left (0).
uint32_t AVIFileRelease(PAVIFILE pfile);

/// Copies up to `lSize` bytes of the stream's AVISTREAMINFOA.
[[nodiscard]] HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, int32_t lSize);
/// The stream's format block. With a null `lpFormat` only *lpcbFormat receives its size; otherwise up to
/// *lpcbFormat bytes are copied and *lpcbFormat receives the number copied. `lPos` is ignored (no stream here
/// changes format).
[[nodiscard]] HRESULT AVIStreamReadFormat(PAVISTREAM pavi, int32_t lPos, void* lpFormat, int32_t* lpcbFormat);
/// Reads `lSamples` samples from `lStart` (see AviStreamObject::Read). *plBytes and *plSamples (either may be
/// null) receive what was read; a read reaching past the end is cut at the end.
[[nodiscard]] HRESULT AVIStreamRead(PAVISTREAM pavi, int32_t lStart, int32_t lSamples, void* lpBuffer,
                                    int32_t cbBuffer, int32_t* plBytes, int32_t* plSamples);
uint32_t AVIStreamRelease(PAVISTREAM pavi);

/// A decompressor of the video stream into `lpbiWanted` (null: the stream's default RGB format); null when the
/// stream has no decoder here or the format is refused (FrameDecoder::Open).
[[nodiscard]] PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const BITMAPINFOHEADER* lpbiWanted);
/// Frame `lPos` as a packed DIB (header, then rows), owned by the decompressor until its next call; null when the
/// position is outside the stream or the frame cannot be decoded.
[[nodiscard]] void* AVIStreamGetFrame(PGETFRAME pg, int32_t lPos);
[[nodiscard]] HRESULT AVIStreamGetFrameClose(PGETFRAME pg);

}  // namespace qv::media
