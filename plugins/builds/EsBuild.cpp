// The elementary-stream build's values (Cm-QvMpgES).

#include "plugins/PluginStatus.h"
#include "plugins/builds/Builds.h"

namespace qv::plugins {
namespace {

// CqvBuildCompiler keeps a reference to this object, not a copy, so it needs static storage. The
// constructor only binds the reference; the values are read in later calls, when kEs must be
// initialised.
const BuildValues kEs{
    "Cm-QvMpgES.prm", "4.13", kKindElementary, host::MakeFourCC("QVAV"), 0, 5,
    {
        {kSubtypePcm, 55, 48000, kErrEsPcmFormatAlloc, false},
        {kSubtypeMpegAudio, 65, host::kAnyAudioRate, kErrEsAudioFormatAlloc, false},
        {kSubtypeAc3, 60, host::kAnyAudioRate, kErrEsAudioFormatAlloc, true},
    }};

}  // namespace

CqvEsCompiler::CqvEsCompiler(CqvLog& log, const LibraryCalls& calls, host::MessageBoxes& boxes)
    : CqvBuildCompiler(kEs, log, calls, boxes) {}

}  // namespace qv::plugins
