#pragma once
// The editing host's compile-module interface, as far as our plug-ins use it: the entry point, its selectors and
// result codes, the records the host hands over with each selector, and the host's function tables. Records keep
// the host's field names and order with native pointers; they only cross a call inside one process.

#include <cstdint>

#include "platform/sys/File.h"

namespace qv::host {

/// A four-character code as a 32-bit value, its first character the most significant byte.
using FourCC = uint32_t;
constexpr FourCC MakeFourCC(const char (&code)[5]) {
  return (static_cast<FourCC>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<FourCC>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<FourCC>(static_cast<uint8_t>(code[2])) << 8) | static_cast<FourCC>(static_cast<uint8_t>(code[3]));
}

/// Selectors of the compile-module entry.
constexpr int32_t kSelectorStartup = 0;
constexpr int32_t kSelectorShutdown = 1;
constexpr int32_t kSelectorGetVideoFormat = 2;
constexpr int32_t kSelectorGetAudioFormat = 3;
constexpr int32_t kSelectorCheckSettings = 4;
constexpr int32_t kSelectorGetFilePrefs = 5;
constexpr int32_t kSelectorGetSubTypePrefs = 6;
constexpr int32_t kSelectorGetAudSubTypePrefs = 7;
constexpr int32_t kSelectorDoCompile = 8;

/// Results the entry returns to the host (not statuses: the host's own codes).
constexpr int32_t kResultNoError = 0;
constexpr int32_t kResultEndOfList = 1;     // a format index past the list
constexpr int32_t kResultError = 4;         // any other failure
constexpr int32_t kResultWriteError = 7;    // the output could not be written
constexpr int32_t kResultFileError = 9;     // a file could not be reached
constexpr int32_t kResultMemoryError = 10;  // memory could not be had

/// The "any rate" value of an audio format's rate.
constexpr int32_t kAnyAudioRate = -1;
/// The subtype that ends a format list.
constexpr int32_t kNoSubtype = -1;

/// Reads the audio of one frame: (frame, &count, &read size, reserved, &frame block, compile sequence id).
using AudioReadFunc = int32_t (*)(int32_t frame, int32_t* count, int32_t* readSize, int32_t reserved,
                                  char*** frameBlock, int32_t compileSeqID);
/// Reads one frame: (frame, &frame pointer, &read size, &frame information, reserved, compile sequence id).
using FrameReadFunc = int32_t (*)(int32_t frameNumber, void** frame, int32_t* readSize, void* frameInfo,
                                  int32_t reserved, int32_t compileSeqID);
/// Allocates a block of `size` bytes; null when it cannot.
using MemAllocFunc = void* (*)(int32_t size);
/// Frees a block the allocator gave.
using MemFreeFunc = void (*)(void* block);

struct AudioFuncs {
  AudioReadFunc getAudio;  // first: reads audio
};
struct VideoFuncs {
  FrameReadFunc getFrame;  // first: reads a frame
};
/// The second and third functions exist in the host's table but are used by nobody here.
struct MemoryFuncs {
  MemAllocFunc newPtr;     // first: allocates
  void* unused1;
  void* unused2;
  MemFreeFunc disposePtr;  // fourth: frees
};

struct HostFuncs {
  AudioFuncs* audioFuncs;
  VideoFuncs* videoFuncs;
  MemoryFuncs* memoryFuncs;
};

/// Passed with every selector.
struct StdParams {
  HostFuncs* hostFuncs;
};

constexpr int kHostNameLength = 32;

/// Selector 0: what the compile module is.
struct CompInfoRec {
  int32_t compilerID;
  FourCC fileType;
  FourCC classID;
  int32_t hasSetup;
  int32_t compilesVideo;
  int32_t compilesAudio;
  int32_t hasAllocator;
  int32_t canCopyFrames;
  int32_t canOpen;
  int32_t singleFrame;
  char compilerName[kHostNameLength];
};

/// Selector 2: one video format of the list.
struct CompFileInfoRec {
  int32_t compilerID;
  int32_t subtype;
  char name[kHostNameLength];
  int32_t canForceKeyframes;
  int32_t depthsSupported;
  int32_t paletteAtDepth;
  int32_t frameMultiple;
  int32_t minWidth;
  int32_t minHeight;
  int32_t maxWidth;
  int32_t maxHeight;
  int32_t canDoFields;
  int32_t canDoQuality;
  int32_t canSetDataRate;
  int32_t hasSetup;
  int32_t canDelta;
  int32_t fixedTimebase;
  int32_t fixedScale;
  int32_t fixedSampleSize;
  int32_t defaultQuality;
  int32_t defaultKeyFrameRate;
};

/// The block an audio format points to (8 bytes, from the host's allocator).
struct AudioFormats {
  int32_t audioDepths;
  int32_t audioRate;
};

/// Selector 3: one audio format of the list.
struct CompAudioInfoRec {
  int32_t compilerID;
  int32_t subtype;
  int32_t hasSetup;
  char name[kHostNameLength];
  AudioFormats* audioFormats;
};

struct Timebase {
  int32_t scale;
  int32_t sampleSize;
};

/// The output description: param1 of selector 4 and part of the compile request.
struct HostOutputRec {
  int32_t doVideo;
  int32_t doAudio;
  FourCC audioSubtype;
  int32_t width;
  int32_t height;
  Timebase timebase;
  int32_t fieldType;
  int32_t audioRate;
  int16_t audioSampleType;  // bits per sample
  int32_t stereo;
};

constexpr int kHostPathLength = 256;

/// Selector 8: the compile request.
struct HostCompileRec {
  void* compilerPrefs;  // the plug-in's stored settings, or null
  HostOutputRec outputRec;
  char outputFile[kHostPathLength];
  sys::FileHandle outputFileRef;  // a file the host created for the output, or kInvalidHandleValue
  int32_t startFrame;
  int32_t endFrame;  // one past the last
  int32_t compileSeqID;
};

/// Selector 5: the stored settings.
struct FilePrefsArg {
  void* compilerPrefs;
};

/// Selectors 6 and 7: the stored settings of one subtype.
struct SubTypePrefsArg {
  FourCC subType;
  void* subTypePrefs;
};

/// The one export of a compile module.
using CompileEntryFunc = int32_t (*)(int32_t selector, StdParams* stdParams, intptr_t param1, intptr_t param2);
constexpr char kCompileEntryName[] = "xCompileEntry";

}  // namespace qv::host
