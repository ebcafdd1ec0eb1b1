#pragma once
// Status codes of the read-only streams over the encode FIFO and the raw FIFO. The raw audio stream answers with
// the audio codes, but for its own allocation and unread-area codes.

#include <cstdint>

enum FIFOStreamStatus : int32_t {
  kErrAudioFIFOReadNotInit = -32420,
  kErrAudioFIFOUnreadNotInit = -32421,
  kErrAudioFIFOUnreadArea = -32422,
  kErrAudioFIFOUnreadSize = -32423,
  kErrAudioFIFOWriteNotInit = -32424,
  kErrAudioFIFOSeekNotInit = -32425,
  kErrAudioFIFOTellNotInit = -32426,
  kErrAudioFIFOSetEndOfFileNotInit = -32427,
  kErrAudioFIFOFlushNotInit = -32428,
  kErrAudioFIFOGetStreamSizeNotInit = -32429,
  kErrAudioFIFOWrite = -31427,
  kErrAudioFIFOSeek = -31428,
  kErrAudioFIFOTell = -31429,
  kErrAudioFIFOSetEndOfFile = -31430,
  kErrAudioFIFOFlush = -31431,
  kErrAudioFIFOGetStreamSize = -31432,
  kErrAudioFIFOAreaAlloc = -21400,
  kErrAudioRawFIFOAreaAlloc = -21247,
  kErrAudioRawFIFOUnreadArea = -31647,

  kErrVideoFIFOReadNotInit = -32430,
  kErrVideoFIFOUnreadNotInit = -32431,
  kErrVideoFIFOWriteNotInit = -32435,
  kErrVideoFIFOSeekNotInit = -32436,
  kErrVideoFIFOTellNotInit = -32437,
  kErrVideoFIFOSetEndOfFileNotInit = -32438,
  kErrVideoFIFOFlushNotInit = -32439,
  kErrVideoFIFOGetStreamSizeNotInit = -32440,
  kErrVideoFIFOWrite = -31421,
  kErrVideoFIFOSeek = -31422,
  kErrVideoFIFOTell = -31423,
  kErrVideoFIFOSetEndOfFile = -31424,
  kErrVideoFIFOFlush = -31425,
  kErrVideoFIFOGetStreamSize = -31426,
  kErrVideoFIFOUnread = -31433,
  kErrPictureFIFOAreaAlloc = -21431,
  kErrVideoFIFOAreaAlloc = -21432,
};
