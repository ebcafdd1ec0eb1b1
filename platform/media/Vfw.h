#pragma once
// The records, codes and constants of the AVIFile interface (Video for Windows) that AviFile.h works with, with
// Windows' sizes and layouts: an AVISTREAMINFOA or a BITMAPINFOHEADER handed out here is the one a Windows
// caller would get. The wave-format records are byte-packed as in Windows' multimedia headers.

#include <cstddef>
#include <cstdint>

namespace qv::media {

using HRESULT = int32_t;
using FOURCC = uint32_t;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<uint8_t>(a)) | static_cast<FOURCC>(static_cast<uint8_t>(b)) << 8 |
         static_cast<FOURCC>(static_cast<uint8_t>(c)) << 16 | static_cast<FOURCC>(static_cast<uint8_t>(d)) << 24;
}

constexpr FOURCC streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr FOURCC streamtypeAUDIO = MakeFourCC('a', 'u', 'd', 's');
constexpr FOURCC streamtypeTEXT = MakeFourCC('t', 'x', 't', 's');
/// Streams that are neither picture, sound nor text (AVIFile has no name for them).
constexpr FOURCC streamtypeDATA = MakeFourCC('d', 'a', 't', 's');

/// The AVIFile error values: severity error, facility ITF, 0x4000 + n.
constexpr HRESULT MakeAviErr(uint32_t n) { return static_cast<HRESULT>(0x80040000u | (0x4000u + n)); }
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviErr(101);
constexpr HRESULT AVIERR_BADFORMAT = MakeAviErr(102);
constexpr HRESULT AVIERR_MEMORY = MakeAviErr(103);
constexpr HRESULT AVIERR_INTERNAL = MakeAviErr(104);
constexpr HRESULT AVIERR_BADFLAGS = MakeAviErr(105);
constexpr HRESULT AVIERR_BADPARAM = MakeAviErr(106);
constexpr HRESULT AVIERR_BADSIZE = MakeAviErr(107);
constexpr HRESULT AVIERR_BADHANDLE = MakeAviErr(108);
constexpr HRESULT AVIERR_FILEREAD = MakeAviErr(109);
constexpr HRESULT AVIERR_FILEWRITE = MakeAviErr(110);
constexpr HRESULT AVIERR_FILEOPEN = MakeAviErr(111);
constexpr HRESULT AVIERR_COMPRESSOR = MakeAviErr(112);
constexpr HRESULT AVIERR_NOCOMPRESSOR = MakeAviErr(113);
constexpr HRESULT AVIERR_READONLY = MakeAviErr(114);
constexpr HRESULT AVIERR_NODATA = MakeAviErr(115);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = MakeAviErr(116);
constexpr HRESULT AVIERR_CANTCOMPRESS = MakeAviErr(117);
constexpr HRESULT AVIERR_USERABORT = MakeAviErr(198);
constexpr HRESULT AVIERR_ERROR = MakeAviErr(199);

// AVIFileOpen modes (OpenFile's flags); only reading is offered.
constexpr uint32_t OF_READ = 0x00000000;
constexpr uint32_t OF_WRITE = 0x00000001;
constexpr uint32_t OF_READWRITE = 0x00000002;
constexpr uint32_t OF_SHARE_DENY_WRITE = 0x00000020;
constexpr uint32_t OF_SHARE_DENY_NONE = 0x00000040;
constexpr uint32_t OF_CREATE = 0x00001000;

// AVIFILEINFO flags and capabilities.
constexpr uint32_t AVIFILEINFO_HASINDEX = 0x00000010;
constexpr uint32_t AVIFILECAPS_CANREAD = 0x00000001;

constexpr uint32_t BI_RGB = 0;
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;

struct RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(RECT) == 16);

struct AVIFILEINFOA {
  uint32_t dwMaxBytesPerSec;
  uint32_t dwFlags;
  uint32_t dwCaps;
  uint32_t dwStreams;
  uint32_t dwSuggestedBufferSize;
  uint32_t dwWidth;
  uint32_t dwHeight;
  uint32_t dwScale;
  uint32_t dwRate;
  uint32_t dwLength;
  uint32_t dwEditCount;
  char szFileType[64];
};
static_assert(sizeof(AVIFILEINFOA) == 108);
static_assert(offsetof(AVIFILEINFOA, szFileType) == 44);

struct AVISTREAMINFOA {
  FOURCC fccType;
  FOURCC fccHandler;
  uint32_t dwFlags;
  uint32_t dwCaps;
  uint16_t wPriority;
  uint16_t wLanguage;
  uint32_t dwScale;
  uint32_t dwRate;  // dwRate / dwScale: frames or samples per second
  uint32_t dwStart;
  uint32_t dwLength;  // frames, or samples of dwSampleSize bytes
  uint32_t dwInitialFrames;
  uint32_t dwSuggestedBufferSize;
  uint32_t dwQuality;
  uint32_t dwSampleSize;  // 0 for streams whose samples vary in size (video)
  RECT rcFrame;
  uint32_t dwEditCount;
  uint32_t dwFormatChangeCount;
  char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140);
static_assert(offsetof(AVISTREAMINFOA, dwScale) == 20);
static_assert(offsetof(AVISTREAMINFOA, rcFrame) == 52);
static_assert(offsetof(AVISTREAMINFOA, szName) == 76);

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: the rows are stored bottom-up
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

#pragma pack(push, 1)
struct WAVEFORMAT {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
};
struct PCMWAVEFORMAT {
  WAVEFORMAT wf;
  uint16_t wBitsPerSample;
};
struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;  // bytes of codec data that follow
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMAT) == 14);
static_assert(sizeof(PCMWAVEFORMAT) == 16);
static_assert(sizeof(WAVEFORMATEX) == 18);

/// DIB rows start on 32-bit boundaries.
constexpr uint32_t DibStride(int32_t width, uint16_t bitCount) {
  return ((static_cast<uint32_t>(width) * bitCount + 31) / 32) * 4;
}

}  // namespace qv::media
