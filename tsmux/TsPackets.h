#pragma once
// The fixed-form packets the transport-stream system multiplexer writes by itself (PAT, PMT of the single
// program, the PCR-only packet on the video PID, the null packet) and the CRC_32 of the table sections.
//
// The Build* functions fill one 188-byte buffer; the Write* functions build the packet in an area of its own and
// queue it through an output wrapper with attribute 0. The caller advances its clock and the PSI counter.

#include <cstdint>

#include "tsmux/STSParam.h"

class CAVStream;

namespace qv::tsmux {

/// PID of the null packet.
constexpr uint32_t kNullPID = 0x1FFF;

/// What a failed write of each packet logs.
inline constexpr const char* kTsPATFailText = "Can't write program association table.\n";
inline constexpr const char* kTsPMTFailText = "Can't write program map table.\n";
inline constexpr const char* kTsPCRFailText = "Can't write PCR packet.\n";
inline constexpr const char* kTsNullFailText = "Can't write null packet.\n";

void BuildPAT(uint8_t* packet, const STSParam& params, uint32_t psiCounter);
void BuildPMT(uint8_t* packet, const STSParam& params, uint32_t psiCounter);
/// `lastVideoCC` is repeated: an adaptation-field-only packet does not advance the counter.
void BuildPCRPacket(uint8_t* packet, uint32_t videoPID, uint32_t lastVideoCC, uint64_t pcrBase, uint32_t pcrExt);
void BuildNullPacket(uint8_t* packet);

/// The video_stream_descriptor's frame-rate byte for a rate in frames per 10000 s.
uint8_t VideoDescriptorByte(uint32_t frameRate);

}  // namespace qv::tsmux

/// The CRC_32 of a table section (qv::stream::Crc32, which the program-stream multiplexer uses too). Never fails.
int32_t MakeCRC32(const uint8_t* data, uint32_t size, uint32_t* crc);

[[nodiscard]] int32_t WritePAT(CAVStream& out, const STSParam& params, uint32_t psiCounter);
[[nodiscard]] int32_t WritePMT(CAVStream& out, const STSParam& params, uint32_t psiCounter);
[[nodiscard]] int32_t WritePCRPacket(CAVStream& out, uint32_t videoPID, uint32_t lastVideoCC, uint64_t pcrBase,
                                     uint32_t pcrExt);
[[nodiscard]] int32_t WriteNullPacket(CAVStream& out);
