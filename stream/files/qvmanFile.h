#pragma once
// The file module: thin wrappers over the platform's file calls that log every failure with its own code.
// Handles are 32-bit platform file handles held by the caller; 64-bit positions and sizes travel as two u32
// words, the high word first (pos[0] high, pos[1] low).

#include <cstdint>

/// Open modes of qvmanFOpen.
constexpr uint32_t QVMANF_EXIST = 0x0100;      // existence test only
constexpr uint32_t QVMANF_PIPE = 0x1000;       // existing file or pipe, write only, not shared, overlapped
constexpr uint32_t QVMANF_CREATE = 0x0001;     // create always, read and write
constexpr uint32_t QVMANF_READ = 0x0002;       // open existing, read only
constexpr uint32_t QVMANF_UPDATE = 0x0003;     // open always, read and write
constexpr uint32_t QVMANF_SHARE_READ = 0x00F0; // any of these bits: shared for reading

int32_t qvmanFInit();
int32_t qvmanFExit();
/// 0, or -1 on any failure (logged). With QVMANF_EXIST, *handle receives 1 when the file exists, else 0.
int32_t qvmanFOpen(uint32_t* handle, const char* name, uint32_t mode);
/// 0 (found is 1 or 0), or -14101 when the search failed for another reason than "not found".
int32_t qvmanFFind(uint32_t* found, const char* name);
/// 0, -31102 (bad mode) or -11101 (open failed).
int32_t qvmanFOpenFile(uint32_t* handle, const char* name, uint32_t mode);
int32_t qvmanFClose(uint32_t handle);
int32_t qvmanFRead(uint32_t handle, void* buffer, uint32_t count, uint32_t* read, uint32_t bufferSize);
int32_t qvmanFWrite(uint32_t handle, const void* buffer, uint32_t count, uint32_t* written);
/// method 0 begin, 1 current, 2 end; the new position is written back into pos.
int32_t qvmanFSeek(uint32_t handle, uint32_t method, uint32_t pos[2]);
int32_t qvmanFTell(uint32_t handle, uint32_t pos[2]);
int32_t qvmanFGetSize(uint32_t handle, uint32_t size[2]);
int32_t qvmanFFlush(uint32_t handle);
int32_t qvmanFSetEOF(uint32_t handle);
/// 0 when deleted or missing; -1 when the module is not initialised, the search fails or the deletion fails.
int32_t qvmanFDelete(const char* name);
