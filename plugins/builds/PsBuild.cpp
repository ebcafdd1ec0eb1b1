// The program-stream build's values (Cm-QvMpgPS).

#include "plugins/PluginStatus.h"
#include "plugins/builds/Builds.h"

namespace qv::plugins {
namespace {

// Held by reference in the compiler, hence at namespace scope. Without an AC-3 board the name
// message is 20 and the list ends after MPEG audio.
const BuildValues kPs{
    "Cm-QvMpgPS.prm", "4.14", kKindProgram, host::MakeFourCC("QVPS"), 20, 25,
    {
        {kSubtypeMpegAudio, 65, 48000, kErrAudioFormatAlloc, false},
        {kSubtypeAc3, 60, 48000, kErrAudioFormatAlloc, true},
    }};

}  // namespace

CqvPsCompiler::CqvPsCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes)
    : CqvBuildCompiler(kPs, log, calls, boxes) {}

}  // namespace qv::plugins
