#pragma once
// The statuses the board's firmware puts into an acknowledge, and the error words it reports after it raised its
// failure flag. They are the firmware's own: the host passes a non-zero status on with bit 16 set (0x10000 |
// status) and gives it no other meaning.

#include <cstdint>

namespace qv::board {

enum BoardStatus : uint32_t {
  kBoardOk = 0,
  kBoardErrUnknownLetter = 1,    // no command has this letter
  kBoardErrLength = 2,           // the packet's data length does not suit the command
  kBoardErrMemoryType = 3,       // a memory type other than 'p', 'x' or 'y'
  kBoardErrAddress = 4,          // a DSP address, or an address range, beyond the 24-bit memory
  kBoardErrDmaList = 5,          // a DMA list whose segments do not add up to its byte count, or too many of them
  kBoardErrDmaFault = 6,         // a transfer reached host memory outside a live mapping
  kBoardErrReadsFull = 7,        // a read posted while two are held already
  kBoardErrNothingStaged = 8,    // send-to-VDSP with no program written to the video DSP's staging area
  kBoardErrAsleep = 9,           // a download command while the download path is asleep (no wake-up since reset)
  kBoardErrValue = 11,           // a value inside the data is out of range (an entry count, a register number)
  kBoardErrReadTooSmall = 12,    // (error word) a posted read too small for even a block header
  kBoardErrInjected = 13,        // (fault knob) the refusal a test asked for
  kBoardErrNoFirmware = 14,      // an encode asked of a board without an intact ADSP program, an intact VDSP
                                 // program and a good FPGA configuration (also the error word of such a start)
  // Error words of a start the encoder refuses (CodingPlan.h, EncodeEngine.h):
  kBoardErrVideoSetting = 15,    // a video setting the encoder cannot honour exactly
  kBoardErrAudioSetting = 16,    // an audio setting the encoder cannot honour exactly
  kBoardErrEncoder = 17,         // the encoder could not be set up with settings it accepted
  kBoardErrLiveSource = 18,      // the live source the machine description names cannot be opened
  kBoardErrBadProgram = 19,      // a DSP program that did not arrive intact (DspProgram.h): refused by the
                                 // send-to-VDSP, or by the download block that shows the ADSP program cannot be
                                 // (DspProgram::AdspDownload::Broken)
};

}  // namespace qv::board
