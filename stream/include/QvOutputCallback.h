#pragma once
// The encoder object's handle and the application's output function: all that the callback stream needs of the
// encoder manager's exported interface.

#include <cstdint>

// Opaque handle: the address of one of the manager's encoder objects, validated by the manager before use.
struct QvEncObject;
typedef QvEncObject* HEOBJ;

/// The application's output function (output type 1). Called on the encoder object's file-output thread with the
/// object's handle, the output format bit of the stream and one piece of encoded data; a negative result stops the
/// output with that status.
typedef int32_t (*qvOutputCallback)(HEOBJ hObj, uint16_t fuwStreamType, const void* pData, uint32_t udwByteOfData);
