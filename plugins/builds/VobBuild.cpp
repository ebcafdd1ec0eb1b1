// The VOB build's values (Cm-QvMpgVOB).

#include "plugins/PluginStatus.h"
#include "plugins/builds/Builds.h"

namespace qv::plugins {
namespace {

// Held by reference for the compiler's whole life. AC-3 must stay last: a board without it ends
// the list at index 2, and PCM and MPEG audio keep indexes 0 and 1.
const BuildValues kVob{
    "Cm-QvMpgVOB.prm", "4.14", kKindVob, host::MakeFourCC("QVVB"), 10, 15,
    {
        {kSubtypePcm, 55, 48000, kErrVobPcmFormatAlloc, false},
        {kSubtypeMpegAudio, 65, 48000, kErrAudioFormatAlloc, false},
        {kSubtypeAc3, 60, 48000, kErrAudioFormatAlloc, true},
    }};

}  // namespace

CqvVobCompiler::CqvVobCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes)
    : CqvBuildCompiler(kVob, log, calls, boxes) {}

}  // namespace qv::plugins
